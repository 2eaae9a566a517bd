// Singer: the microphone, its effect chain and the frame step that gives the singer's pitch and
// level: from the microphone, or made up for an autoplaying or remote singer; then vibrato.
#include "gameplay/Singer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/FxSend.h"
#include "audio/Mic.h"
#include "audio/Synth.h"
#include "audio/vocal/VibratoDetector.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "gameplay/SaytrMic.h"
#include "gameplay/VocalConfig.h"
#include "gameplay/VocalPlayer.h"
#include "script/Msg.h"
#include "util/FilePath.h"

namespace {
// The autoplay wobble: a period of one second, singers a quarter period apart; the constants
// are single precision.
constexpr float kWobbleTwoPi = 6.2831f;
constexpr float kWobblePi = 3.1415f;
// Keep and take add up to 1, so a steady level settles at itself. The weights apply once per
// FrameStep: from 0, a level of 1 gives 0.1, 0.19, then 0.271.
constexpr float kLevelKeep = 0.9f;
constexpr float kLevelTake = 0.1f;
// An average this far from the frame's pitch is no steady voice.
constexpr float kGhostPitchJump = 2.0f;
// A pitch this far from the average has jumped by octaves.
constexpr float kOctaveJump = 10.0f;

// Head to head each player has a microphone of its own.
bool InHeadToHead() {
  static const Symbol kH2H("h2h");
  return TheGameMode && TheGameMode->InMode(kH2H);
}

// Fires a trigger of the effects directory through its "trigger" message, when it is there.
void FireTrigger(ObjectDir* dir, const char* name) {
  if (!dir) return;
  if (Cvn::Object* trigger = dir->FindObject(name, false)) {
    static const Symbol kTrigger("trigger");
    trigger->Handle(Message(kTrigger), false);
  }
}
}  // namespace

Singer::Singer(VocalPlayer* owner, int singerIndex) : mOwner(owner), mSingerIndex(singerIndex) {
  VocalConfig cfg;
  mMicVolumeClamp = cfg.Float("mic_volume_clamp");
  // Needs mMicVolumeClamp already read, because RefreshMic passes it to the new analysis. The
  // effects directory is requested only further down, so PostLoad sets the send again.
  RefreshMic();
  mLoudThreshold = cfg.Float("scream_energy_threshold");
  mVibratoDetector = new VibratoDetector(0, 100);
  mMicFxDir.LoadFile("sfx/mic_fx.vesk", false, true, kLoadFront);
}

// The microphone belongs to TheSynth and outlives the singer, so it must let go of the send, which
// lives in the singer's own effects directory.
Singer::~Singer() {
  if (Mic* mic = GetMic()) {
    mic->StopPlayback();
    mic->SetFxSend(nullptr);
  }
  mControllerRunning = false;
  delete mVibratoDetector;
  delete mAnalysis;
}

// Looked up by id at each use instead of keeping a pointer. Callers must handle null, which means
// no synth, no id, or whatever the synth answers for the id.
Mic* Singer::GetMic() const { return TheSynth && mMicID != -1 ? TheSynth->GetMic(mMicID) : nullptr; }

MicClientID Singer::GetMicClientID() const {
  if (mMicID != -1 && TheSynth && TheSynth->GetMicClientMapper()) {
    return TheSynth->GetMicClientMapper()->GetClientIDForMicID(mMicID);
  }
  return IsAutoplay() ? MicClientID(mSingerIndex) : sNullMicClientID;
}

void Singer::DropAnalysis() {
  if (!mAnalysis) return;
  if (Mic* mic = GetMic()) {
    mic->StopPlayback();
    mic->SetFxSend(nullptr);
  }
  delete mAnalysis;
  mAnalysis = nullptr;
}

void Singer::SetMicSend() {
  Mic* mic = GetMic();
  if (!mic) return;
  FxSend* send = mMicFxDir ? mMicFxDir->Find<FxSend>("mic.send", false) : nullptr;
  if (send) mic->SetFxSend(send);
}

