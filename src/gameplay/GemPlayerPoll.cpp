// GemPlayer: the frame (hit detection, the controller, solos, the sustain, fills, the track and
// the effects), the whammy that earns band energy on a unison sustain and its relay, the tilt
// that deploys band energy, the reverb, the guitar effects and practice's pitch shift.
#include <cmath>
#include <list>

#include "audio/FxSendTypes.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/GuitarFx.h"
#include "gameplay/ProfileMgr.h"
#include "math/TimeConversion.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "track/GemTrack.h"

namespace {
constexpr float kSilentDb = -96;

bool PollStarPowerOn() { return TheGameMode && TheGameMode->EnableStarPower(); }
bool WhammyOn() { return TheGameMode && TheGameMode->EnableWhammy(); }
}  // namespace

void GemPlayer::Poll(float ms, const SongPos& pos) {
  static const Symbol kForceGuitarFx("force_guitar_fx");
  if (HasLost()) return;
  // Re-read every frame, so that a calibration applies at once.
  const LocalUser* local = mUser ? mUser->GetLocalBandUser() : nullptr;
  SetSyncOffset(TheProfileMgr ? TheProfileMgr->GetSyncOffset(local ? local->GetPadNum() : -1) : 0);
  mTiltBlockedThisFrame = false;
  // A mode without a track (the jukebox) plays the song to nobody: nothing is judged.
  if (mBeatMatcher && (!TheGameMode || TheGameMode->HasTrack())) {
    // A fill this frame reaches opens before the frame's gems are judged, so that its first gems
    // are hidden from the stem as the rest are (a pass before the fill's fade marks their lane
    // failing, and it stays muted past the fill).
    if (IsDrums() && !mFilling && TheTempoMap) {
      const int tick = TruncateTick(MsToTick(ms));
      if (mBeatMatcher->InFill(tick, true)) SetFilling(true, tick);
    }
    mBeatMatcher->Poll(ms);
  }
  if (mWhammyActive && PollStarPowerOn() && TheScoring) {
    // The song position stored by the poll before; a jump back earns nothing.
    float ticks = std::max(pos.GetTotalTick() - mSongPos.GetTotalTick(), 0.0f);
    AddEnergy(ticks * TheScoring->GetStarPowerConfig().mWhammyRate / float(kTicksPerBeat));
  }
  if (mController && mController->IsDisabled() && (!TheGame || TheGame->AllowInput()) &&
      mEnabledState == kPlayerEnabled && !HasReachedEnd()) {
    mController->Disable(false);
  }
  CheckSolo(ms);
  Player::Poll(ms, pos);
  CheckHeldNote(ms);
  SetFilling(InFillNow(), CurrentTick());
  PollTrack();
  int tick = CurrentTick();
  float msPerBeat = TheTempoMap ? TheTempoMap->GetTempo(tick) : 0;
  float bpm = msPerBeat > 0 ? 60000 / msPerBeat : 0;
  if (mGuitarFx && !(TheGameMode && TheGameMode->GuitarFxDisabled())) {
    float beat = TheBeatMap ? TheBeatMap->Beat(tick) : 0;
    float phase = beat / 2 - std::floor(beat / 2);
    bool deploying = IsDeployingBandEnergy();
    bool solo = SoloActive();
    if (DataVariable(kForceGuitarFx)->Type() == kDataInt && DataVariable(kForceGuitarFx)->LiteralInt() > 0) {
      deploying = solo = true;
    }
    if (!WhammyOn()) {
      mGuitarFx->Poll(mGuitarFxIndex, deploying, solo, bpm, phase, mController ? mController->GetWhammyBar() : 0,
                      mHeldNote.IsActive(), mTilted);
    }
  }
  if (!mMissNoises && mFirstSeenMs != 0 && mLastInputMs + mMissNoiseTimeoutMs < ms &&
      mGemsPassedSinceInput > mMissNoiseGems) {
    SetAnnoyingMode(true);
  }
}

