// PitchArrow: the pitch arrow's state and how it poses its scene.
#include "bandobjects/PitchArrow.h"

#include <algorithm>
#include <cmath>

#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/ParticleSys.h"
#include "render/PropAnim.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// Keeps the arrow's state as flags and numbers and shows it by setting frames on the scene's
// animations and firing its triggers. SyncObjects finds those by name, so the setters have little
// to act on before it has run. Setters act on changes, several moving only a step per call, while
// Reset shows the whole stored state again. Loading is split around the directory's own objects.
// The colour lookup casts a table position to the enum, so both must keep one order: "orange"
// gives 2, and an unknown name gives kVocalHUDColorNone.
VocalHUDColor GetVocalHUDColor(Symbol name) {
  static const Symbol kNames[] = {"green", "yellow", "orange", "brown", "purple", "blue", "white"};
  for (int i = 0; i < 7; i++) {
    if (name == kNames[i]) return VocalHUDColor(i);
  }
  return kVocalHUDColorNone;
}

PitchArrow::PitchArrow()
    : mTestColor("white"),
      mScoreAnim(this),
      mHarmonyAnim(this),
      mVolumeAnim(this),
      mTiltAnim(this),
      mColorAnim(this),
      mColorFadeAnim(this),
      mSplitAnim(this),
      mGhostFadeAnim(this),
      mPitchedTrig(this),
      mUnpitchedTrig(this),
      mSpotlightStartTrig(this),
      mSpotlightEndTrig(this),
      mDeployStartTrig(this),
      mDeployEndTrig(this),
      mGhostGroup(this),
      mArrowFxGroup(this),
      mSpinAnim(this) {}

void PitchArrow::ArrowPose(RndPropAnim* anim, float frame) {
  if (anim) anim->SetFrame(frame, 1);
}

void PitchArrow::ArrowFire(EventTrigger* trig) {
  if (trig) trig->Trigger();
}

// ---- Stored form -------------------------------------------------------------------------------

void PitchArrow::Save(BinStream& s) {
  // PreLoad reads these fields in exactly this order; a change to it needs a new revision and a
  // matching branch there.
  s << kRev;
  s << uint8_t(mPitched) << uint8_t(mSpotlight) << uint8_t(mDeploying);
  s << mScore << mHarmonyFx << mVolume << mTilt;
  s << mTestColor;
  s << mColorFade;
  s << mSpinSpeed << mSpinAnim << mSpinBeginFrame << mSpinEndFrame << mSpinRestFrame;
  RndDir::Save(s);
}

void PitchArrow::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kRev) {
    SceneDamage(s, MakeString("%s: PitchArrowDir revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kRev));
    // PostLoad pops a revision whatever happened here, so the refused one is pushed too and tells
    // it to stop.
    PushRev(rev);
    return;
  }
  uint8_t pitched = 1, spotlight = 0, deploying = 0;
  s >> pitched >> spotlight >> deploying;
  mPitched = pitched != 0;
  mSpotlight = spotlight != 0;
  mDeploying = deploying != 0;
  s >> mScore >> mHarmonyFx >> mVolume >> mTilt;
  s >> mTestColor;
  s >> mColorFade;
  if (rev >= 1) {
    // The spin animation lives in the directory, which is not read yet: its name waits.
    s >> mSpinSpeed;
    char name[128];
    ReadObjRefName(s, this, name);
    mSpinAnimName = name;
    s >> mSpinBeginFrame >> mSpinEndFrame >> mSpinRestFrame;
  }
  RndDir::PreLoad(s);
  // Pushed after the base's PreLoad and popped before its PostLoad, so revisions come off in the
  // reverse order if the base pushes its own.
  PushRev(rev);
}

void PitchArrow::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kRev) return;
  RndDir::PostLoad(s);
  // The directory's objects exist by now, so the name can be resolved. It is then erased, which
  // leaves the lookup to happen once per load.
  if (!mSpinAnimName.empty()) {
    mSpinAnim = Find<RndPropAnim>(mSpinAnimName.c_str(), false);
    if (!mSpinAnim) ReportObjRefMiss(this, mSpinAnimName.c_str());
    mSpinAnimName.erase();
  }
}

