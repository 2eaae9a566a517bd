// RndTransArray and its layouts: evaluation, the key lists as properties, the stored record and
// copying.
#include "render/TransArray.h"

#include <algorithm>
#include <cmath>

#include "math/Trig.h"
#include "render/TransAnim.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Places a list of target transforms in a grid, around a ring or along a transform animation. An
// RndTransArray holds all three layouts, and its type selects the one mLayout points to. On
// SetFrame that layout first evaluates its own keys, then works out a place for each target from
// its index and the target count, and combines it with the array's world transform. Copy, Save and
// Load handle all three layouts whatever the type, and PropSync lets scripts edit the key lists.
const uint32_t kTransArrayRev = 0;

// The keys at frame into value; an empty list leaves it.
void EvalKeys(const Keys<float, float>& keys, float frame, float& value) { keys.AtFrame(frame, value); }

void ResetXfm(Transform& t) { t.Reset(); }

// A float key list as a property: its size; under an index, "frame" and "value". A set through
// a key, and an insert, sort the list by frame again.
bool PropSync(Keys<float, float>& keys, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) {
    val = DataNode(int(keys.size()));
    return true;
  }
  if (path->Type(i) != kDataInt) return false;
  const int n = path->Node(i).LiteralInt();
  const int size = int(keys.size());
  auto sort = [&keys] {
    std::sort(keys.begin(), keys.end(), [](const Key<float>& a, const Key<float>& b) { return a.frame < b.frame; });
  };
  auto field = [&](Key<float>& k, int j, PropOp fop) {
    // A path ending at the key itself succeeds without touching it, so an insert that names no
    // field leaves a key with frame 0 and value 0.
    if (j == path->Size()) return true;
    if (j + 1 != path->Size() || !ScalarOp(fop)) return false;
    static const Symbol kFrame("frame"), kValue("value");
    Symbol name = Cvn::PathKey(path, j);
    float* f = name == kFrame ? &k.frame : name == kValue ? &k.value : nullptr;
    if (!f) return false;
    if (fop == kPropGet) {
      val = DataNode(*f);
    } else {
      *f = val.Float();
    }
    return true;
  };
  if (op == kPropInsert) {
    // An index equal to the size is accepted here and appends; the other operations need an
    // existing key.
    if (n < 0 || n > size) return false;
    keys.insert(keys.begin() + n, Key<float>{0, 0});
    field(keys[n], i + 1, kPropSet);
    // The new key may not stay at index n: inserting frame 15 at index 0 before frames 10 and 20
    // leaves it at index 1.
    sort();
    return true;
  }
  if (n < 0 || n >= size) return false;
  if (op == kPropRemove) {
    // Only a whole key can be removed, so the path must end at the index.
    if (i + 1 != path->Size()) return false;
    keys.erase(keys.begin() + n);
    return true;
  }
  if (!field(keys[n], i + 1, op)) return false;
  // Setting a frame can move the key, after which the same index may name a different one.
  if (op == kPropSet && i + 1 != path->Size()) sort();
  return true;
}
}  // namespace

// ---- Layouts ----------------------------------------------------------------------------------

void TransLayout::Update(float frame, const Transform& xfm, ObjPtrList<RndTransformable>& targets) {
  // Must come before the loop: MakeTransform reads the values that the keys set here.
  SetFrame(frame);
  const int count = targets.size();
  int i = 0;
  for (RndTransformable* t : targets) {
    Transform place;
    MakeTransform(i++, count, place);
    // An empty entry has already used up its index, so the other targets keep their places and a
    // gap remains.
    if (!t) continue;
    Multiply(place, xfm, place);
    t->SetLocalXfm(place);
  }
}

GridLayout::GridLayout() : mRows(5), mCols(5), mRowSpacing(50.0f), mColSpacing(50.0f) {}

void GridLayout::SetFrame(float frame) {
  // The counts are evaluated as floats, starting from the current members, and cut to whole
  // numbers: 3.9 rows become 3. Where a list has keys, its result overwrites the member, so a
  // count set by hand lasts only until the next SetFrame.
  float rows = float(mRows), cols = float(mCols);
  EvalKeys(mRowKeys, frame, rows);
  EvalKeys(mColKeys, frame, cols);
  if (!mRowKeys.empty()) mRows = TruncateToInt(rows);
  if (!mColKeys.empty()) mCols = TruncateToInt(cols);
  EvalKeys(mRowSpacingKeys, frame, mRowSpacing);
  EvalKeys(mColSpacingKeys, frame, mColSpacing);
}

