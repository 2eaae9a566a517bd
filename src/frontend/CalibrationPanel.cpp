// CalibrationPanel: the metronome, the count-in, the presses and the sensor's beats, and the
// trimmed mean they give.
#include "frontend/CalibrationPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/Faders.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "frontend/ProfileMgr.h"
#include "frontend/shell/InputMgr.h"
#include "gameplay/BandUser.h"
#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/JoypadWii.h"
#include "platform/PlatformMgr.h"
#include "platform/User.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UILabel.h"

namespace {
// Measures how far a player's presses, or a sensor's readings, fall from a steady beat. The
// stream's clock is the time base for the animation, the count-in and the hits, each taken modulo
// the cycle time. OnInitializeContent must come first, as it creates the stream and fader;
// OnStartTest then arms the test, and UpdateAnimation starts it running. Each accepted hit adds
// one sample until there are enough, after which the test finishes and Poll returns it to idle.
// The result is read from the sorted samples with the outliers cut from both ends.
constexpr float kFrameMs = 16.6667f;
constexpr float kHwVideoDelayMs = 20, kHwAudioDelayMs = 24;
// Beats the test waits without an accepted hit before Poll gives up; TriggerCalibration moves the
// limit on with each hit.
constexpr int kButtonRepLimit = 10, kHardwareRepLimit = 40;
constexpr float kDebounceMs = 210;
constexpr int kCountInReps = 5;
constexpr int kFlashFrames = 9;
constexpr float kProgressFrames = 24;

// The connected controller type of the front end's user; none without one.
int GetControllerType() {
  BandUser* user = TheInputMgr ? TheInputMgr->GetUser() : nullptr;
  LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
  return local ? int(local->ConnectedControllerType()) : int(kControllerNone);
}

// A script variable holding a non-zero integer, else 0.
int IntVariable(const char* name) {
  DataNode* v = DataVariable(Symbol(name));
  return v && v->Type() == kDataInt ? v->LiteralInt() : 0;
}

// Settings that SetType copies from the type definition. Each also has a SYNC_PROP entry below,
// through which SetProperty reaches its member, so a new setting needs both.
const char* const kProperties[] = {"cycle_time_ms",  "hardware_mode", "audio_enable",       "audio_vol_db",
                                   "anim_cycle_frames", "anim_num_cycles", "video_enable", "anim_half_off",
                                   "anim_resting_frame", "num_hits",      "bottom_outliers",    "top_outliers",
                                   "max_slack"};
}  // namespace

CalibrationPanel::CalibrationPanel() {}

CalibrationPanel::~CalibrationPanel() { DeleteStream(); }

void CalibrationPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
  DataArray* def = TypeDef();
  if (!def) return;
  for (const char* key : kProperties) {
    // A key that is absent, or has no value after it, leaves the member as it was.
    if (DataArray* a = def->FindArray(Symbol(key), false); a && a->Size() > 1) SetProperty(Symbol(key), a->Node(1));
  }
}

template <class T>
T* CalibrationPanel::Find(const char* name) const {
  // DataDir is not const, hence the cast. Without a directory the result is null, and the callers
  // test for that, so a scene lacking an object just skips it.
  ObjectDir* dir = const_cast<CalibrationPanel*>(this)->DataDir();
  return dir ? dir->Find<T>(name, false) : nullptr;
}

void CalibrationPanel::Show(const char* name, bool showing) const {
  if (auto* d = Find<RndDrawable>(name)) d->SetShowing(showing);
}

void CalibrationPanel::SetLabelToken(const char* name, Symbol token) const {
  if (auto* l = Find<UILabel>(name)) l->SetTextToken(token);
}

RndAnimatable* CalibrationPanel::GetAnimation() const { return Find<RndAnimatable>("cal_visuals.grp"); }

void CalibrationPanel::DeleteStream() {
  // The stream goes before the fader because its fader list was given mFader. Nulling both lets
  // Exit and the destructor each call this.
  delete mStream;
  mStream = nullptr;
  delete mFader;
  mFader = nullptr;
}

// ---- Set-up --------------------------------------------------------------------------------------

