// RndAnimFilter: the frame mapping, its inverse, the animatables safe to drive, the stored record
// and copying.
#include "render/AnimFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/Rand.h"
#include "platform/Debug.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Turns the filter's own frame into a frame of the driven animatable and passes it on. SetFrame
// multiplies by Scale, adds FrameOffset, then snaps, jitters and fits the result into the range,
// while StartFrame and EndFrame undo the scale and offset so a task knows which frames to play.
// SetAnim, Copy and Load ask Refuses before they take an animatable, since one that leads back to
// this filter would form a cycle. Save writes the fields in the order Load reads them.
const uint32_t kAnimFilterRev = 2;
}  // namespace

RndAnimFilter::RndAnimFilter()
    : mPeriod(0.0f),
      mStart(0.0f),
      mEnd(0.0f),
      mScale(1.0f),
      mOffset(0.0f),
      mSnap(0.0f),
      mJitter(0.0f),
      mType(kRange),
      mAnim(this),
      mJitterFrame(0.0f),
      mInSetFrame(false),
      mToldNoRange(false) {}

bool RndAnimFilter::Plays(const RndAnimatable* anim) const { return anim && AnimContains(anim, this); }

bool RndAnimFilter::Refuses(const RndAnimatable* anim) const {
  if (!Plays(anim)) return false;
  TheDebug.Notify(kNoticeAnim, "%s: %s plays this filter; it cannot be driven by it", Cvn::PathName(this),
                  Cvn::PathName(anim));
  return true;
}

void RndAnimFilter::SetAnim(RndAnimatable* anim) {
  // Tested before the assignment, so a refusal leaves the previous animatable, rate and range in
  // place. A null passes, and clears the animatable but keeps the rate and range.
  if (Refuses(anim)) return;
  mAnim = anim;
  if (!mAnim) return;
  SetRate(mAnim->GetRate());
  mStart = mAnim->StartFrame();
  mEnd = mAnim->EndFrame();
}

void RndAnimFilter::ListAnimChildren(std::list<RndAnimatable*>& children) const {
  if (mAnim) children.push_back(mAnim);
}

float RndAnimFilter::Scale() {
  if (mPeriod == 0) return mEnd >= mStart ? mScale : -mScale;
  // With start 0, end 60, a period of 1 and 30 frames per unit this is 60 / 30 = 2 driven frames
  // per filter frame; mScale plays no part once a period is set.
  return (mEnd - mStart) / (mPeriod * FramesPerUnit());
}

// With start 10, end 0, scale 1 and no offset the mapping becomes 10 - f: filter frame 0 drives
// frame 10 and filter frame 10 drives frame 0.
float RndAnimFilter::FrameOffset() { return mEnd < mStart ? mOffset + (mStart - mEnd) : mOffset; }

float RndAnimFilter::StartFrame() {
  if (!mAnim) return 0;
  float s = Scale();
  // Solves mStart = f * Scale + FrameOffset for f. A period over an empty range makes Scale 0, and
  // the divisor 1 then avoids a division by zero.
  return (mStart - FrameOffset()) / (s != 0 ? s : 1);
}

float RndAnimFilter::EndFrame() {
  if (!mAnim) return 0;
  float s = Scale();
  float end = (mEnd - FrameOffset()) / (s != 0 ? s : 1);
  // A ping-pong needs a second pass to come back: a range of 0 to 60 at scale 1 ends at filter
  // frame 120.
  return mType == kShuttle ? end * 2 : end;
}