float GridLayout::EndFrame() {
  return std::max({mRowKeys.LastFrame(), mColKeys.LastFrame(), mRowSpacingKeys.LastFrame(),
                   mColSpacingKeys.LastFrame()});
}

void GridLayout::MakeTransform(int index, int count, Transform& out) {
  ResetXfm(out);
  // Without rows or columns every target gets the identity place; this also keeps the remainder
  // and division below from dividing by zero.
  if (mRows == 0 || mCols == 0) return;
  // The remainder has the index's sign.
  int c = index % mCols;
  int r = (index - c) / mCols;
  // Centres the grid on the origin. With 5 by 5 cells and a spacing of 50, index 7 is column 2,
  // row 1, at (0, -50). The centring uses mRows and not the number of targets, so index 25 goes on
  // into a sixth row at y = 150.
  out.v.Set(float(c) * mColSpacing - (float(mCols) - 1) * 0.5f * mColSpacing,
            float(r) * mRowSpacing - (float(mRows) - 1) * 0.5f * mRowSpacing, 0);
}

RingLayout::RingLayout() : mRadius(50.0f), mRotate(false), mInvertOrder(false) {}

void RingLayout::SetFrame(float frame) { EvalKeys(mRadiusKeys, frame, mRadius); }

float RingLayout::EndFrame() { return mRadiusKeys.LastFrame(); }

void RingLayout::MakeTransform(int index, int count, Transform& out) {
  ResetXfm(out);
  if (count <= 0) return;
  // With four targets, index 0 takes place 3 and index 3 takes place 0.
  if (mInvertOrder) index = count - index - 1;
  // Dividing by count and not count - 1 keeps the last target off the first one. Index 0 lies on
  // +y; with four targets, index 1 is a quarter turn on, at (mRadius, 0).
  float a = kPi * 2 * (float(index) / float(count));
  out.v.Set(mRadius * std::sin(a), mRadius * std::cos(a), 0);
  if (mRotate) {
    float s, c;
    SineCosine(a, s, c);
    out.m.Set(c, s, 0, -s, c, 0, 0, 0, 1);
  }
}

TnmLayout::TnmLayout(Cvn::Object* owner) : mTransAnim(owner), mStart(0.0f), mEnd(1.0f), mOffset(0.0f) {}

void TnmLayout::SetFrame(float frame) { EvalKeys(mOffsetKeys, frame, mOffset); }

float TnmLayout::EndFrame() { return mOffsetKeys.LastFrame(); }

void TnmLayout::MakeTransform(int index, int count, Transform& out) {
  ResetXfm(out);
  // Without an animation the place stays the identity set above.
  if (!mTransAnim || count <= 0) return;
  // Spreads the targets evenly from mStart, stopping one step short of mEnd: a range of 0 to 100
  // with four targets gives frames 0, 25, 50 and 75, and an mOffset of 10 shifts them to 10, 35,
  // 60 and 85.
  float frame = mStart + (float(index) / float(count)) * (mEnd - mStart) + mOffset;
  // Only the keys are evaluated, so the animation's own target is not posed. With whole true and
  // blend 1 the result depends on nothing that out held before.
  mTransAnim->MakeTransform(frame, out, true, 1);
}

// ---- The array --------------------------------------------------------------------------------

RndTransArray::RndTransArray() : mTargets(this), mLayout(nullptr), mTnm(this) {}

void RndTransArray::SetTypeDef(DataArray* def) {
  Cvn::Object::SetTypeDef(def);
  static const Symbol kGrid("grid"), kRing("ring"), kTransAnim("trans_anim");
  // Read after the base class has taken the new definition. A type other than these three leaves
  // no layout: SetFrame then moves no target and EndFrame is 0.
  Symbol type = Type();
  mLayout = type == kGrid ? static_cast<TransLayout*>(&mGrid)
            : type == kRing ? static_cast<TransLayout*>(&mRing)
            : type == kTransAnim ? static_cast<TransLayout*>(&mTnm)
                                 : nullptr;
}

void RndTransArray::SetFrame(float frame, float blend) {
  // The base call comes first because UpdateLayout takes the frame from GetFrame().
  RndAnimatable::SetFrame(frame, blend);
  UpdateLayout();
}

float RndTransArray::EndFrame() { return mLayout ? mLayout->EndFrame() : 0; }

void RndTransArray::UpdateLayout() {
  if (mLayout) mLayout->Update(GetFrame(), WorldXfm(), mTargets);
}

