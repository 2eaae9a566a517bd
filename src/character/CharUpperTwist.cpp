// CharUpperTwist: the upper arm's shares of its twist and its stored form.
#include "character/CharUpperTwist.h"

#include "character/CharLimbUtl.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Poll measures the upper arm's twist and rebuilds the rotations of the two twist bones from the
// arm's local rotation with part of that twist taken out. How the shares are split depends on
// whether the second bone hangs from the first. The bones' positions are left alone.
const uint32_t kCharUpperTwistRev = 1;
}  // namespace

CharUpperTwist::CharUpperTwist() : mTwist1(this), mTwist2(this), mUpperArm(this) {}

void CharUpperTwist::Poll() {
  if (!mUpperArm || !mTwist1 || !mTwist2) return;
  const Cvn::Matrix3& arm = mUpperArm->LocalXfm().m;
  const float a = LimbTwist(arm);
  Cvn::Matrix3 turn;
  if (mTwist2->TransParent() == mTwist1.Ptr()) {
    // For a twist of 0.9 the first bone is turned back 0.6 and keeps 0.3; the second, inheriting
    // that, adds 0.3 and ends at 0.6.
    LimbRotX(-0.666f * a, turn);
    Multiply(turn, arm, mTwist1->DirtyLocalXfm().m);
    LimbRotX(0.333f * a, mTwist2->DirtyLocalXfm().m);
  } else {
    // Here neither bone inherits from the other: for a twist of 0.9 the second keeps 0.45, and the
    // first, turned back by the same half again, keeps none.
    LimbRotX(-0.5f * a, turn);
    Cvn::Matrix3 second;
    Multiply(turn, arm, second);
    mTwist2->DirtyLocalXfm().m = second;
    Multiply(turn, second, mTwist1->DirtyLocalXfm().m);
  }
}

void CharUpperTwist::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mUpperArm.Ptr());
  change.push_back(mTwist1.Ptr());
  change.push_back(mTwist2.Ptr());
}

void CharUpperTwist::Save(BinStream& s) {
  s << kCharUpperTwistRev;
  Cvn::Object::Save(s);
  s << mUpperArm << mTwist1 << mTwist2;
}

void CharUpperTwist::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  // The upper arm comes first, as Save writes it, although it is the last member.
  s >> mUpperArm >> mTwist1 >> mTwist2;
}

void CharUpperTwist::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharUpperTwist* u = dynamic_cast<const CharUpperTwist*>(from);
  if (!u) return;
  mUpperArm = u->mUpperArm.Ptr();
  mTwist1 = u->mTwist1.Ptr();
  mTwist2 = u->mTwist2.Ptr();
}

BEGIN_HANDLERS(CharUpperTwist)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharUpperTwist)
  SYNC_PROP(upper_arm, mUpperArm)
  SYNC_PROP(twist1, mTwist1)
  SYNC_PROP(twist2, mTwist2)
END_PROPSYNCS