void CalibrationPanel::OnInitializeContent() {
  // The history of the filter in UpdateProgress; left over, it would make the bar start from the
  // last test's value.
  std::fill(std::begin(mProgressIn), std::end(mProgressIn), 0.0f);
  std::fill(std::begin(mProgressOut), std::end(mProgressOut), 0.0f);
  for (const char* bar : {"prog_bar_tab.tnm", "bone_prog_bar.tnm"}) {
    if (auto* a = Find<RndAnimatable>(bar)) a->SetFrame(0, 1);
  }
  const int type = GetControllerType();
  char icon = 'A';
  Symbol video("cal_video_desc_pad"), audio("cal_audio_desc_pad");
  if (type == kControllerGuitar) {
    icon = 'G';
    video = Symbol("cal_video_desc_guitar");
    audio = Symbol("cal_audio_desc_guitar");
  } else if (type == kControllerDrum) {
    icon = '1';
    video = Symbol("cal_video_desc_drum");
    audio = Symbol("cal_audio_desc_drum");
  }
  for (const char* name : {"green1.lbl", "green02.lbl"}) {
    if (auto* l = Find<UILabel>(name)) l->SetIcon(icon);
  }
  // Hardware mode replaces the texts chosen by controller type above, so this must follow that
  // choice.
  if (mHardwareMode) {
    SetLabelToken("audio_title.lbl", Symbol("cal_hw_audio_title"));
    SetLabelToken("video_title.lbl", Symbol("cal_hw_video_title"));
    video = Symbol("cal_video_desc_quorvin");
    audio = Symbol("cal_audio_desc_quorvin");
    Show("cal_hardware_video_illustration.grp", mVideoEnable);
    Show("cal_hardware_audio_illustration.grp", !mVideoEnable);
  } else {
    SetLabelToken("audio_title.lbl", Symbol("cal_audio_title"));
    SetLabelToken("video_title.lbl", Symbol("cal_video_title"));
    Show("cal_hardware_video_illustration.grp", false);
    Show("cal_hardware_audio_illustration.grp", false);
  }
  SetLabelToken("cal_video_instructions.lbl", video);
  SetLabelToken("cal_audio_instructions.lbl", audio);
  mNotGuitar = type != kControllerGuitar;
  mTestState = kIdle;
  DeleteStream();
  if (TheSynth) {
    mStream = TheSynth->NewStream(mHardwareMode ? "sfx/streams/sync_beep" : "sfx/streams/sync_clap", 0, 2, false, false);
  }
  mFader = new Fader;
  if (mStream) {
    mStream->SetVolume(mAudioVolDb);
    // The stream starts silent: it already plays while the test is arming, and BeginRunning fades
    // it in.
    mFader->SetVal(kSilentDb);
    mStream->Faders().Add(mFader);
  }
  InitializeVisuals();
}

void CalibrationPanel::InitializeVisuals() {
  Show("cal_visuals.grp", mVideoEnable);
  Show("cal_audio.grp", mAudioEnable);
  Show("prog_bar.grp", false);
  if (mHardwareMode) {
    for (const char* name : {"cal_metronome.grp", "visuals_anim.grp", "audio_anim.grp", "cal_hardware.grp"}) {
      Show(name, false);
    }
    mFlashCounter = 0;
  } else {
    Show("cal_metronome.grp", true);
    for (const char* name : {"cal_hardware.grp", "visuals_anim.grp", "audio_anim.grp"}) Show(name, false);
    if (mVideoEnable) {
      Show("visuals_anim.grp", true);
      if (auto* a = Find<RndAnimatable>("visuals_anim.grp")) {
        a->StopAnimation();
        a->SetFrame(0, 1);
      }
      // All the hit pictures are hidden first, since an earlier visit with another controller may
      // have left a different one showing.
      for (const char* mesh : {"strum.mesh", "drum_hit.mesh", "button_press_ps3.mesh", "button_press_xbox.mesh"}) {
        Show(mesh, false);
      }
      const int type = GetControllerType();
      Show(type == kControllerGuitar ? "strum.mesh" : type == kControllerDrum ? "drum_hit.mesh" : "button_press_ps3.mesh",
           true);
    }
    if (mAudioEnable) {
      Show("audio_anim.grp", true);
      if (auto* a = Find<RndAnimatable>("audio_anim.grp")) {
        a->StopAnimation();
        a->SetFrame(0, 1);
      }
    }
  }
  if (RndAnimatable* anim = GetAnimation()) anim->SetFrame(mAnimRestingFrame, 1);
}

// ---- The test ------------------------------------------------------------------------------------

