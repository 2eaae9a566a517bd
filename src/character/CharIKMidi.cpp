// CharIKMidi: spot changes on the beat clock, the weight pulse and the stored form of every
// revision.
#include "character/CharIKMidi.h"

#include <algorithm>
#include <cmath>

#include "character/CharWeightable.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Eases a bone from spot to spot as beats pass. NewSpot only records the request and a rate; the
// next Poll turns it into an offset from the new spot, shrinks that offset as progress runs from 0
// to 1, and writes the bone's world transform. After Enter has cleared the spots, Poll leaves the
// bone alone until another NewSpot.
const uint32_t kCharIKMidiRev = 5;
}  // namespace

CharIKMidi::CharIKMidi()
    : mBone(this), mCurSpot(this), mNewSpot(this), mProgress(0), mRate(0), mChanged(false),
      mAnimBlendWeightable(this), mAnimBlendMax(1), mAnimBlendRate(0), mAnimBlendWeight(0) {
  // Enter also resets the two transforms, which the initialiser list leaves out.
  Enter();
}

void CharIKMidi::Enter() {
  mCurSpot = nullptr;
  mNewSpot = nullptr;
  mChanged = false;
  mProgress = 0;
  mRate = 0;
  mStartOffset.Reset();
  mBlend.Reset();
  RndPollable::Enter();
}

void CharIKMidi::NewSpot(RndTransformable* spot, float beats) {
  if (spot == mNewSpot) return;
  // With no earlier spot, a length of 0 or less gives a rate so large that the first forward beat
  // movement completes the change. Otherwise the 0.1 floor keeps the division finite: 2 beats give
  // 0.5 per beat, 0 beats give 10.
  if (!mNewSpot && beats <= 0) {
    mRate = 1e30f;
  } else {
    const float t = std::max(beats, 0.1f);
    mRate = 1 / t;
    if (t > 0.2f) mAnimBlendRate = mAnimBlendMax / t;
  }
  mProgress = 0;
  mAnimBlendWeight = 0;
  mChanged = true;
  mNewSpot = spot;
}

void CharIKMidi::Poll() {
  if (!mBone) return;
  if (mChanged) {
    mChanged = false;
    // With no spot to leave, the bone itself is the starting place, so the change begins where it
    // stands.
    if (!mCurSpot) {
      mCurSpot = mBone.Ptr();
      mBlend.Reset();
    }
    // Solved so that mStartOffset on the new spot equals mBlend on the old one: the bone does not
    // jump, even when one change interrupts another. mCurSpot must still be the old spot here.
    if (mNewSpot) {
      Transform inv;
      Invert(mNewSpot->WorldXfm(), inv);
      Transform rel;
      Multiply(mCurSpot->WorldXfm(), inv, rel);
      Multiply(mBlend, rel, mStartOffset);
    }
    mCurSpot = mNewSpot.Ptr();
  }
  if (!mCurSpot) return;
  const float dbeat = TheTaskMgr.DeltaBeat();
  mProgress = std::clamp(mProgress + mRate * dbeat, 0.0f, 1.0f);
  // Progress 0, 0.25, 0.5 and 1 give 0, about 0.15, 0.5 and 1, with no speed at either end.
  const float s = 0.5f - 0.5f * std::sin(kPi * mProgress + kHalfPi);
  if (mAnimBlendRate > 0 && mAnimBlendWeightable) {
    const float step = mAnimBlendRate * dbeat;
    mAnimBlendWeight += mProgress < 0.5f ? step : -step;
    mAnimBlendWeight = std::clamp(mAnimBlendWeight, 0.0f, mAnimBlendMax);
    mAnimBlendWeightable->SetWeight(mAnimBlendWeight);
  }
  mBlend.v = mStartOffset.v * (1 - s);
  Cvn::Quat q;
  q.Set(mStartOffset.m);
  Normalize(q, q);
  Cvn::Quat b;
  IdentityInterp(q, s, b);
  MakeRotMatrix(b, mBlend.m);
  Transform world;
  Multiply(mBlend, mCurSpot->WorldXfm(), world);
  // Its parents recomputed first, so that their next change still reaches it.
  (void)mBone->WorldXfm();
  mBone->SetWorldXfm(world);
}

void CharIKMidi::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mBone.Ptr());
  changedBy.push_back(mCurSpot.Ptr());
  change.push_back(mBone.Ptr());
}

DataNode CharIKMidi::OnNewSpot(DataArray* msg) {
  RndTransformable* spot = nullptr;
  // A name that finds no transform leaves spot null, and the next Poll then lets go of the bone.
  if (Dir()) spot = dynamic_cast<RndTransformable*>(Dir()->FindObject(msg->Str(2), false));
  NewSpot(spot, msg->Float(3));
  return DataNode(0);
}

void CharIKMidi::Save(BinStream& s) {
  s << kCharIKMidiRev;
  Cvn::Object::Save(s);
  s << mBone << mAnimBlendWeightable << mAnimBlendMax;
}

void CharIKMidi::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharIKMidiRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharIKMidiRev));
    return;
  }
  Cvn::Object::Load(s);
  s >> mBone;
  if (rev <= 2) {
    // Must be read although unused, or the fields after it would be taken from the wrong place.
    ObjPtrList<RndTransformable> spots(this);
    spots.Load(s, false);
  }
  if (rev == 2 || rev == 3) {
    char dropped[128];
    s.ReadString(dropped, sizeof(dropped));
  }
  if (rev >= 5) s >> mAnimBlendWeightable >> mAnimBlendMax;
}

void CharIKMidi::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharIKMidi* m = dynamic_cast<const CharIKMidi*>(from);
  if (!m) return;
  mBone = m->mBone.Ptr();
  mAnimBlendWeightable = m->mAnimBlendWeightable.Ptr();
  mAnimBlendMax = m->mAnimBlendMax;
}

// Writing cur_spot goes through NewSpot with 0 beats: immediate when no spot was set, 0.1 beat
// otherwise.
BEGIN_HANDLERS(CharIKMidi)
  HANDLE(new_spot, OnNewSpot)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKMidi)
  SYNC_PROP(bone, mBone)
  SYNC_PROP(anim_blend_weightable, mAnimBlendWeightable)
  SYNC_PROP(anim_blend_max, mAnimBlendMax)
  SYNC_PROP_SET(cur_spot, static_cast<Cvn::Object*>(mCurSpot.Ptr()), NewSpot(PropSyncObj<RndTransformable>(_val), 0))
END_PROPSYNCS
