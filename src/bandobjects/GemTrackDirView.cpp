// GemTrackDir: the view of the highway (pitch, fade, camera, place in the row of tracks) and the
// gameplay feedback (effect selector, streak meter fill, bass super streak, spotlight, kick
// coaching, drum fills, mashes and the coda).
#include <cfloat>
#include <cmath>

#include "bandobjects/BandLabel.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/StreakMeter.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/PropAnim.h"
#include "script/MessageTask.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "util/MakeString.h"

namespace {
// The engine's degrees-to-radians factor for track angles.
constexpr float kGemViewDegToRad = 0.0174533f;
// Kick gems passed unplayed before the kick help shows, and how soon the next kick must come.
constexpr int kGemViewKickPasses = 8;
constexpr float kGemViewKickSoonMs = 5000;
}  // namespace

// Dividing in float keeps the halves: for two tracks the results are -0.5 and 0.5, and a single
// track gives 0.
float GemTrackDir::LaneCentring() const { return float(mGemTrackIndex) - float(mNumTracks - 1) / 2.0f; }

// Pitch (index 0) and side angle (index 2) share one matrix, so the present angles are read back
// and only angle i is replaced. Building the matrix from the new angle alone would wipe out the
// other.
void GemTrackDir::SetRotaterAngle(int i, float radians) {
  if (!mRotater) return;
  Vector3 euler;
  MakeEuler(mRotater->LocalXfm().m, euler);
  (&euler.x)[i] = radians;
  Transform& xfm = mRotater->DirtyLocalXfm();
  MakeRotMatrix(euler, xfm.m, true);
  mRotater->SetDirty();
}

void GemTrackDir::SetPitch(float pitch) {
  // The same pitch again does nothing, so a new streak meter offset or tilt takes effect here only
  // when the pitch differs from the stored one.
  if (pitch == mTrackPitch) return;
  mTrackPitch = pitch;
  SetRotaterAngle(0, pitch * kGemViewDegToRad);
  if (StreakMeter* meter = GetStreakMeter()) meter->SetPitch(90 + pitch + mStreakMeterTilt);
  RndGroup* streak = Find<RndGroup>("streak.grp", false);
  if (!streak) return;
  const float s = std::sin((30 + pitch) * kGemViewDegToRad);
  // The sine is 0 at a pitch of -30 degrees, where the division below would have no result. The
  // negated comparison also catches a sine that is not a number.
  if (!(std::fabs(s) > 1e-6f)) {
    TheDebug.Notify(kNoticeTrack, "%s: a track pitch of %g degrees leaves the streak meter no height; it keeps %g",
                    Cvn::PathName(this), pitch, streak->LocalXfm().v.y);
    return;
  }
  // At pitch 0 the sine of 30 degrees is 0.5, so y becomes twice the offset.
  streak->DirtyLocalXfm().v.y = mStreakMeterOffset / s;
  streak->SetDirty();
}

// The fade's end also becomes the camera's far plane: start 100 and length 20 put both at 120. The
// far plane is set even when there is no track environment.
void GemTrackDir::SetFade(float start, float length) {
  const float end = start + length;
  if (mTrackEnv) {
    RndPropAnim* fade = Find<RndPropAnim>("intro_fade.anim", false);
    // The animation goes to frame 10 before the properties are written, and the key is set there
    // afterwards. Moving it after the writes could put the old fade values back.
    if (fade) fade->SetFrame(10, 1);
    static const Symbol kFadeStart("fade_start"), kFadeEnd("fade_end");
    mTrackEnv->SetProperty(kFadeStart, DataNode(start));
    mTrackEnv->SetProperty(kFadeEnd, DataNode(end));
    if (fade) fade->SetKey(10);
  }
  if (RndCam* cam = Cam()) cam->SetFrustum(cam->NearPlane(), end, cam->YFov());
}

void GemTrackDir::SetFOV(float degrees) {
  if (RndCam* cam = Cam()) cam->SetFrustum(cam->NearPlane(), cam->FarPlane(), degrees * kGemViewDegToRad);
}

void GemTrackDir::SetCamPos(float x, float y, float z) {
  if (RndCam* cam = Cam()) cam->SetLocalPos(Vector3(x, y, z));
}

void GemTrackDir::SetScreenRectX(float x) {
  if (!mGameCam) return;
  Cvn::Rect r = mGameCam->ScreenRect();
  // Only the rectangle's x changes. With x at 0.1, two tracks get -0.05 and 0.05.
  r.x = x * LaneCentring();
  mGameCam->SetScreenRect(r);
  mGameCam->UpdateLocal();
}