void CalibrationPanel::OnStartTest(LocalUser* user) {
  // Script variables override the configured counts; zero or unset keeps them. The single outlier
  // count applies to both ends.
  if (int hits = IntVariable("cal_num_hits")) mNumHits = hits;
  if (int outliers = IntVariable("cal_num_outliers")) mBottomOutliers = mTopOutliers = outliers;
  mSensorAverage = mSensorEnvelope = 0;
  mPadNum = user ? user->GetPadNum() : 0;
  PrepareHwCalibrationState();
  StartAudio();
  mLastHitTime = -1;
  mSamples.clear();
  mTestState = kArming;
  mRepLimit = mHardwareMode ? kHardwareRepLimit : kButtonRepLimit;
  mLastAnimFrame = 0;
  // UpdateLabel takes a phase below the last one as a new beat. With a 1000 ms cycle this starts
  // at 500, so a first phase of 20 already counts as one.
  mLastPhase = mCycleTimeMs / 2;
  if (mVideoEnable) {
    if (auto* a = Find<RndAnimatable>("visuals_anim.grp")) a->Animate(0, false, 0);
  }
  if (mAudioEnable) {
    if (auto* a = Find<RndAnimatable>("audio_anim.grp")) a->Animate(0, false, 0);
  }
}

void CalibrationPanel::PrepareHwCalibrationState() {
  if (!mHardwareMode) return;
  mSensorOn = true;
  // The pad number kept here is also the one TerminateHwCalibrationState uses to switch the sensor
  // mode back, when the panel exits.
  JoypadSetQuorvinMode(mPadNum, mVideoEnable ? 0 : 1);
}

void CalibrationPanel::TerminateHwCalibrationState() {
  if (!mSensorOn) return;
  JoypadSetQuorvinMode(mPadNum, 2);
  mSensorOn = false;
}

void CalibrationPanel::StartAudio() {
  if (!mStream) return;
  mStream->SetVolume(mAudioVolDb);
  // A stream used by an earlier test is taken back to its beginning, so the clock starts over.
  if (mStream->GetFilePos() > 0) mStream->Resync(0);
  if (mStream->IsReady()) {
    mStream->Play();
  } else {
    // UpdateStream plays it once it is ready.
    mPlayPending = true;
  }
}

void CalibrationPanel::StopAudio() {
  // Otherwise a stream that became ready late would still start after the stop.
  mPlayPending = false;
  if (mStream && mFader) mFader->DoFade(kSilentDb, 200);
}

float CalibrationPanel::GetAudioTimeMs() const {
  if (!mStream) return 0;
  float ms = mStream->GetTime();
  // The offset is added only when picture and sound run together; with one of them alone the raw
  // stream time is used.
  if (mVideoEnable && mAudioEnable) ms += TheFrontEndProfileMgr.GetSongToTaskMgrMsRaw();
  return ms;
}

int CalibrationPanel::GetTestRep() const {
  if (mCycleTimeMs <= 0) return 0;
  // Adding half a cycle before the division gives the nearest beat, not the last one. With a 1000
  // ms cycle and mStartRep 2, 4400 ms is rep 2 and 4600 ms is rep 3.
  return int((GetAudioTimeMs() + mCycleTimeMs / 2) / mCycleTimeMs) - mStartRep;
}

void CalibrationPanel::BeginRunning() {
  if (mAudioEnable && mFader) mFader->DoFade(0, mCycleTimeMs / 2);
  mTestState = kRunning;
  // GetTestRep subtracts mStartRep, so it is set to 1 first to give the nearest beat less one. If
  // the nearest beat is 3, mStartRep becomes 2 and the current rep reads 1.
  mStartRep = 1;
  mStartRep = GetTestRep();
}

void CalibrationPanel::EndTest() {
  SortSamples();
  mTestState = kFinishing;
  if (mFader) mFader->DoFade(kSilentDb, 1000);
  // Poll waits 1.1 cycles from this time before going idle, which leaves the animation time to
  // reach its resting frame.
  mEndTime = GetAudioTimeMs();
}