void PitchArrow::Copy(const Cvn::Object* from, CopyType type) {
  // The colour and the pointers that SyncObjects finds are not copied.
  if (const PitchArrow* a = dynamic_cast<const PitchArrow*>(from)) {
    mPitched = a->mPitched;
    mSpotlight = a->mSpotlight;
    mDeploying = a->mDeploying;
    mScore = a->mScore;
    mHarmonyFx = a->mHarmonyFx;
    mVolume = a->mVolume;
    mTilt = a->mTilt;
    mTestColor = a->mTestColor;
    mColorFade = a->mColorFade;
    mSpinSpeed = a->mSpinSpeed;
    mSpinAnim = a->mSpinAnim.Ptr();
    mSpinBeginFrame = a->mSpinBeginFrame;
    mSpinEndFrame = a->mSpinEndFrame;
    mSpinRestFrame = a->mSpinRestFrame;
  }
  RndDir::Copy(from, type);
}

void PitchArrow::SyncObjects() {
  RndDir::SyncObjects();
  // These names are a contract with the scene. One that is missing leaves a null pointer, which
  // the methods using it test for. The spin animation is not among them, as it is a stored
  // property with no fixed name.
  mScoreAnim = Find<RndPropAnim>("score.anim", false);
  mHarmonyAnim = Find<RndPropAnim>("harmony_fx.anim", false);
  mVolumeAnim = Find<RndPropAnim>("volume.anim", false);
  mTiltAnim = Find<RndPropAnim>("tilt.anim", false);
  mColorAnim = Find<RndPropAnim>("color.anim", false);
  mColorFadeAnim = Find<RndPropAnim>("color_fade.anim", false);
  mSplitAnim = Find<RndPropAnim>("split.anim", false);
  mGhostFadeAnim = Find<RndPropAnim>("ghost_fade.anim", false);
  mPitchedTrig = Find<EventTrigger>("set_pitched.trig", false);
  mUnpitchedTrig = Find<EventTrigger>("set_unpitched.trig", false);
  mSpotlightStartTrig = Find<EventTrigger>("spotlight_start.trig", false);
  mSpotlightEndTrig = Find<EventTrigger>("spotlight_end.trig", false);
  mDeployStartTrig = Find<EventTrigger>("deploy_start.trig", false);
  mDeployEndTrig = Find<EventTrigger>("deploy_end.trig", false);
  mGhostGroup = Find<RndGroup>("ghost.grp", false);
  mArrowFxGroup = Find<RndGroup>("arrow_fx.grp", false);
}

void PitchArrow::Poll() {
  if (mSpinAnim) PollHelix();
  RndDir::Poll();
}

// Advances the spin by mSpinSpeed frames per poll, not per second. Past the end it steps back by
// one range, keeping the overshoot: with a range of 0 to 100 and a speed of 3, frame 98 goes to
// 101 and so to 1. With no positive speed or an empty range it goes straight to the rest frame.
void PitchArrow::PollHelix() {
  float cur = mSpinAnim->GetFrame();
  float target = mSpinRestFrame;
  if (mSpinSpeed > 0 && mSpinBeginFrame < mSpinEndFrame) {
    target = cur + mSpinSpeed;
    if (target > mSpinEndFrame) target -= mSpinEndFrame - mSpinBeginFrame;
  }
  if (target != cur) mSpinAnim->SetFrame(target, 1);
}

// ---- State -------------------------------------------------------------------------------------

bool PitchArrow::SetFlag(bool& flag, bool value, EventTrigger* on, EventTrigger* off) {
  // Needing both triggers keeps the arrow out of a state it could not show its way back from. The
  // trigger fires before the flag is stored, so anything it runs still reads the old value.
  if (flag == value || !on || !off) return false;
  (value ? on : off)->Trigger();
  flag = value;
  return true;
}

void PitchArrow::SetPitched(bool p) { SetFlag(mPitched, p, mPitchedTrig, mUnpitchedTrig); }
void PitchArrow::SetSpotlight(bool s) { SetFlag(mSpotlight, s, mSpotlightStartTrig, mSpotlightEndTrig); }
void PitchArrow::SetDeploying(bool d) { SetFlag(mDeploying, d, mDeployStartTrig, mDeployEndTrig); }

