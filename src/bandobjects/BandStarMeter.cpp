// BandStarMeter: the shown level's chase, the groups it shows and poses each frame, and the
// stored forms of revisions 0 to 5.
#include "bandobjects/BandStarMeter.h"

#include <algorithm>
#include <cmath>

#include "bandobjects/MeterUtl.h"
#include "render/Group.h"
#include "script/PropSync.h"
#include "script/TypeProps.h"

namespace {
const int32_t kStarMeterRev = 5;
}  // namespace

// The ready threshold of 0.5 is set only here; it is neither a property nor stored. The clock
// starts at the present song time so the first Poll sees a small step.
BandStarMeter::BandStarMeter()
    : mValue(0),
      mDisplayValue(0),
      mUsingStarPower(false),
      mMainGroup(this),
      mFillGroup(this),
      mReadyGroup(this),
      mAnimGroup(this),
      mEngageAnim1(this),
      mEngageAnim2(this),
      mEngaging1(false),
      mEngaging2(false),
      mReadyThreshold(0.5f),
      mPlayer(-1),
      mLastSeconds(MeterSongSeconds()) {}

// Moves the shown level by 0.0005 a millisecond: 100 ms gives 0.05, and going from 0 to 1 takes 2
// seconds. The min and max stop it exactly on the target, which Poll's inequality test relies on
// to see the chase end. The absolute value keeps it heading for the target even if the clock steps
// back.
void BandStarMeter::ChaseValue(float target, float deltaMs) {
  const float step = kSpeed * std::fabs(deltaMs);
  if (mDisplayValue > target) {
    mDisplayValue = std::max(mDisplayValue - step, target);
  } else {
    mDisplayValue = std::min(mDisplayValue + step, target);
  }
}

void BandStarMeter::PollReadyGroup(float) {
  if (!mReadyGroup) return;
  // Tests the shown level, not the target, so the group waits for the chase to reach the
  // threshold. Star power shows it at any level.
  const bool ready = mDisplayValue >= mReadyThreshold || mUsingStarPower;
  if (mReadyGroup->Showing() != ready) mReadyGroup->SetShowing(ready);
}

void BandStarMeter::Poll() {
  const float now = MeterSongSeconds();
  const float deltaMs = 1000 * (now - mLastSeconds);
  mLastSeconds = now;
  // Taken from the clock itself rather than summed up, so the looping groups share one frame: 2
  // seconds is frame 60.
  const float loopFrame = 30 * now;
  // Noted before the chase, so the fill group still shows on the poll where the level arrives and
  // hides on the next.
  const bool moving = mDisplayValue != mValue;
  if (moving) ChaseValue(mValue, deltaMs);
  if (mFillGroup) {
    mFillGroup->SetShowing(moving && !mUsingStarPower);
    mFillGroup->SetFrame(loopFrame, 1);
  }
  if (mReadyGroup) {
    // Runs after the chase and so judges this poll's level.
    PollReadyGroup(now);
    mReadyGroup->SetFrame(loopFrame, 1);
  }
  if (mAnimGroup) mAnimGroup->SetFrame(loopFrame, 1);
  // The level is used as a percentage: 0.5 poses the group at frame 50.
  if (mMainGroup) mMainGroup->SetFrame(100 * mDisplayValue, 1);
  // Either flag lets the animation loop; with both off it is held at frame 0.
  if (mEngageAnim1) mEngageAnim1->SetFrame(mEngaging1 || mUsingStarPower ? loopFrame : 0, 1);
  if (mEngageAnim2) mEngageAnim2->SetFrame(mEngaging2 || mUsingStarPower ? loopFrame : 0, 1);
}

BEGIN_HANDLERS(BandStarMeter)
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(BandStarMeter)
  SYNC_PROP(main_group, mMainGroup)
  SYNC_PROP(ready_group, mReadyGroup)
  SYNC_PROP(fill_group, mFillGroup)
  SYNC_PROP(value, mValue)
  SYNC_PROP(using_star_power, mUsingStarPower)
  SYNC_PROP(player, mPlayer)
  SYNC_PROP(engage_anim_1, mEngageAnim1)
  SYNC_PROP(engage_anim_2, mEngageAnim2)
  SYNC_PROP(engaging_1, mEngaging1)
  SYNC_PROP(engaging_2, mEngaging2)
  SYNC_PROP(anim_group, mAnimGroup)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS

void BandStarMeter::Copy(const Cvn::Object* from, CopyType type) {
  RndDir::Copy(from, type);
  const BandStarMeter* m = dynamic_cast<const BandStarMeter*>(from);
  // The shown level and the star power flag are not copied below, so the meter chases the copied
  // value from where it stands.
  if (!m || type == kCopyContentOnly) return;
  mMainGroup = m->mMainGroup.Ptr();
  mReadyGroup = m->mReadyGroup.Ptr();
  mFillGroup = m->mFillGroup.Ptr();
  mValue = m->mValue;
  mPlayer = m->mPlayer;
  mEngageAnim1 = m->mEngageAnim1.Ptr();
  mEngageAnim2 = m->mEngageAnim2.Ptr();
  mEngaging1 = m->mEngaging1;
  mEngaging2 = m->mEngaging2;
  mAnimGroup = m->mAnimGroup.Ptr();
}

void BandStarMeter::Save(BinStream& s) {
  s << kStarMeterRev;
  if (Dir() == this) s << mMainGroup << mFillGroup << mReadyGroup << mEngageAnim1 << mEngageAnim2 << mAnimGroup;
  s << mValue << int32_t(mPlayer) << uint8_t(mEngaging1) << uint8_t(mEngaging2);
  RndDir::Save(s);
}

void BandStarMeter::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision still goes on the stack, for PostLoad to take off and read nothing.
  if (!MeterRevOk(s, this, "BandStarMeterDir", rev, 0, kStarMeterRev)) {
    PushRev(rev);
    return;
  }
  // Revisions 0 and 1 stored the three groups in every case; from 2 on they are present only for
  // the root of its own file.
  if (rev < 2 || Dir() == this) s >> mMainGroup >> mFillGroup >> mReadyGroup;
  if (rev >= 2 && Dir() == this) {
    if (rev >= 4) s >> mEngageAnim1 >> mEngageAnim2;
    if (rev >= 5) s >> mAnimGroup;
  }
  float value = 0;
  // Starting from the current values lets a revision without these fields leave them unchanged.
  int32_t player = mPlayer;
  uint8_t engaging1 = mEngaging1, engaging2 = mEngaging2;
  s >> value;
  if (rev >= 3) s >> player;
  if (rev >= 4) s >> engaging1 >> engaging2;
  if (!gLoadingProxyFromDisk) {
    mValue = value;
    mPlayer = player;
    mEngaging1 = engaging1 != 0;
    mEngaging2 = engaging2 != 0;
  }
  RndDir::PreLoad(s);
  PushRev(rev);
}

void BandStarMeter::PostLoad(BinStream& s) {
  // Popped before the directory's PostLoad, in the reverse of PreLoad's order. A refused revision
  // stops here because the directory's PreLoad never ran for it.
  int rev = PopRev();
  if (rev < 0 || rev > kStarMeterRev) return;
  RndDir::PostLoad(s);
}
