// CharIKHead: the chain, the reach and relaxation, the stored form of every revision.
#include "character/CharIKHead.h"

#include <algorithm>
#include <cmath>

#include "character/CharLimbUtl.h"
#include "character/Character.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Revisions 2 and 3 each added fields at the end of the record, which is why Load can simply stop
// early for older ones.
const uint32_t kCharIKHeadRev = 3;

// Parent steps from child up to ancestor; 0 when ancestor is none, the child itself or no
// ancestor of it. Transform parents cannot form a loop.
int HeadIKSteps(RndTransformable* child, RndTransformable* ancestor) {
  if (!child || !ancestor || child == ancestor) return 0;
  int n = 0;
  for (RndTransformable* t = child; t; t = t->TransParent()) {
    if (t == ancestor) return n;
    n++;
  }
  return 0;
}
}  // namespace

CharIKHead::CharIKHead()
    : mHead(this), mSpine(this), mMouth(this), mTarget(this), mTargetRadius(0.75f), mHeadMat(0.5f), mOffset(this),
      mOffsetScale(1, 1, 1), mTotalLength(0), mPointsDirty(true), mCharacter(this) {}

void CharIKHead::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  mCharacter = dynamic_cast<Character*>(dir);
}

void CharIKHead::Replace(Cvn::Object* from, Cvn::Object* to) { CharWeightable::Replace(from, to); }

void CharIKHead::SetBones(RndTransformable* head, RndTransformable* spine) {
  mHead = head;
  mSpine = spine;
  UpdatePoints(true);
}

// Rebuilds the chain with the head at index 0 and the spine last. Each point's length reaches to
// its own parent, so the total runs from the head to the parent of the spine.
void CharIKHead::UpdatePoints(bool force) {
  if (!force && !mPointsDirty) return;
  mPointsDirty = false;
  mPoints.clear();
  mTotalLength = 0;
  const int n = HeadIKSteps(mHead, mSpine);
  if (n == 0) return;
  float total = 0;
  RndTransformable* t = mHead;
  for (int i = 0; i <= n; i++, t = t->TransParent()) {
    Point p;
    p.trans = t;
    p.length = Length(t->LocalXfm().v);
    total += p.length;
    mPoints.push_back(p);
  }
  if (!(total > 0) || !std::isfinite(total)) {
    TheDebug.Notify(kNoticeChar, "%s: the bones from the head to the spine have no length; the head is not moved",
                    Cvn::PathName(this));
    // The dirty flag is already clear, so an unusable chain stays empty without a notice at every
    // poll, until a bone is set or the object is loaded or copied into.
    mPoints.clear();
    return;
  }
  mTotalLength = total;
  float r = total;
  for (Point& p : mPoints) {
    // The share of the chain between this bone and its base. Lengths of 2, 3 and 5 from the head
    // down give 1, 0.8 and 0.5, so the head follows the target fully and lower bones less.
    p.fraction = r / total;
    r -= p.length;
  }
}

namespace {
// World units to one of the chain's own: its lengths are those of the bones' local positions,
// which a scaled parent (a character made in inches in a venue in metres) shrinks or grows.
float ChainWorldScale(const std::vector<CharIKHead::Point>& points) {
  for (const CharIKHead::Point& p : points) {
    RndTransformable* parent = p.trans->TransParent();
    // The first bone with a length speaks for the whole chain: a local length of 40 that spans 1
    // world unit gives 0.025.
    if (parent && p.length > 0) return Distance(p.trans->WorldXfm().v, parent->WorldXfm().v) / p.length;
  }
  return 1;
}
}  // namespace