void GemTrackDir::SetTrackOffset(float offset) {
  if (!mRotater) return;
  // The sign is turned round: with an offset of 10, the first of three tracks moves to x 10 and
  // the last to -10.
  mRotater->DirtyLocalXfm().v.x = -offset * LaneCentring();
  mRotater->SetDirty();
}

// The outer tracks turn opposite ways about z: 5 degrees on three tracks gives -5, 0 and 5.
void GemTrackDir::SetSideAngle(float degrees) { SetRotaterAngle(2, degrees * kGemViewDegToRad * LaneCentring()); }

RndCam* GemTrackDir::GetGameCam() { return Find<RndCam>("game.cam", false); }

// ---- Effects ------------------------------------------------------------------------------------

void GemTrackDir::OnUpdateFx(int effect) {
  if (!IntroPlayed()) return;
  // A hide still waiting from an earlier change would cut this display short, so it is cancelled
  // before a new one is started.
  CancelTask(mEffectHideTask);
  static const Symbol kDrum("drum");
  if (!mEffectSelector || Instrument() == kDrum) return;
  mEffectSelector->SetShowing(true);
  // Focus goes to the label whose number matches; an effect outside 0 to 4 leaves all five normal.
  for (int i = 0; i < 5; i++) {
    BandLabel* label = mEffectSelector->Find<BandLabel>(MakeString("guitar_fx_%1d.lbl", i), false);
    if (label) label->SetState(i == effect ? UIComponent::kFocused : UIComponent::kNormal);
  }
  static Message sHide("set_showing", 0);
  MessageTask* task = new MessageTask(mEffectSelector, sHide);
  mEffectHideTask = task;
  TheTaskMgr.Start(task, kTaskSeconds, 1.0f);
}

// With a step of 10, a streak of 23 fills 0.3 and a streak of 0 fills nothing. The maximum
// multiplier is tested first, so a bad step goes unreported there.
float GemTrackDir::StreakWipe(int streak, int multiplier, int notesPerStep) const {
  if (multiplier >= MaxMultiplier()) return 1;
  if (notesPerStep <= 0) {
    TheDebug.Notify(kNoticeTrack, "%s: a streak step of %d notes; the streak meter shows empty", Cvn::PathName(this),
                    notesPerStep);
    return 0;
  }
  // A streak of 20 with a step of 10 has remainder 0, which would show an empty meter just as the
  // step is completed; a streak of 0 must still show empty.
  if (streak != 0 && streak % notesPerStep == 0) return 1;
  return float(streak % notesPerStep) / float(notesPerStep);
}

void GemTrackDir::SetStreak(int streak, int multiplier, int notesPerStep, bool immediate) {
  BandTrack::SetStreak(streak, multiplier, notesPerStep, immediate);
  // The fill is set at once here, whereas RefreshStreakMeter sends it through a task 0.01 seconds
  // later.
  if (StreakMeter* meter = GetStreakMeter()) meter->SetWipe(StreakWipe(streak, multiplier, notesPerStep));
}

void GemTrackDir::RefreshStreakMeter(int streak, int multiplier, int notesPerStep) {
  BandTrack::RefreshStreakMeter(streak, multiplier, notesPerStep);
  StreakMeter* meter = GetStreakMeter();
  if (!meter) return;
  // One message per task: the tasks of two quick refreshes each keep their own fill.
  Message wipe("set_wipe", StreakWipe(streak, multiplier, notesPerStep));
  TheTaskMgr.Start(new MessageTask(meter, wipe), kTaskSeconds, 0.01f);
}

void GemTrackDir::SuperStreak(bool on, bool immediate) {
  static const Symbol kBass("bass");
  // Repeating the present state fires no trigger and sends no message, but the band track is still
  // called at the end.
  if (on != InSuperStreak() && Instrument() == kBass) {
    if (on) {
      if (mSuperStreakOnTrig) mSuperStreakOnTrig->Trigger();
    } else if (immediate && mSuperStreakOffNowTrig) {
      mSuperStreakOffNowTrig->Trigger();
    } else if (mSuperStreakOffTrig) {
      mSuperStreakOffTrig->Trigger();
    }
    if (RndDir* feedback = PlayerFeedback(); feedback && !PerformanceMode() && !immediate) {
      static Message sStart("start_super_streak"), sEnd("end_super_streak");
      feedback->Handle(on ? sStart : sEnd, true);
    }
  }
  BandTrack::SuperStreak(on, immediate);
}

void GemTrackDir::SpotlightPhraseSuccess() {
  if (mSpotlightSuccessTrig) mSpotlightSuccessTrig->Trigger();
  static Message sEnergy("energy_added");
  if (RndDir* spm = StarPowerMeter()) spm->Handle(sEnergy, true);
  BandTrack::SpotlightPhraseSuccess();
}