void CalibrationPanel::TriggerCalibration(int pad) {
  const float now = GetAudioTimeMs();
  const float half = mCycleTimeMs / 2;
  if (mCycleTimeMs <= 0) return;
  // The signed distance from the nearest beat. With a 1000 ms cycle, a hit at 2080 gives 580 - 500
  // = 80, late; one at 1950 gives 450 - 500 = -50, early. fmod keeps the sign of its dividend, so
  // a negative clock needs the correction that follows.
  float offset = std::fmod(now + half, mCycleTimeMs);
  if (offset < 0) offset += mCycleTimeMs;
  offset -= half;
  // A hit too soon after the last accepted one is dropped. It does not move mLastHitTime, so a
  // burst of bounces cannot stretch the window. -1 stands for no hit yet.
  if (mLastHitTime != -1 && now > mLastHitTime && now - mLastHitTime < kDebounceMs) return;
  mLastHitTime = now;
  float lag;
  if (mHardwareMode) {
    lag = mVideoEnable ? TheFrontEndProfileMgr.GetPlatformVideoLatency() : TheFrontEndProfileMgr.GetPlatformAudioLatency();
    // Fixed delays come off the sensor's offset: 36.6667 ms in all for video, 40.6667 for audio. A
    // reading 80 ms late thus counts as about 43.3 for video before the lag is taken off.
    offset -= kFrameMs;
    offset -= mVideoEnable ? kHwVideoDelayMs : kHwAudioDelayMs;
  } else {
    lag = mVideoEnable ? TheFrontEndProfileMgr.GetExcessVideoLagNeutral(pad, true)
                       : TheFrontEndProfileMgr.GetExcessAudioLagNeutral(pad, true);
    offset += mVideoEnable ? kAnimPerceptualOffset : kLoopPerceptualOffset;
  }
  // Counted from the current rep: a button hit at rep 7 lets the test run to rep 17 without
  // another.
  mRepLimit = GetTestRep() + (mHardwareMode ? kHardwareRepLimit : kButtonRepLimit);
  // The lag already known is subtracted, so the sample holds only what is left over.
  mSamples.push_back(offset - lag);
  if (int(mSamples.size()) >= mNumHits) EndTest();
}

// The mean of the kept samples, rounded half up; with no sample kept there is nothing to shift
// by: 0.
int CalibrationPanel::GetAverageTestTime() {
  SortSamples();
  const int count = int(mSamples.size());
  // hi is one past the last kept sample. Ten samples with two outliers at each end give 2 and 8,
  // so six are averaged.
  const int lo = std::max(mBottomOutliers, 0), hi = count - std::max(mTopOutliers, 0);
  if (hi <= lo) return 0;
  double sum = 0;
  for (int i = lo; i < hi; i++) sum += mSamples[size_t(i)];
  // floor, not a plain cast, keeps the rounding right below zero: -2.7 becomes floor(-2.2) = -3,
  // where a cast would give -2.
  return int(std::floor(sum / double(hi - lo) + 0.5));
}

// The spread of the kept samples, in ascending order; 0 with fewer than two kept.
float CalibrationPanel::GetSampleSpread() const {
  const int count = int(mSamples.size());
  // Here hi is the last kept index itself: ten samples with two dropped at each end give 2 and 7.
  // The samples must be sorted already; GetTestQuality sees to that.
  const int lo = std::max(mBottomOutliers, 0), hi = count - std::max(mTopOutliers, 0) - 1;
  if (hi <= lo) return 0;
  return mSamples[size_t(hi)] - mSamples[size_t(lo)];
}

bool CalibrationPanel::GetTestQuality() {
  SortSamples();
  const int count = int(mSamples.size());
  // A test that ended early may still pass: with ten hits wanted and two outliers at each end, six
  // samples are enough.
  if (count < mNumHits - mTopOutliers - mBottomOutliers) return false;
  // The spread needs one sample more than the outliers dropped.
  if (count <= std::max(mTopOutliers, 0) + std::max(mBottomOutliers, 0)) return false;
  return GetSampleSpread() < float(mMaxSlack);
}

// ---- Frames --------------------------------------------------------------------------------------

void CalibrationPanel::Enter() {
  if (TheRnd) TheRnd->SetGSTiming(true);
  UIPanel::Enter();
}

void CalibrationPanel::Exit() {
  if (mTestState != kIdle) {
    mTestState = kIdle;
    StopAudio();
  }
  // The stream is deleted at once, so any fade begun above is cut short.
  DeleteStream();
  if (TheRnd) TheRnd->SetGSTiming(false);
  TerminateHwCalibrationState();
  UIPanel::Exit();
}

void CalibrationPanel::Draw() { UIPanel::Draw(); }