// Safe to repeat: an unchanged id leaves the running analysis alone. With a new id the old
// microphone is released, and the new one gets its level scale, its send and the playback state
// the controller is in.
void Singer::RefreshMic() {
  // Only this console's members of the session have microphones; a player without a band user
  // counts as one.
  if (mOwner->IsNet()) return;
  if (const BandUser* user = mOwner->GetUser()) {
    if (!TheNetSession || !TheNetSession->HasUser(user) || !user->IsLocal()) return;
  }
  MicClientMapper* mapper = TheSynth ? TheSynth->GetMicClientMapper() : nullptr;
  if (!mapper) return;
  int id;
  if (InHeadToHead()) {
    id = mapper->GetMicIDForPlayerID(TheNetSession && TheNetSession->IsLocal() ? mOwner->GetSlot() : 0);
  } else {
    id = mapper->GetMicIDForClientID(MicClientID(mSingerIndex));
  }
  if (id == mMicID) return;
  // Must come before mMicID changes, since DropAnalysis reaches the old microphone through that
  // id.
  DropAnalysis();
  mMicID = id;
  // Without a microphone mAnalysis stays null, and Poll then feeds FrameStep zeros.
  if (id == -1) return;
  mAnalysis = new SaytrMic(id);
  // Every microphone the singer takes, not only one there from the start, is scaled alike.
  mAnalysis->SetLevelScale(mMicVolumeClamp);
  if (Mic* mic = GetMic()) {
    SetMicSend();
    if (mControllerRunning) {
      mic->StartPlayback();
    } else {
      mic->StopPlayback();
    }
  }
}

void Singer::PostLoad() {
  mMicFxDir.Settle();
  SetMicSend();
  // Both flags are set first so that the call below differs from them and does not return early.
  // It then really closes the sends and fires the stop trigger.
  mSpecialFxOn = mDeployFxOn = true;
  SetMicSpecialFx(false, false);
  mNumParts = std::min(mOwner->NumParts(), kMaxParts);
  for (int i = 0; i < kMaxParts; i++) {
    mScoreHistories[size_t(i)] = VocalScoreHistory(i, mSingerIndex);
    mScoreCaches[size_t(i)] = VocalScoreCache();
    mResults[size_t(i)] = SingerResultsData();
  }
  mNumAmbiguities = 0;
}

// The flags change even when no directory is there, so repeating the same values later does
// nothing. Any send with "special" somewhere in its name is switched.
void Singer::SetMicSpecialFx(bool special, bool deploy) {
  FxParamAutoLock lock;
  if (mSpecialFxOn == special && mDeployFxOn == deploy) return;
  mSpecialFxOn = special;
  mDeployFxOn = deploy;
  ObjectDir* dir = mMicFxDir;
  if (!dir) return;
  for (ObjDirItr<FxSend> send(dir, true); send; ++send) {
    if (std::strstr(send->Name(), "special")) send->SetInputGain(special ? 0.0f : -96.0f);
  }
  FireTrigger(dir, deploy ? "deploy_start.trig" : "deploy_stop.trig");
}

// ---- Game flow ------------------------------------------------------------------------------

void Singer::StartIntro() {
  if (Mic* mic = GetMic()) mic->StartPlayback();
  mControllerRunning = true;
}

void Singer::EnableController() {
  if (Mic* mic = GetMic()) mic->StartPlayback();
  mControllerRunning = true;
}

// mControllerRunning is remembered apart from the microphone, so that one taken later by
// RefreshMic starts or stays silent to match.
void Singer::DisableController() {
  if (Mic* mic = GetMic()) mic->StopPlayback();
  mControllerRunning = false;
}

void Singer::StartController() {
  if (Mic* mic = GetMic()) mic->Start();
  mControllerRunning = true;
}

void Singer::StopController() {
  if (Mic* mic = GetMic()) mic->Stop();
  mControllerRunning = false;
}

void Singer::Restart() {
  SetMicSpecialFx(false, false);
  mAssignedPart = -1;
  ClearFreestyleDeployment();
  ClearScoreHistories();
  if (mAnalysis) {
    mAnalysis->Reset();
    mAnalysis->StartDetection();
  }
  mSmoothedLevel = 0.0f;
  mResults.fill(SingerResultsData());
  mNumAmbiguities = 0;
}