// Works on positions first and rotations after: the head's displacement is spread down the chain,
// segment lengths are restored, and then each bone is turned to point at its child.
void CharIKHead::Poll() {
  if (!mHead || !mTarget || !mSpine) return;
  // A bone taken out of the chain (deleted or re-parented) since it was built: build it again.
  RndTransformable* link = mHead;
  // Walks the live parents beside the stored points; the first mismatch, or a parent chain that
  // ends early, marks the points for rebuilding.
  for (const Point& p : mPoints) {
    if (p.trans != link) {
      mPointsDirty = true;
      break;
    }
    link = link->TransParent();
    if (!link && &p != &mPoints.back()) {
      mPointsDirty = true;
      break;
    }
  }
  UpdatePoints(false);
  if (mPoints.empty()) return;
  const Vector3 headPos = mHead->WorldXfm().v;
  if (mCharacter && mCharacter->Teleported()) {
    // Snapping the lagged position leaves no lead, so a jump across the stage does not count as
    // head motion.
    mLaggedHead = headPos;
  } else if (TheTaskMgr.DeltaSeconds() > 0) {
    mLaggedHead += (headPos - mLaggedHead) * 0.5f;
  }
  const float w = EffectiveWeight();
  // Tested after the lagged position is updated, so it keeps following the head while the weight
  // is 0 and gives no sudden lead when the weight returns.
  if (w == 0) return;
  Cvn::Quat headRot;
  // Taken before any bone moves; the last step blends the head back toward this rotation.
  headRot.Set(mHead->WorldXfm().m);
  Normalize(headRot, headRot);

  Vector3 target = mTarget->WorldXfm().v;
  const Vector3 lead = headPos - mLaggedHead;
  const float leadLen = Length(lead);
  // Pushes the target on in the direction the head is moving, by the lead's length but at most the
  // weighted radius. With a radius of 0.75 at full weight, a lead of 3 adds 0.75 and a lead of 0.5
  // adds 0.5.
  if (leadLen > 0) target += lead * (std::min(mTargetRadius * w, leadLen) / leadLen);
  if (w != 1) target = headPos + (target - headPos) * w;

  const float scale = ChainWorldScale(mPoints);
  if (RndTransformable* base = mSpine->TransParent()) {
    const Vector3 b = base->WorldXfm().v;
    const float reach = Distance(target, b), length = mTotalLength * scale;
    // A straight chain reaches no farther than its total length from the spine's parent, so a
    // farther target is drawn in along the same line: 15 away with a length of 10 becomes 10.
    if (reach > length) target = b + (target - b) * (length / reach);
  }

  const Vector3 d = target - headPos;
  for (Point& p : mPoints) p.position = p.trans->WorldXfm().v + d * p.fraction;

  const int n = int(mPoints.size()) - 1;
  Vector3 carry;
  // Goes from the head toward the spine, setting each bone at its proper distance from the child
  // already placed. The carry collects these corrections and moves the bones further down by the
  // same amount.
  for (int i = 1; i <= n; i++) {
    Point& p = mPoints[size_t(i)];
    const Point& child = mPoints[size_t(i - 1)];
    p.position += carry;
    const Vector3 e = p.position - child.position;
    Vector3 scaled;
    Normalize(e, scaled);
    scaled *= child.length * scale;
    carry += scaled - e;
    p.position = child.position + scaled;
  }
  for (int i = 1; i <= n; i++) {
    Point& p = mPoints[size_t(i)];
    // Takes part of the total carry back, more toward the base: a fraction of 0.5 gives back half.
    // The head is not touched and stays on the target.
    p.position += carry * (p.fraction - 1);
  }

  // Runs from the spine to the head, because writing a parent also moves its children; each bone
  // then starts from what its parent's turn left it.
  for (int i = n; i >= 0; i--) {
    Point& p = mPoints[size_t(i)];
    Transform x = p.trans->WorldXfm();
    x.v = p.position;
    if (i > 0) {
      const Point& child = mPoints[size_t(i - 1)];
      Vector3 a;
      // Where the bone's present rotation would put its child, against where the child should be.
      // The turn between them is in world axes, so it is applied after the bone's own rotation.
      Multiply(child.trans->LocalXfm().v, x.m, a);
      const Vector3 b = child.position - p.position;
      // A child at its parent's origin gives no direction to turn toward.
      if (LengthSquared(a) > 0 && LengthSquared(b) > 0) {
        Cvn::Quat q;
        MakeRotQuat(a, b, q);
        Cvn::Matrix3 turn;
        MakeRotMatrix(q, turn);
        Multiply(x.m, turn, x.m);
      }
    } else {
      Cvn::Quat cur, blended;
      cur.Set(x.m);
      Normalize(cur, cur);
      // At 0 the head keeps the rotation the chain gave it, and at 1 the one it had before the
      // solve.
      Interp(cur, headRot, mHeadMat, blended);
      MakeRotMatrix(blended, x.m);
    }
    p.trans->SetWorldXfm(x);
  }

  if (mOffset) {
    Transform o = mOffset->WorldXfm();
    // Moves by the head's displacement, scaled separately on each world axis; its rotation is left
    // alone.
    o.v += Vector3(d.x * mOffsetScale.x, d.y * mOffsetScale.y, d.z * mOffsetScale.z);
    mOffset->SetWorldXfm(o);
  }
}

void CharIKHead::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mMouth.Ptr());
  changedBy.push_back(mHead.Ptr());
  changedBy.push_back(mTarget.Ptr());
  // Without this test a spine that is not above the head would let the loop run on and list every
  // parent up to the top.
  if (HeadIKSteps(mHead, mSpine) > 0) {
    for (RndTransformable* t = mHead; t; t = t->TransParent()) {
      change.push_back(t);
      if (t == mSpine) break;
    }
  }
  change.push_back(mOffset.Ptr());
}

void CharIKHead::Save(BinStream& s) {
  s << kCharIKHeadRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mHead << mSpine << mMouth << mTarget << mTargetRadius << mHeadMat << mOffset << mOffsetScale;
}

void CharIKHead::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharIKHeadRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharIKHeadRev));
    return;
  }
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  s >> mHead >> mSpine >> mMouth >> mTarget;
  // Older records leave these fields at the values they already have, which in a new object are
  // those of the constructor.
  if (rev >= 2) s >> mTargetRadius >> mHeadMat;
  if (rev >= 3) s >> mOffset >> mOffsetScale;
  mPointsDirty = true;
}

void CharIKHead::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  if (const CharIKHead* h = dynamic_cast<const CharIKHead*>(from)) {
    mHead = h->mHead.Ptr();
    mSpine = h->mSpine.Ptr();
    mMouth = h->mMouth.Ptr();
    mTarget = h->mTarget.Ptr();
    mTargetRadius = h->mTargetRadius;
    mHeadMat = h->mHeadMat;
    mOffset = h->mOffset.Ptr();
    mOffsetScale = h->mOffsetScale;
  }
  // The points refer to the other object's chain, so they are not copied but built again at the
  // next poll.
  mPointsDirty = true;
}

BEGIN_HANDLERS(CharIKHead)
  HANDLE_SUPERCLASS(CharWeightable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKHead)
  SYNC_PROP_MODIFY(head, mHead, UpdatePoints(true))
  SYNC_PROP_MODIFY(spine, mSpine, UpdatePoints(true))
  SYNC_PROP(mouth, mMouth)
  SYNC_PROP(target, mTarget)
  SYNC_PROP(target_radius, mTargetRadius)
  SYNC_PROP(head_mat, mHeadMat)
  SYNC_PROP(offset, mOffset)
  SYNC_PROP(offset_scale, mOffsetScale)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