void CalibrationPanel::Poll() {
  if (mTestState == kFinishing && GetAudioTimeMs() - mEndTime > 1.1f * mCycleTimeMs) {
    mTestState = kIdle;
    StopAudio();
  }
  // The animation goes first because it may begin the run and set mStartRep, which the labels
  // count from.
  UpdateAnimation();
  UpdateLabel();
  UpdateStream();
  // The stops from here on come after UpdateStream, so the stream itself is halted at the next
  // Poll. The samples gathered so far are kept.
  if (mTestState == kRunning && GetTestRep() >= mRepLimit) mTestState = kIdle;
  if (mHardwareMode) ScanHardwareModeInputs();
  if (BandUser* user = TheInputMgr ? TheInputMgr->GetUser() : nullptr) {
    if (LocalBandUser* local = user->GetLocalBandUser(); local && !local->IsJoypadConnected()) mTestState = kIdle;
  }
  if (ThePlatformMgr.GuideShowing()) mTestState = kIdle;
  UIPanel::Poll();
}

void CalibrationPanel::UpdateStream() {
  if (!mStream) return;
  if (mStream->IsPlaying() && mTestState == kIdle) {
    mStream->Stop();
  } else if (mStream->IsFinished() && mTestState == kRunning) {
    mStream->Stop();
    mTestState = kFinishing;
  } else if (mPlayPending && mStream->IsReady()) {
    mStream->Play();
    mPlayPending = false;
  }
}

void CalibrationPanel::UpdateAnimation() {
  if (mTestState == kIdle) {
    if (mHardwareMode) Show("cal_hardware.grp", false);
    return;
  }
  const float half = mCycleTimeMs / 2;
  if (mCycleTimeMs <= 0) return;
  // Shifted by half a cycle, so the beat falls in the middle of the phase range: with a 1000 ms
  // cycle, a clock at 3000 gives phase 500.
  float phase = std::fmod(GetAudioTimeMs() + half, mCycleTimeMs);
  if (phase < 0) phase += mCycleTimeMs;
  if (mHardwareMode) {
    // Hardware mode has no resting frame to wait for, so it runs from the first frame after
    // arming.
    if (mTestState == kArming) BeginRunning();
    if (phase <= half) {
      // The first half of the cycle reloads the counter, and the second half, which opens on the
      // beat, shows the flash until it runs out: nine polls, then dark until the next beat.
      mFlashCounter = kFlashFrames;
      Show("cal_hardware.grp", false);
    } else {
      Show("cal_hardware.grp", mFlashCounter > 0);
      mFlashCounter = std::max(mFlashCounter, 0) - 1;
    }
    return;
  }
  float frame = ReshapeTime(phase) * mAnimCycleFrames / mCycleTimeMs;
  // A two-cycle animation plays its second cycle on even reps. The rep changes just where the
  // phase wraps, so the frame does not jump in mid-cycle.
  if (mAnimNumCycles == 2 && GetTestRep() % 2 == 0) frame += mAnimCycleFrames;
  if (mAnimHalfOff) frame += mAnimCycleFrames / 2;
  const float span = mAnimCycleFrames * float(std::max(mAnimNumCycles, 1));
  if (span > 0) frame = std::fmod(frame, span);
  frame = HandlePreAndPostTestAnim(frame);
  if (RndAnimatable* anim = GetAnimation()) anim->SetFrame(frame, 1);
}

float CalibrationPanel::ReshapeTime(float t) const {
  const float x = t / mCycleTimeMs;
  // Blends even motion with a squared curve that agrees with it at both ends of the cycle. With a
  // 1000 ms cycle, t = 500 eases to 250; weight 0 returns 500, weight 0.5 returns 375 and weight 1
  // returns 250.
  const float eased = x * x * mCycleTimeMs;
  return t + mReshapeWeight * (eased - t);
}