// Unlike Restart, a jump keeps mResults, the analysis and the effects, so phrases already counted
// stay in the part percentages.
void Singer::Jump(float, bool) {
  mAssignedPart = -1;
  ClearFreestyleDeployment();
  ClearScoreHistories();
  mNumAmbiguities = 0;
}

// ---- The frame ------------------------------------------------------------------------------

void Singer::Poll(float ms, const SongPos&, float, float, int slice, int slices) {
  Mic* mic = mAnalysis ? GetMic() : nullptr;
  if (mic && mic->IsRunning()) {
    mAnalysis->Update(slice, slices);
    FrameStep(ms, mAnalysis->GetPitch(), mAnalysis->GetLevel());
  } else {
    // The step runs without input too, because autoplaying and remote singers get their pitch and
    // level inside it.
    FrameStep(ms, 0.0f, 0.0f);
  }
  // Last frame's assignment and caches are wiped here, so scoring and SetAssignedPart have to
  // follow Poll in each frame. A singer given no part stays at -1.
  mAssignedPart = -1;
  mCandidateTarget = 0.0f;
  mScoreCaches.fill(VocalScoreCache());
}

void Singer::FrameStep(float ms, float p, float l) {
  const bool local = !mOwner->IsNet();
  // Zero means no pitch and must stay zero. With a tuning of 0.5, 60.5 becomes 60, but silence
  // does not become -0.5.
  if (p != 0.0f) p -= mSongTuning;
  // Taken before the level is made up below, so the smoothed level follows the input even while
  // the singer autoplays.
  mSmoothedLevel = kLevelKeep * mSmoothedLevel + kLevelTake * l;

  if ((!local || IsAutoplay()) && !mOwner->AtLastPhrase()) {
    int part = -1;
    // A remote singer follows part 0. A local one follows its autoplay part only if the owner has
    // that part and the phrase is not ignored.
    if (!local) {
      part = 0;
    } else if (mAutoplayPart >= 0 && mAutoplayPart < mOwner->NumParts() && !mOwner->IgnorePhrase()) {
      part = mAutoplayPart;
    }
    const VocalPart* followed = mOwner->GetPart(part);
    const float target = followed && followed->NoteList() ? followed->NoteList()->PitchAt(ms) : 0.0f;
    if (target != 0.0f) {
      if (IsAutoplay() || mSingingOverride) {
        l = 1.0f;
        // With a variation of 1, singer 0 at 250 ms has a sine of about 1 and sings about one
        // semitone above target, detune and offset. Singer 1 is at that point at 0 ms.
        p = target + mDetune +
            mAutoplayVariation * std::sin(kWobbleTwoPi * ms / 1000.0f + 0.5f * kWobblePi * float(mSingerIndex)) +
            mAutoplayOffset;
      } else {
        p = l = 0.0f;
      }
    } else {
      // Between notes there is no pitch to follow, and only the singing override keeps the level
      // up; autoplay alone is silent.
      p = 0.0f;
      l = mSingingOverride ? 1.0f : 0.0f;
    }
  }
  // Comes after both sources of pitch and level, so a nonzero enabled state silences real and
  // made-up input alike, before vibrato and tambourine see it.
  if (mOwner->GetEnabledState() != 0) p = l = 0.0f;

  // In the last phrase a local singer's pitch and level are still stored, but no vibrato is
  // analysed and no tambourine polled.
  if (local && mOwner->AtLastPhrase()) {
    mFramePitch = p;
    mFrameLevel = l;
    mFrameTarget = mFrameScore = 0.0f;
    return;
  }

  int n = mVibratoDetector->Analyze(p);
  if (n != 0) {
    n = std::clamp(n, 0, kPossibleRing);
    // Adds up the n newest entries that SetAssignedPart wrote, walking back from mRingIndex. With
    // index 1 and n of 3 these are slots 1, 0 and 99; adding the ring size keeps the index from
    // going negative.
    for (int i = 0, at = mRingIndex; i < n; i++, at = (at + kPossibleRing - 1) % kPossibleRing) {
      mVibratoReservoir += mPossiblePoints[size_t(at)];
    }
  }
  // At most kMaxVibratoPayout leaves the reservoir per frame and the rest waits: 50 is paid as 20,
  // 20 and 10. SetAssignedPart adds the payout to the part's frame points.
  mVibratoPayout = std::min(mVibratoReservoir, kMaxVibratoPayout);
  mVibratoReservoir -= mVibratoPayout;

  mFramePitch = p;
  mFrameLevel = l;
  // Counts as USB also when there is no analysis to ask.
  const bool usbMic = !(mAnalysis && !mAnalysis->IsUSB());
  mOwner->PollTambourine(ms, l, usbMic);
}