// ---- Kick coaching ------------------------------------------------------------------------------

void GemTrackDir::GemPass(int gem, int lanes) {
  static const Symbol kDrum("drum"), kKick("kick");
  TrackInterface* track = Parent();
  // Bit 0 of lanes is the kick, so passes of other lanes leave the counter alone.
  if (!(lanes & 1) || Instrument() != kDrum || !track) return;
  if (++mKickPassCounter < kGemViewKickPasses) return;
  const float next = track->NextKickNoteMs();
  // The eighth pass shows the help if the next kick is within 5000 ms. Otherwise the counter drops
  // to 7, so the very next pass asks again instead of waiting for eight more.
  if (mKickPassCounter == kGemViewKickPasses) {
    if (next <= kGemViewKickSoonMs) {
      PopupHelp(kKick, true);
    } else {
      mKickPassCounter = kGemViewKickPasses - 1;
    }
  } else if (next > kGemViewKickSoonMs) {
    // The help is already up when the counter is past 8. A long gap before the next kick takes it
    // down, and a counter of 7 lets the next pass bring it back.
    PopupHelp(kKick, false);
    mKickPassCounter = kGemViewKickPasses - 1;
  }
}

void GemTrackDir::KickSwing() {
  static const Symbol kKick("kick");
  // One swing, hit or not, ends the coaching: the help goes and eight more passes are needed.
  PopupHelp(kKick, false);
  mKickPassCounter = 0;
}

void GemTrackDir::KickHit() {
  if (mKickDrummerTrig) mKickDrummerTrig->Trigger();
}

void GemTrackDir::SeeKick() {
  static Message sKick("kick_note");
  if (RndDir* popup = PopupObject()) popup->Handle(sKick, true);
}

// ---- Fills, mashes and the coda -----------------------------------------------------------------

void GemTrackDir::FillNote(int lane, int velocity) {
  if (TrackInterface* track = Parent()) {
    static Message sVel("hit_fill_vel", 0);
    if (RndTransformable* smasher = track->GetSmasher(lane)) {
      // The message is shared by all calls, so the velocity must be written before each send.
      sVel.Arg(0) = DataNode(velocity);
      smasher->Handle(sVel, true);
    }
  }
  if (mSoloHitTrig) mSoloHitTrig->Trigger();
}

void GemTrackDir::Mash(int lane) {
  static const Symbol kDrum("drum");
  RndPropAnim* anim = nullptr;
  if (Instrument() == kDrum) {
    if (lane == 0) return;
    TrackInterface* track = Parent();
    // Left-handed drums are mirrored: lane 1 becomes 4 and lane 2 becomes 3. The range check comes
    // after this because mirroring can leave the range, as when 6 becomes -1.
    if (track && track->Lefty()) lane = 5 - lane;
    if (lane >= 0 && lane < kNumDrumMash) anim = mDrumMash[lane];
  } else if (lane >= 0 && lane < kNumGemMash) {
    anim = mGemMash[lane];
  }
  if (anim) anim->Animate(0, false, 0);
}

void GemTrackDir::FillHit(int step) {
  // Steps count from 1 and the triggers from 0; other steps are ignored.
  if (step < 1 || step > kNumFillHits) return;
  if (EventTrigger* t = mFillHits[step - 1]) t->Trigger();
}

void GemTrackDir::ResetDrumFill() {
  if (mDrumFillResetTrig) mDrumFillResetTrig->Trigger();
  if (!mSecondPassAnim) return;
  const float b = TheTaskMgr.Beat();
  // This is the time in beats to the next point 0.8 into a beat. At beat 12.3 it is 0.5; at 12.9
  // it is -0.1, and adding 1 gives 0.9, in the following beat.
  float d = 0.8f - (b - std::floor(b));
  if (d < 0) d += 1;
  static const Symbol kLoop("loop");
  mSecondPassAnim->Animate(0, true, d, mSecondPassAnim->GetRate(), 0, 1, 0, 1, kLoop);
}

void GemTrackDir::ResetCoda() {
  for (RndGroup* g : {mDrumMashHitGroup.Ptr(), mFillColorsGroup.Ptr()}) {
    // The groups jump straight to their last frame and are not played there.
    if (g) g->SetFrame(g->EndFrame(), 1);
  }
}

void GemTrackDir::CrashFill() {
  TrackInterface* track = Parent();
  if (!track) return;
  static Message sComplete("drum_fill_complete");
  // Only the smasher of lane 4 is told that the fill is complete.
  if (RndTransformable* smasher = track->GetSmasher(4)) smasher->Handle(sComplete, true);
}