float CalibrationPanel::HandlePreAndPostTestAnim(float frame) {
  const float p = mLastAnimFrame;
  // True when the frame passed c since the last call: from 14.2 to 15.4 it crosses 15. Frame 0 is
  // reached only by wrapping round, which shows as the previous frame being the larger.
  auto crosses = [&](float c) { return c == 0 ? p > frame : frame >= c && p <= c; };
  if (mTestState == kArming) {
    // The picture holds at rest while the true frame is still tracked, so the run begins without a
    // visible jump.
    if (!crosses(mAnimRestingFrame)) {
      mLastAnimFrame = frame;
      return mAnimRestingFrame;
    }
    BeginRunning();
    mLastAnimFrame = frame;
    return frame;
  }
  if (mTestState == kFinishing) {
    for (int i = 0; i < mAnimNumCycles; i++) {
      const float c = mAnimCycleFrames * float(i) + mAnimRestingFrame;
      // The animation runs on to the next resting frame of any cycle and stays there:
      // mLastAnimFrame then equals c, and the second test holds it even after the incoming frame
      // has wrapped.
      if (crosses(c) || p == c) {
        frame = c;
        break;
      }
    }
    mLastAnimFrame = frame;
    return frame;
  }
  mLastAnimFrame = frame;
  return frame;
}

void CalibrationPanel::UpdateLabel() {
  static const Symbol kGo("lag_go");
  auto* countIn = Find<UILabel>("cal_countdown.lbl");
  auto* reps = Find<UILabel>("cal_reps.lbl");
  if (mTestState == kRunning && mHardwareMode) {
    Show("prog_bar.grp", true);
    Show("cal_hardware_video_illustration.grp", false);
    Show("cal_hardware_audio_illustration.grp", false);
    if (countIn) countIn->SetTextToken(Symbol());
    if (reps) reps->SetTextToken(Symbol());
    UpdateProgress(false);
    Show("cal_video_labels.grp", false);
    Show("cal_hardware_darkness.grp", true);
  } else if (mTestState == kRunning) {
    Show("cal_hardware_darkness.grp", false);
    Show("cal_video_labels.grp", true);
    const float now = GetAudioTimeMs();
    float phase = std::fmod(now, mCycleTimeMs);
    if (phase < 0) phase += mCycleTimeMs;
    const int cycles = int(now / mCycleTimeMs);
    // Counts whole cycles, so the switch comes on the beat itself: with a 1000 ms cycle and
    // mStartRep 2, at 7000 ms.
    if (cycles - mStartRep >= kCountInReps) {
      Show("prog_bar.grp", true);
      if (reps) reps->SetInt(mNumHits - int(mSamples.size()), false);
      if (countIn) countIn->SetTextToken(Symbol());
      UpdateProgress(true);
    } else {
      Show("prog_bar.grp", false);
      // The phase fell, so a new beat has begun; the count changes only then. Reps 1, 2 and 3 show
      // 3, 2 and 1, and rep 4 shows the go text.
      if (phase < mLastPhase) {
        const int rep = GetTestRep();
        if (countIn) {
          if (rep == 4) {
            countIn->SetTextToken(kGo);
          } else {
            countIn->SetInt(4 - rep, false);
          }
        }
        if (reps) reps->SetTextToken(Symbol());
      }
      mLastPhase = phase;
    }
  } else {
    Show("cal_hardware_darkness.grp", false);
    Show("cal_video_labels.grp", true);
    if (countIn) countIn->SetTextToken(Symbol());
    if (reps) reps->SetTextToken(Symbol());
    Show("prog_bar.grp", false);
    if (mHardwareMode) {
      Show(mVideoEnable ? "cal_hardware_video_illustration.grp" : "cal_hardware_audio_illustration.grp", true);
    }
  }
}

void CalibrationPanel::UpdateProgress(bool smooth) {
  float value = float(mSamples.size());
  if (smooth) {
    float* x = mProgressIn;
    float* y = mProgressOut;
    // Shifted from the old end, so that no value is overwritten before it is copied.
    for (int k = 4; k > 0; k--) {
      x[k] = x[k - 1];
      y[k] = y[k - 1];
    }
    x[0] = value / 457453.4129f;
    // A recursive low-pass filter that advances one step per call. Its coefficients and the
    // divisor above balance to a gain of 1, so a steady count of 5 settles at 5 and the bar glides
    // there instead of jumping.
    y[0] = (x[0] + x[4]) + 4 * (x[1] + x[3]) + 6 * x[2] + 3.7554462943f * y[1] - 5.2929307473f * y[2] +
           3.3180408913f * y[3] - 0.7805914145f * y[4];
    value = y[0];
  }
  // Half the hits, 5 of 10, give frame 12 of 24.
  const float frame = mNumHits > 0 ? kProgressFrames * value / float(mNumHits) : 0;
  for (const char* bar : {"prog_bar_tab.tnm", "bone_prog_bar.tnm"}) {
    if (auto* a = Find<RndAnimatable>(bar)) a->SetFrame(frame, 1);
  }
}