void GemPlayer::PollTrack() {
  if (!mGemTrack) return;
  PlayerState state;
  state.mCrowdWarning = IsInCrowdWarning();
  state.mWhammy = mLastWhammyValue;
  state.mStreak = GetCurrentStreak();
  mGemTrack->SetPlayerState(state);
}

// ---- Whammy --------------------------------------------------------------------------------------

void GemPlayer::FilteredWhammyBar(float value) {
  static const Symbol kWhammyStart("whammy_start"), kWhammyEnd("whammy_end");
  // A copy's whammy arrives relayed.
  if (IsNet() || !WhammyOn()) return;
  float now = PollMs();
  int gem = mHeldNote.GetGemIndex();
  if (mHeldNote.IsActive() && mWhammyEnergyEnabled && gem != -1 && TheSongDB) {
    const std::vector<int>& ids = TheSongDB->GetPhraseIDs(mTrack);
    int phrase = size_t(gem) < ids.size() ? ids[size_t(gem)] : -1;
    if (phrase != -1 && !(mCapturer && mCapturer->DidTrackFail(phrase, mTrack))) {
      // Two samples at one time have no rate.
      float dt = now - mLastWhammyMs;
      float rate = dt != 0 ? std::fabs((value - mLastWhammyValue) / dt) : 0.0f;
      bool moved = rate > mWhammySpeed;
      if (moved) mLastWhammyMoveMs = now;
      mWhammyActive = moved || now - mLastWhammyMoveMs < mWhammyTimeout;
      if (mWhammyActive) {
        Handle(Message(kWhammyStart), false);
      } else if (now - mLastHitMs >= kWhammyEndMs && now - mLastWhammyMoveMs >= kWhammyEndMs) {
        Handle(Message(kWhammyEnd), false);
      }
    }
  }
  SendWhammyBar(value);
  mLastWhammyValue = value;
  mLastWhammyMs = now;
}

void GemPlayer::SendWhammyBar(float value) {
  static const Symbol kSendWhammy("send_whammy");
  bool cross = (value == 0) != (mLastSentWhammy == 0);
  if (!cross && std::fabs(value - mLastSentWhammy) < kWhammySendStep) return;
  HandleType(Message(kSendWhammy, value));
  mLastSentWhammy = value;
}

void GemPlayer::OnRemoteWhammy(float value) {
  mLastWhammyValue = value;
  if (mBeatMatcher) mBeatMatcher->SetPitchBend(mTrack, value, true);
}

// ---- Tilt, reverb, effects ------------------------------------------------------------------------

void GemPlayer::MercurySwitch(bool on, float ms) {
  mTilted = on;
  if (!mTiltBlockedThisFrame && mTiltDeployEnabled && on && mBehavior.mTiltDeploysBandEnergy) {
    DeployBandEnergyIfPossible();
  }
}

void GemPlayer::SetReverb(bool on) {
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  if (audio) audio->SetFX(mTrack, kFXCore1, on);
}

void GemPlayer::LocalSetGuitarFx(int index) {
  int old = mGuitarFxIndex;
  if (index != -1) mGuitarFxIndex = index;
  if (mGuitarFxIndex != old && mGemTrack && !IsNet()) mGemTrack->UpdateEffects(mGuitarFxIndex);
}

FxSendPitchShift* GemPlayer::GetPitchShift() {
  if (!mPitchShift && TheSynth) mPitchShift = TheSynth->CreatePitchShift(1, 2);
  return mPitchShift;
}

void GemPlayer::SetPitchShiftRatio(float ratio) {
  if (FxSendPitchShift* shift = GetPitchShift()) shift->SetPitchShift(ratio);
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  Stream* stream = audio ? audio->GetStream() : nullptr;
  if (!stream) return;
  int channels = stream->GetNumChanParams();
  bool all = ratio == 1.0f || (TheFrontEndServices.practicePlayAllTracks && TheFrontEndServices.practicePlayAllTracks());
  std::list<int> own;
  if (!all) audio->FillChannelList(own, mTrack);
  for (int c = 0; c < channels; c++) {
    bool mine = all;
    for (int o : own) mine = mine || o == c;
    stream->SetVolume(c, mine ? 0.0f : kSilentDb);
  }
}