void PitchArrow::SetTiltDegrees(float d) {
  if (d == mTilt || !mTiltAnim) return;
  // Frame 1 is upright and each 90 degrees is one frame: -90 gives 0, 45 gives 1.5 and 90 gives 2.
  mTiltAnim->SetFrame(1 + d / 90, 1);
  mTilt = d;
}

void PitchArrow::SetFrameScore(float score, VocalHUDColor c, float harmony) {
  // An arrow that has never had a colour starts white; later, no colour means keep the present
  // one.
  if (mColor == kVocalHUDColorNone && c == kVocalHUDColorNone) c = kVocalHUDColorWhite;
  if (score != mScore) {
    ArrowPose(mScoreAnim, score);
    mScore = score;
  }
  // Cleared before SetColor, which may set it again, so the flag tells only of this call's change.
  mNeedsSort = false;
  if (c != mColor && c != kVocalHUDColorNone) SetColor(c);
  // A score above 0.1 fades towards 0, any other towards 1. This runs on each call, changed score
  // or not, because SetColorFade needs about ten calls to cross the full range.
  SetColorFade(score > 0.1f ? 0 : 1);
  if (harmony != mHarmonyFx) {
    ArrowPose(mHarmonyAnim, harmony);
    mHarmonyFx = harmony;
  }
}

void PitchArrow::SetColor(VocalHUDColor c) {
  if (c == kVocalHUDColorNone || c == mColor || !mColorAnim || !mColorFadeAnim) return;
  mColorAnim->SetFrame(float(c), 1);
  mColor = c;
  // The effects group's order is the colour's number, so orange sorts at 2. White leaves the order
  // as it was. A changed order raises mNeedsSort, which callers read through NeedSort.
  if (c != kVocalHUDColorWhite && mArrowFxGroup && mArrowFxGroup->GetOrder() != float(c)) {
    mArrowFxGroup->SetOrder(float(c));
    mNeedsSort = true;
  }
}

void PitchArrow::SetColorFade(float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  if (f == mColorFade || !mColorAnim || !mColorFadeAnim) return;
  // Limits the step around the present fade: from 0.3 a target of 1 gives 0.4, while a target of
  // 0.35 is reached at once.
  mColorFade = std::clamp(f, mColorFade - 0.1f, mColorFade + 0.1f);
  mColorFadeAnim->SetFrame(mColorFade, 1);
}

void PitchArrow::SetVolume(float v) {
  // The larger of the capped input and the present volume less 0.05: from 1 an input of 0 gives
  // 0.95, and from 0.2 an input of 0.5 gives 0.5.
  float next = std::max(std::min(v, 1.0f), mVolume - 0.05f);
  if (next == mVolume) return;
  // Without the animation the value is not taken: the scene has nothing to show it with.
  if (!mVolumeAnim) return;
  mVolumeAnim->SetFrame(next, 1);
  mVolume = next;
}

void PitchArrow::SetSplit(bool split) {
  if (!mSplitAnim) return;
  // The split has no field of its own; the animation's frame is the state, and Reset returns it to
  // 0.
  float cur = mSplitAnim->GetFrame();
  float next = std::clamp(cur + (split ? 0.05f : -0.05f), 0.0f, 1.0f);
  if (next != cur) mSplitAnim->SetFrame(next, 1);
}

void PitchArrow::SetGhostFade(float f) { ArrowPose(mGhostFadeAnim, 10 * f); }

