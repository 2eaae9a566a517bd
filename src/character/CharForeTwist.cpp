// CharForeTwist: the fore-arm's shares of the hand's twist and its stored form.
#include "character/CharForeTwist.h"

#include "character/CharLimbUtl.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Each poll reads the hand's local twist and turns it into local rotations for the outer twist
// bone and for that bone's parent. The settings come from Set, Load, Copy or the property table,
// and MeasureLengthScale derives the length share from the bones as they stand. Polling does
// nothing until both bones are set and both have parents.
const uint32_t kCharForeTwistRev = 2;
const float kForeTwistShare = 0.333333f;
}  // namespace

CharForeTwist::CharForeTwist() : mOffset(0), mHand(this), mTwist2(this), mLengthScale(0) {}

void CharForeTwist::Set(RndTransformable* hand, RndTransformable* twist2, float offsetDegrees, float lengthScale) {
  mHand = hand;
  mTwist2 = twist2;
  mOffset = offsetDegrees;
  mLengthScale = lengthScale;
}

void CharForeTwist::MeasureLengthScale() {
  // With the hand at x 10 and the outer bone at x 6 the share becomes 0.6.
  if (!mHand || !mTwist2 || mHand->LocalXfm().v.x == 0) return;
  mLengthScale = mTwist2->LocalXfm().v.x / mHand->LocalXfm().v.x;
}

void CharForeTwist::Poll() {
  if (!mHand || !mTwist2) return;
  RndTransformable* fore = mHand->TransParent();
  RndTransformable* inner = mTwist2->TransParent();
  if (!fore || !inner) return;
  // Wrapping comes before the division: a third of an angle that is one full turn too large would
  // be 120 degrees off.
  const float a = LimbWrapAngle(LimbTwist(mHand->LocalXfm().m) + mOffset * kDegToRad);
  const float t = kForeTwistShare * a;
  Cvn::Matrix3 turn;
  LimbRotX(t, turn);
  mTwist2->DirtyLocalXfm().m = turn;
  Cvn::Matrix3 innerRot;
  // The outer bone hangs under the inner one, so the shares add up: for a twist of 90 degrees the
  // inner bone adds 30 to the fore-arm's rotation and the outer one reaches 60.
  Multiply(turn, fore->LocalXfm().m, innerRot);
  inner->DirtyLocalXfm().m = innerRot;
  // A share of 0, the constructor's value, leaves the outer bone's position alone.
  if (mLengthScale > 0) mTwist2->DirtyLocalXfm().v.x = mLengthScale * mHand->LocalXfm().v.x;
}

void CharForeTwist::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mHand.Ptr());
  change.push_back(mTwist2.Ptr());
  if (mTwist2) change.push_back(mTwist2->TransParent());
}

void CharForeTwist::Save(BinStream& s) {
  s << kCharForeTwistRev;
  Cvn::Object::Save(s);
  s << mOffset << mHand << mTwist2 << mLengthScale;
}

void CharForeTwist::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  s >> mOffset >> mHand >> mTwist2;
  if (rev >= 2) {
    s >> mLengthScale;
  } else {
    mLengthScale = 0.5f;
  }
}

void CharForeTwist::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharForeTwist* f = dynamic_cast<const CharForeTwist*>(from);
  if (!f) return;
  mHand = f->mHand.Ptr();
  mTwist2 = f->mTwist2.Ptr();
  mOffset = f->mOffset;
  mLengthScale = f->mLengthScale;
}

BEGIN_HANDLERS(CharForeTwist)
  HANDLE_ACTION(measure_length_scale, MeasureLengthScale())
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharForeTwist)
  SYNC_PROP(hand, mHand)
  SYNC_PROP(twist2, mTwist2)
  SYNC_PROP(offset, mOffset)
  SYNC_PROP(length_scale, mLengthScale)
END_PROPSYNCS