// Measures how long the level has stayed at or above the threshold. The first loud call only
// stamps the time: calls at 1000, 1016 and 1032 ms return 0, 16 and 32. One quiet call starts
// over.
float Singer::AddToFreestyleDeployment(float ms) {
  if (mFrameLevel < mLoudThreshold) {
    mFreestyleMs = mFreestyleDurationMs = 0.0f;
  } else {
    if (mFreestyleMs > 0.0f && ms > mFreestyleMs) mFreestyleDurationMs += ms - mFreestyleMs;
    mFreestyleMs = ms;
  }
  return mFreestyleDurationMs;
}

void Singer::UpdateGhostPitch(float) {
  // Silence clears the history as well, since a pitch of 0 is far from a voiced average.
  if (SuddenOctaveShift(mFramePitch) != 0 || std::fabs(mFramePitch - mHistoryAverage) > kGhostPitchJump) {
    ClearPitchHistory();
  }
}

// Counts the octave steps that bring the pitch within kOctaveJump of the average. With an average
// of 60, 73 steps to 61 and gives 1, while 47 steps to 59 and gives -1. A step of 12 cannot leap
// over the window, which is 20 wide.
int Singer::SuddenOctaveShift(float pitch) const {
  if (mHistoryCount == 0 || !(pitch > 0.0f)) return 0;
  const int direction = pitch > mHistoryAverage ? 1 : -1;
  int octaves = 0;
  while (std::fabs(pitch - mHistoryAverage) > kOctaveJump) {
    float next = pitch - float(12 * direction);
    if (next == pitch) break;  // a pitch too large for the step to move
    pitch = next;
    octaves += direction;
  }
  return octaves;
}

void Singer::UpdatePitchHistory() {
  if (mHistoryIndex < 0 || mHistoryIndex >= kPitchHistory) ClearPitchHistory();
  const float fresh = mFramePitch, old = mPitchHistory[size_t(mHistoryIndex)];
  // Exactly one of the new pitch and the one it replaces is voiced, so the count changes. A third
  // pitch of 63 joining an average of 60 over two moves it to 61.
  if ((fresh > 0.0f) != (old > 0.0f)) {
    if (fresh > 0.0f) {
      mHistoryCount++;
      mHistoryAverage += (fresh - mHistoryAverage) / float(mHistoryCount);
    }
    if (old > 0.0f) {
      mHistoryCount--;
      if (mHistoryCount == 0) ClearPitchHistory();
    }
    if (mHistoryCount < 0 || mHistoryCount > kPitchHistory) ClearPitchHistory();
  } else if (fresh > 0.0f) {
    if (mHistoryCount > 0) {
      // One voiced pitch replaces another and the count stays: with five pitches averaging 60, 65
      // in place of 60 gives 61.
      mHistoryAverage += (fresh - old) / float(mHistoryCount);
    } else {
      ClearPitchHistory();
    }
  }
  mPitchHistory[size_t(mHistoryIndex)] = fresh;
  mHistoryIndex = (mHistoryIndex + 1) % kPitchHistory;
}

void Singer::ClearPitchHistory() {
  mHistoryAverage = 0.0f;
  mHistoryIndex = 0;
  mHistoryCount = 0;
  mPitchHistory.fill(0.0f);
}