BEGIN_HANDLERS(RndTransArray)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTransArray)
  SYNC_PROP(targets, mTargets)
  SYNC_PROP(rows, mGrid.mRows)
  SYNC_PROP(cols, mGrid.mCols)
  SYNC_PROP(row_spacing, mGrid.mRowSpacing)
  SYNC_PROP(col_spacing, mGrid.mColSpacing)
  SYNC_PROP(row_keys, mGrid.mRowKeys)
  SYNC_PROP(col_keys, mGrid.mColKeys)
  SYNC_PROP(row_spacing_keys, mGrid.mRowSpacingKeys)
  SYNC_PROP(col_spacing_keys, mGrid.mColSpacingKeys)
  SYNC_PROP(radius, mRing.mRadius)
  SYNC_PROP(rotate, mRing.mRotate)
  SYNC_PROP(invert_order, mRing.mInvertOrder)
  SYNC_PROP(radius_keys, mRing.mRadiusKeys)
  SYNC_PROP(trans_anim, mTnm.mTransAnim)
  SYNC_PROP(start, mTnm.mStart)
  SYNC_PROP(end, mTnm.mEnd)
  SYNC_PROP(offset, mTnm.mOffset)
  SYNC_PROP(offset_keys, mTnm.mOffsetKeys)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void RndTransArray::Copy(const Cvn::Object* from, CopyType type) {
  RndAnimatable::Copy(from, type);
  RndTransformable::Copy(from, type);
  const RndTransArray* src = dynamic_cast<const RndTransArray*>(from);
  // A source of another class has given its animatable and transform parts by now, and nothing
  // more is taken from it.
  if (!src || src == this) return;
  // From here on values are copied member by member, and mLayout is left alone: the source's
  // pointer leads to a layout inside the source, not inside this object.
  mTargets = src->mTargets;
  mGrid.mRows = src->mGrid.mRows;
  mGrid.mCols = src->mGrid.mCols;
  mGrid.mRowSpacing = src->mGrid.mRowSpacing;
  mGrid.mColSpacing = src->mGrid.mColSpacing;
  mGrid.mRowKeys = src->mGrid.mRowKeys;
  mGrid.mColKeys = src->mGrid.mColKeys;
  mGrid.mRowSpacingKeys = src->mGrid.mRowSpacingKeys;
  mGrid.mColSpacingKeys = src->mGrid.mColSpacingKeys;
  mRing.mRadius = src->mRing.mRadius;
  mRing.mRotate = src->mRing.mRotate;
  mRing.mInvertOrder = src->mRing.mInvertOrder;
  mRing.mRadiusKeys = src->mRing.mRadiusKeys;
  mTnm.mTransAnim = src->mTnm.mTransAnim.Ptr();
  mTnm.mStart = src->mTnm.mStart;
  mTnm.mEnd = src->mTnm.mEnd;
  mTnm.mOffset = src->mTnm.mOffset;
  mTnm.mOffsetKeys = src->mTnm.mOffsetKeys;
}

void RndTransArray::Save(BinStream& s) {
  s << kTransArrayRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  RndTransformable::Save(s);
  // The counts are written as 32-bit integers to fix their stored width. Load reads the fields in
  // exactly this order, so a change to one needs the same change in the other.
  s << mTargets << int32_t(mGrid.mRows) << int32_t(mGrid.mCols) << mGrid.mRowSpacing << mGrid.mColSpacing
    << mGrid.mRowKeys << mGrid.mColKeys << mGrid.mRowSpacingKeys << mGrid.mColSpacingKeys;
  s << mRing.mRadius << mRing.mRotate << mRing.mInvertOrder << mRing.mRadiusKeys;
  s << mTnm.mTransAnim << mTnm.mStart << mTnm.mEnd << mTnm.mOffset << mTnm.mOffsetKeys;
}

void RndTransArray::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  RndTransformable::Load(s);
  // Read into 32-bit locals to match the stored width, then assigned to the members. Loading only
  // fills in values; the targets are placed by a later UpdateLayout.
  int32_t rows = 0, cols = 0;
  s >> mTargets >> rows >> cols >> mGrid.mRowSpacing >> mGrid.mColSpacing >> mGrid.mRowKeys >> mGrid.mColKeys >>
      mGrid.mRowSpacingKeys >> mGrid.mColSpacingKeys;
  mGrid.mRows = rows;
  mGrid.mCols = cols;
  s >> mRing.mRadius >> mRing.mRotate >> mRing.mInvertOrder >> mRing.mRadiusKeys;
  s >> mTnm.mTransAnim >> mTnm.mStart >> mTnm.mEnd >> mTnm.mOffset >> mTnm.mOffsetKeys;
}