void PitchArrow::Reset(RndGroup* fxGroup) {
  // Fired directly, since SetFlag would skip a flag that has not changed.
  ArrowFire(mPitched ? mPitchedTrig : mUnpitchedTrig);
  ArrowFire(mDeploying ? mDeployStartTrig : mDeployEndTrig);
  ArrowFire(mSpotlight ? mSpotlightStartTrig : mSpotlightEndTrig);
  ArrowPose(mTiltAnim, 1 + mTilt / 90);
  ArrowPose(mScoreAnim, mScore);
  ArrowPose(mHarmonyAnim, mHarmonyFx);
  if (mColor != kVocalHUDColorNone) {
    // The fade stands at 0 while the colour is posed and the key set; the stored fade is applied
    // only afterwards, so these steps must stay in this order.
    ArrowPose(mColorFadeAnim, 0);
    ArrowPose(mColorAnim, float(mColor));
    if (mColorFadeAnim) mColorFadeAnim->SetKey(0);
  }
  ArrowPose(mColorFadeAnim, mColorFade);
  ArrowPose(mVolumeAnim, mVolume);
  // The effects group leaves "tilt.grp" before joining the given group, so it is not left in both.
  // It stays put when the owning directory holds an object named "vesk".
  if (fxGroup && mArrowFxGroup && !(Dir() && Dir()->FindObject("vesk", false))) {
    if (RndGroup* tilt = Find<RndGroup>("tilt.grp", false)) tilt->RemoveObject(mArrowFxGroup);
    fxGroup->AddObject(mArrowFxGroup);
  }
  ArrowPose(mSplitAnim, 0);
  if (mGhostGroup) {
    // The ghost takes the arrow's own parent and local transform, so it is placed as the arrow is
    // without hanging from it.
    mGhostGroup->SetTransParent(TransParent(), false);
    mGhostGroup->SetLocalXfm(LocalXfm());
  }
}

// Writes the fields directly because the setters would limit the steps or skip unchanged values;
// Reset then shows everything at once. The colour is kept, and the null group leaves the effects
// where they are.
void PitchArrow::Clear() {
  mPitched = true;
  mSpotlight = false;
  mDeploying = false;
  mScore = 0;
  mHarmonyFx = 0;
  mTilt = 0;
  mVolume = 0;
  mColorFade = 1;
  Reset(nullptr);
}

void PitchArrow::ClearParticles() {
  for (ObjDirItr<RndParticleSys> p(this, true); p; ++p) p->FreeAllParticles();
}

// ---- Messages and properties -------------------------------------------------------------------

BEGIN_HANDLERS(PitchArrow)
  HANDLE_ACTION(reset, Reset(nullptr))
  HANDLE_ACTION(toggle_pitched, SetPitched(!mPitched))
  HANDLE_ACTION(toggle_spotlight, SetSpotlight(!mSpotlight))
  HANDLE_ACTION(toggle_deploying, SetDeploying(!mDeploying))
  HANDLE_ACTION(sync_score, ArrowPose(mScoreAnim, mScore))
  HANDLE_ACTION(sync_harm_score, ArrowPose(mHarmonyAnim, mHarmonyFx))
  HANDLE_ACTION(sync_tilt, ArrowPose(mTiltAnim, 1 + mTilt / 90))
  HANDLE_ACTION(sync_color, {
    SetColor(GetVocalHUDColor(mTestColor));
    ArrowPose(mColorFadeAnim, mColorFade);
  })
  HANDLE_ACTION(sync_color_fade, ArrowPose(mColorFadeAnim, mColorFade))
  HANDLE_ACTION(sync_volume, ArrowPose(mVolumeAnim, mVolume))
  HANDLE_ACTION(setup_fx, {
    RndGroup* to = _msg->Size() > 2 ? dynamic_cast<RndGroup*>(_msg->GetObj(2)) : nullptr;
    if (to && mArrowFxGroup) {
      // The same move as in Reset, but without the test for "vesk". A message with no group as its
      // argument does nothing.
      if (RndGroup* tilt = Find<RndGroup>("tilt.grp", false)) tilt->RemoveObject(mArrowFxGroup);
      to->AddObject(mArrowFxGroup);
    }
  })
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(PitchArrow)
  SYNC_PROP(pitched, mPitched)
  SYNC_PROP(spotlight, mSpotlight)
  SYNC_PROP(deploying, mDeploying)
  SYNC_PROP(score, mScore)
  SYNC_PROP(harmony_fx, mHarmonyFx)
  SYNC_PROP(volume, mVolume)
  SYNC_PROP(tilt, mTilt)
  SYNC_PROP(test_color, mTestColor)
  SYNC_PROP(color_fade, mColorFade)
  SYNC_PROP(spin_speed, mSpinSpeed)
  SYNC_PROP(spin_anim, mSpinAnim)
  SYNC_PROP(spin_rest_frame, mSpinRestFrame)
  SYNC_PROP(spin_begin_frame, mSpinBeginFrame)
  SYNC_PROP(spin_end_frame, mSpinEndFrame)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
