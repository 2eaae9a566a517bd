// CharIKFoot: the plant, the release chase and the stored form of every revision.
#include "character/CharIKFoot.h"

#include "character/Character.h"
#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
// Save writes this as the first word and Load compares the low 16 bits of that word with it, so a
// new stored field needs both a higher number and a branch in Load.
const uint32_t kCharIKFootRev = 5;
}  // namespace

CharIKFoot::CharIKFoot()
    : mOther(this), mPlantTarget(new RndTransformable), mState(kFree), mData(this), mDataIndex(0), mSpeed(0),
      mCharacter(this), mReportedIndex(false) {}

CharIKFoot::~CharIKFoot() {
  // The target list lets go of it before it goes.
  mTargets.clear();
  // The plant target is a raw pointer made in the constructor and owned here alone.
  delete mPlantTarget;
}

void CharIKFoot::Enter() {
  mState = kFree;
  mSpeed = 0;
  CharIKHand::Enter();
}

void CharIKFoot::SetName(const char* name, ObjectDir* dir) {
  CharIKHand::SetName(name, dir);
  mCharacter = dynamic_cast<Character*>(dir);
}

// Picks this frame's plant target from the state and the finger's animated place, then lets the
// hand solver bring the finger onto it.
void CharIKFoot::Poll() {
  if (!mFinger || !mHand || !mData) return;
  if (mDataIndex < 0 || mDataIndex > 2) {
    if (!mReportedIndex) {
      mReportedIndex = true;
      TheDebug.Notify(kNoticeChar, "%s: data_index %d names no coordinate (0 to 2); the foot is not planted",
                      Cvn::PathName(this), mDataIndex);
    }
    return;
  }
  // The list holds the plant target only during the solve. It is emptied again at the end, so Save
  // and Copy of the hand part do not pick it up.
  mTargets.clear();
  mTargets.push_back(mPlantTarget);
  const bool planted = mData->LocalXfm().v[mDataIndex] > 0;
  // A teleport drops the old plant; if the channel is still positive, the foot plants again below
  // at its new place.
  if (mCharacter && mCharacter->Teleported()) mState = kFree;

  const Transform& fw = mFinger->WorldXfm();
  const Cvn::Matrix3 fingerRot = fw.m;
  const Vector3 fingerPos = fw.v;
  const Vector3 before = mPlantTarget->WorldXfm().v;
  Vector3 p = before;
  const float dt = TheTaskMgr.DeltaSeconds();
  const float rate = dt > 0 ? 1 / dt : 0;

  if (mState == kFree) {
    p = fingerPos;
    if (planted) {
      mPlantPos = p;
      mState = kPlanted;
    }
  } else if (mState == kPlanted && !planted) {
    // The way out of this state is through kFree: a channel that turns positive during the chase
    // plants nothing until the foot has caught up.
    mState = kReleasing;
  }
  if (mState == kPlanted) {
    Vector3 slide = fingerPos - mPlantPos;
    const float len = Length(slide);
    // A finger 2 units from the plant gives a factor of 0.25, so the target stops 0.5 from the
    // plant.
    if (len > kMaxSlide) slide *= kMaxSlide / len;
    p = mPlantPos + slide;
  } else if (mState == kReleasing && dt > 0) {
    const Vector3 d = fingerPos - p;
    const float len = Length(d);
    float v = len * rate;
    // Only speeding up is limited. With dt 0.02, speed 0 and the finger 1 unit away, v would be
    // 50, a gain of 2500 per second, so it becomes 16 and the step 0.32.
    if (v > mSpeed && (v - mSpeed) * rate > kMaxAccel) v = mSpeed + kMaxAccel * dt;
    if (v > kMaxSpeed) v = kMaxSpeed;
    const float step = v * dt;
    if (step < len) {
      p += d * (step / len);
    } else {
      p = fingerPos;
      mState = kFree;
    }
  }
  // Measured in every state from the real movement, so a release starts from the speed the foot
  // already had. A frame without time keeps the old speed.
  if (dt > 0) mSpeed = Distance(p, before) * rate;

  Transform target;
  target.m = fingerRot;
  target.v = p;
  mPlantTarget->SetWorldXfm(target);
  CharIKHand::Poll();
  mTargets.clear();
}

void CharIKFoot::Save(BinStream& s) {
  s << kCharIKFootRev;
  CharIKHand::Save(s);
  s << mOther << mData << int32_t(mDataIndex);
}

void CharIKFoot::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharIKFootRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharIKFootRev));
    return;
  }
  CharIKHand::Load(s);
  s >> mOther;
  if (rev >= 5) {
    s >> mData;
    int32_t index = 0;
    s >> index;
    mDataIndex = index;
  } else {
    // Revisions 2, 3 and 4 hold one, two and three words here that are no longer used; they are
    // read to keep the stream in step.
    for (int obsolete = 1; obsolete <= 3; obsolete++) {
      uint32_t dropped = 0;
      if (rev > obsolete) s >> dropped;
    }
  }
}

// The plant state, speed and plant target stay this object's own.
void CharIKFoot::Copy(const Cvn::Object* from, CopyType type) {
  CharIKHand::Copy(from, type);
  const CharIKFoot* f = dynamic_cast<const CharIKFoot*>(from);
  if (!f) return;
  mOther = f->mOther.Ptr();
  mData = f->mData.Ptr();
  mDataIndex = f->mDataIndex;
}

BEGIN_HANDLERS(CharIKFoot)
  HANDLE_SUPERCLASS(CharIKHand)
END_HANDLERS

BEGIN_PROPSYNCS(CharIKFoot)
  SYNC_PROP(other, mOther)
  SYNC_PROP(data, mData)
  SYNC_PROP(data_index, mDataIndex)
  SYNC_SUPERCLASS(CharIKHand)
END_PROPSYNCS
