// CharIKScale: the captures, the scaled height and the stored form of every revision.
#include "character/CharIKScale.h"

#include <cmath>

#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Rescales the destination's local z and passes the remainder on to other transforms.
// CaptureBefore and CaptureAfter bracket a resize and leave the ratio in mScale; Poll applies it
// by weight through the parent's world transform. Between the two captures mScale holds a height,
// not a ratio, so Poll should not run there.
const uint32_t kCharIKScaleRev = 3;
}  // namespace

CharIKScale::CharIKScale()
    : mDest(this), mScale(1), mSecondaryTargets(this), mBottomHeight(0), mTopHeight(0), mAutoWeight(false) {}

void CharIKScale::CaptureBefore() {
  if (mDest) mScale = mDest->LocalXfm().v.z;
}

// Each call needs its own CaptureBefore, since it divides by whatever mScale holds: 10 before and
// 12 after give 1.2.
void CharIKScale::CaptureAfter() {
  if (!mDest) return;
  const float ratio = mScale != 0 ? mDest->LocalXfm().v.z / mScale : 0;
  // The finite test also catches a height so near 0 that the division overflows.
  if (mScale == 0 || !std::isfinite(ratio)) {
    TheDebug.Notify(kNoticeChar, "%s: the height before the resize was 0; the height is not scaled",
                    Cvn::PathName(this));
    mScale = 1;
    return;
  }
  mScale = ratio;
}

void CharIKScale::Poll() {
  if (!mDest) return;
  float w = EffectiveWeight();
  // A copy, because the animated position is needed again after the destination has been moved.
  const Vector3 p = mDest->LocalXfm().v;
  const float h = p.z;
  // The automatic weight replaces the effective one: with bottom 2 and top 10, a height of 4 gives
  // 0.25.
  if (mAutoWeight) {
    if (h < mBottomHeight) {
      w = 0;
    } else if (h > mTopHeight) {
      w = 1;
    } else {
      // Bottom and top at one height leave no span between them: that height counts as the top.
      w = mTopHeight > mBottomHeight ? (h - mBottomHeight) / (mTopHeight - mBottomHeight) : 1;
    }
  }
  RndTransformable* parent = mDest->TransParent();
  Transform x = mDest->WorldXfm();
  if (parent) {
    // The weight blends the factor between 1 and mScale: height 4, ratio 1.5 and weight 0.25 give
    // 4 * 1.125 = 4.5. Only the position changes; the orientation stays.
    Multiply(Vector3(p.x, p.y, h * (1 + w * (mScale - 1))), parent->WorldXfm(), x.v);
  }
  mDest->SetWorldXfm(x);
  if (!parent || mSecondaryTargets.empty()) return;
  Vector3 full;
  Multiply(Vector3(p.x, p.y, h * mScale), parent->WorldXfm(), full);
  // In the same example the full height is 6, so the targets move by the missing 1.5 along the
  // parent's z axis. At weight 1 nothing is left to shift.
  const Vector3 d = full - x.v;
  for (RndTransformable* t : mSecondaryTargets) {
    if (!t) continue;
    Transform tx = t->WorldXfm();
    tx.v += d;
    t->SetWorldXfm(tx);
  }
}

void CharIKScale::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mDest.Ptr());
  change.push_back(mDest.Ptr());
  for (RndTransformable* t : mSecondaryTargets) change.push_back(t);
}

void CharIKScale::Save(BinStream& s) {
  s << kCharIKScaleRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mDest << mScale << mSecondaryTargets << mAutoWeight << mBottomHeight << mTopHeight;
}

void CharIKScale::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharIKScaleRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharIKScaleRev));
    return;
  }
  Cvn::Object::Load(s);
  CharWeightable::Load(s);
  s >> mDest >> mScale;
  // Fields that an older revision lacks keep the values they had before the load.
  if (rev >= 2) s >> mSecondaryTargets;
  if (rev >= 3) s >> mAutoWeight >> mBottomHeight >> mTopHeight;
}

void CharIKScale::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharIKScale* c = dynamic_cast<const CharIKScale*>(from);
  if (!c) return;
  mDest = c->mDest.Ptr();
  mScale = c->mScale;
  mSecondaryTargets = c->mSecondaryTargets;
  mAutoWeight = c->mAutoWeight;
  mBottomHeight = c->mBottomHeight;
  mTopHeight = c->mTopHeight;
}

// Scripts reach the captures by message, and must send them in the same order around the resize.
BEGIN_HANDLERS(CharIKScale)
  HANDLE_ACTION(capture_before, CaptureBefore())
  HANDLE_ACTION(capture_after, CaptureAfter())
  HANDLE_SUPERCLASS(CharWeightable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKScale)
  SYNC_PROP(dest, mDest)
  SYNC_PROP(scale, mScale)
  SYNC_PROP(secondary_targets, mSecondaryTargets)
  SYNC_PROP(auto_weight, mAutoWeight)
  SYNC_PROP(bottom_height, mBottomHeight)
  SYNC_PROP(top_height, mTopHeight)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