void RndAnimFilter::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  if (!mAnim || mInSetFrame) return;
  float f = frame * Scale() + FrameOffset();
  // Rounds to the nearest multiple of the grid: with a snap of 5, frame 12 gives trunc(2.9) * 5 =
  // 10 and frame 13 gives trunc(3.1) * 5 = 15.
  if (mSnap != 0) f = mSnap * std::trunc(f / mSnap + 0.5f);
  // A new shift is drawn when the mapped frame differs from the last one that got a draw. It is
  // added before the range handling, so clamping still holds the jittered frame inside the range.
  if (mJitter != 0 && f != mJitterFrame) {
    mJitterFrame = f;
    f += LookRand().Float(-mJitter, mJitter);
  }
  const float lo = std::min(mStart, mEnd), hi = std::max(mStart, mEnd);
  switch (mType) {
    case kRange:
      f = std::clamp(f, lo, hi);
      break;
    case kLoop:
      if (hi == lo) {
        f = lo;
      } else {
        float r = std::fmod(f - lo, hi - lo);
        // fmod keeps the sign of its first operand. In a range of 10 to 20, frame 7 leaves -3,
        // which becomes 7 and drives frame 17.
        if (r < 0) r += hi - lo;
        f = lo + r;
      }
      break;
    case kShuttle: {
      const float d = hi - lo;
      if (d == 0) {
        // A range of one frame has no passes to mirror.
        if (!mToldNoRange) {
          mToldNoRange = true;
          TheDebug.Notify(kNoticeAnim, "%s: it ping-pongs over no frames; it holds frame %f", Cvn::PathName(this), lo);
        }
        f = lo;
        break;
      }
      float n = std::floor((f - lo) / d);
      f -= n * d;
      // Odd passes are mirrored. Over 0 to 10, frame 13 is pass 1 with remainder 3 and drives
      // frame 7; the formula is start + end - f, so it also serves a backward range.
      if (std::fmod(n, 2.0f) != 0) f = mEnd - (f - mStart);
      break;
    }
    default:
      break;
  }
  // Whatever the driven animatable drives cannot bring it back here; it may delete the filter.
  ObjPtr<RndAnimFilter> self(nullptr, this);
  mInSetFrame = true;
  mAnim->SetFrame(f, blend);
  if (self) mInSetFrame = false;
}

DataNode RndAnimFilter::OnSafeAnims(DataArray* msg) {
  std::vector<Cvn::Object*> safe;
  if (ObjectDir* dir = msg->Obj<ObjectDir>(2)) {
    for (ObjDirItr<RndAnimatable> it(dir, true); it; ++it) {
      if (!Plays(it)) safe.push_back(static_cast<RndAnimatable*>(it));
    }
  }
  safe.push_back(nullptr);
  DataArrayPtr list;
  list->Resize(int(safe.size()));
  for (size_t i = 0; i < safe.size(); i++) list->Node(int(i)) = DataNode(safe[i]);
  return DataNode(list.Ptr(), kDataArray);
}

BEGIN_HANDLERS(RndAnimFilter)
  HANDLE(safe_anims, OnSafeAnims)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndAnimFilter)
  SYNC_PROP_SET(anim, static_cast<Cvn::Object*>(mAnim.Ptr()), SetAnim(PropSyncObj<RndAnimatable>(_val)))
  SYNC_PROP_SET(scale, mScale, mScale = std::fabs(_val.Float()))
  SYNC_PROP(offset, mOffset)
  SYNC_PROP(period, mPeriod)
  SYNC_PROP(start, mStart)
  SYNC_PROP(end, mEnd)
  SYNC_PROP(snap, mSnap)
  SYNC_PROP_SET(jitter, mJitter, (mJitter = _val.Float(), mJitterFrame = 0))
  SYNC_PROP(type, mType)
  // The names the oldest animatable files hand their filter settings over with.
  SYNC_PROP(min, mStart)
  SYNC_PROP(max, mEnd)
  SYNC_PROP_SET(loop, mType == kLoop ? 1 : 0, mType = _val.Int() != 0 ? kLoop : kRange)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void RndAnimFilter::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  const RndAnimFilter* f = dynamic_cast<const RndAnimFilter*>(from);
  if (!f || f == this || type == kCopyContentOnly) return;
  mScale = f->mScale;
  mOffset = f->mOffset;
  mStart = f->mStart;
  mEnd = f->mEnd;
  mType = f->mType;
  // Assigned directly, because SetAnim would replace the start and end just copied. When the
  // source's animatable is refused, the current one stays.
  if (!Refuses(f->mAnim)) mAnim = f->mAnim.Ptr();
  mPeriod = f->mPeriod;
  mSnap = f->mSnap;
  mJitter = f->mJitter;
}

void RndAnimFilter::Save(BinStream& s) {
  s << kAnimFilterRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  s << mAnim << mScale << mOffset << mStart << mEnd << int32_t(mType) << mPeriod << mSnap << mJitter;
}

void RndAnimFilter::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  RndAnimatable* anim = ReadObjRef<RndAnimatable>(s, this);
  // Bypasses SetAnim so that the rate loaded with the animatable part survives.
  mAnim = Refuses(anim) ? nullptr : anim;
  s >> mScale >> mOffset >> mStart >> mEnd;
  if (rev > 0) {
    int32_t type = 0;
    s >> type >> mPeriod;
    mType = type;
  } else {
    // Revision 0 stores a single loop byte where later ones store the type and period.
    uint8_t loop = 0;
    s >> loop;
    mType = loop != 0 ? kLoop : kRange;
  }
  if (rev > 1) s >> mSnap >> mJitter;
}
