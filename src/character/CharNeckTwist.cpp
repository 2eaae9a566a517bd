// CharNeckTwist: half the head's twist and the stored form.
#include "character/CharNeckTwist.h"

#include "character/CharLimbUtl.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Turns one neck bone by half of the head's twist. Poll builds the head's pose in the frame of the
// twist bone's parent by walking up from the head, takes the twist angle from it and writes half
// of that as the bone's local rotation. It needs no state from earlier frames; mReported only
// keeps the notice from repeating.
const uint32_t kCharNeckTwistRev = 1;
}  // namespace

CharNeckTwist::CharNeckTwist() : mTwist(this), mHead(this), mReported(false) {}

void CharNeckTwist::Poll() {
  if (!mHead || !mTwist) return;
  RndTransformable* top = mTwist->TransParent();
  if (!top) return;
  Transform rel = mHead->LocalXfm();
  RndTransformable* t = mHead->TransParent();
  // The walk stops before top, whose own transform must stay out. With head under B and B under
  // top, rel becomes head times B.
  for (; t && t != top; t = t->TransParent()) Multiply(rel, t->LocalXfm(), rel);
  // Running out of parents means top was never met, so rel is in the wrong frame and must not be
  // used.
  if (!t) {
    if (!mReported) {
      mReported = true;
      TheDebug.Notify(kNoticeChar, "%s: the twist bone's parent is no ancestor of the head; the neck is not twisted",
                      Cvn::PathName(this));
    }
    return;
  }
  // The angle is wrapped before it is halved, because equal twists can have different halves: 350
  // degrees halves to 175, while the same twist written as -10 halves to -5.
  const float a = LimbWrapAngle(LimbTwist(rel.m));
  // Only the rotation part is handed over, so the bone keeps its local position.
  LimbRotX(0.5f * a, mTwist->DirtyLocalXfm().m);
}

void CharNeckTwist::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mHead.Ptr());
  change.push_back(mTwist.Ptr());
}

void CharNeckTwist::Save(BinStream& s) {
  s << kCharNeckTwistRev;
  Cvn::Object::Save(s);
  s << mHead << mTwist;
}

void CharNeckTwist::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  s >> mHead >> mTwist;
  mReported = false;
}

void CharNeckTwist::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharNeckTwist* n = dynamic_cast<const CharNeckTwist*>(from);
  if (!n) return;
  mHead = n->mHead.Ptr();
  mTwist = n->mTwist.Ptr();
  mReported = false;
}

BEGIN_HANDLERS(CharNeckTwist)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharNeckTwist)
  SYNC_PROP(head, mHead)
  SYNC_PROP(twist, mTwist)
END_PROPSYNCS