void CalibrationPanel::ScanHardwareModeInputs() {
  if (mTestState != kRunning) return;
  const JoypadData* data = JoypadValidPad(mPadNum, "calibration") ? JoypadGetPadData(mPadNum) : nullptr;
  if (!data) return;
  const float s = -data->mSticks[0][0];
  const float d = s - mSensorAverage;
  mSensorAverage += 0.05f * d;
  // The envelope starts at 0 and stays at or below it: it follows dips under the average by a
  // tenth of the deviation and otherwise decays towards 0, adapting the threshold to the signal's
  // strength.
  if (d < mSensorEnvelope) {
    mSensorEnvelope += 0.1f * d;
  } else {
    mSensorEnvelope *= 0.985f;
  }
  if (mVideoEnable) {
    // Fires on a sharp fall, from at or above the average to below 35% of the envelope between two
    // polls. With the envelope at -0.4 the threshold is -0.14.
    if (d < 0.35f * mSensorEnvelope && mSensorPrev >= 0) TriggerCalibration(mPadNum);
    mSensorPrev = d;
  } else {
    const bool in = s > 0.49f && s < 0.71f;
    const bool wasIn = mSensorPrev > 0.49f && mSensorPrev < 0.71f;
    // Only entry into the band fires, so a level that stays inside counts once. mSensorPrev holds
    // the raw level here, but the deviation in video mode.
    if (in && !wasIn) TriggerCalibration(mPadNum);
    mSensorPrev = s;
  }
}

DataNode CalibrationPanel::OnButtonDown(DataArray* msg) {
  // Outside a test the press goes on to others; during one it is consumed, whether or not it
  // counts.
  if (mTestState == kIdle) return DataNode(kDataUnhandled, 0);
  ButtonDownMsg press(msg);
  if (press.GetAction() == kActionCancel) {
    mTestState = kIdle;
    // Emptied, so a cancelled test yields an average of 0.
    mSamples.clear();
    StopAudio();
    return DataNode(1);
  }
  if (mHardwareMode) return DataNode(1);
  // Rep 5 opens half a cycle before its beat, so an early press on the first counted beat is still
  // taken.
  if (mTestState == kRunning && GetTestRep() >= kCountInReps) {
    const JoypadButton b = press.GetButton();
    bool counts = b == kPadDUp || b == kPadDDown || press.GetAction() == kActionConfirm;
    // On a guitar this button does not count even when its action is confirm, which leaves the
    // strum directions to mark the beat.
    if (!mNotGuitar && b == kPadFaceBottom) counts = false;
    if (counts) TriggerCalibration(press.GetPadNum());
  }
  return DataNode(1);
}

// The void calls answer 0 through the comma expression. start_test without an argument passes a
// null user, and pad 0 is used.
BEGIN_HANDLERS(CalibrationPanel)
  HANDLE_EXPR(initialize_content, (OnInitializeContent(), 0))
  HANDLE_EXPR(start_test, (OnStartTest(_msg->Size() > 2 ? _msg->Obj<LocalUser>(2) : nullptr), 0))
  HANDLE_EXPR(is_processing_input, GetIsProcessingInput() ? 1 : 0)
  HANDLE_EXPR(get_test_result, GetAverageTestTime())
  HANDLE_EXPR(get_test_quality, GetTestQuality() ? 1 : 0)
  HANDLE(button_down, OnButtonDown)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(CalibrationPanel)
  SYNC_PROP(cycle_time_ms, mCycleTimeMs)
  SYNC_PROP(hardware_mode, mHardwareMode)
  SYNC_PROP(audio_enable, mAudioEnable)
  SYNC_PROP(audio_vol_db, mAudioVolDb)
  SYNC_PROP(anim_cycle_frames, mAnimCycleFrames)
  SYNC_PROP(anim_num_cycles, mAnimNumCycles)
  SYNC_PROP(video_enable, mVideoEnable)
  SYNC_PROP(anim_half_off, mAnimHalfOff)
  SYNC_PROP(anim_resting_frame, mAnimRestingFrame)
  SYNC_PROP(num_hits, mNumHits)
  SYNC_PROP(bottom_outliers, mBottomOutliers)
  SYNC_PROP(top_outliers, mTopOutliers)
  SYNC_PROP(max_slack, mMaxSlack)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
