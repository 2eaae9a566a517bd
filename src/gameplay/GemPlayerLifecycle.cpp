// GemPlayer: what the game and the band drive it through (load, start, pause, restart, jump,
// track changes, autoplay, enabling and disabling), the controller and its rebuilding, and the
// instrument's rules the rest of gameplay consults.
#include <algorithm>
#include <list>

#include "audio/FxSendTypes.h"
#include "audio/Stream.h"
#include "bandobjects/BandTrack.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/GuitarFx.h"
#include "math/TimeConversion.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "track/GemManager.h"
#include "track/GemTrack.h"
#include "track/TrackPanel.h"

namespace {
bool LifecycleStarPowerOn() { return TheGameMode && TheGameMode->EnableStarPower(); }
// Without a game mode every property reads as 0, so the features PostLoad asks about stay off.
int LifecycleModeProperty(const char* name) { return TheGameMode ? TheGameMode->IntProperty(Symbol(name)) : 0; }
}  // namespace

// The base class and the beat matcher switch together, so judging follows the new part; for a
// networked player the audio is also told which track is the remote one.
void GemPlayer::SetTrack(int track) {
  Player::SetTrack(track);
  if (mBeatMatcher) mBeatMatcher->SetTrack(track);
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  if (IsNet() && audio) audio->SetRemoteTrack(track);
}

// Gives each gem of the track its state byte; until then GemState answers 0 for any index. The
// solo counts are dropped because their gem indexes belong to the earlier list.
void GemPlayer::PostLoad() {
  mGemStates.resize(size_t(NumGems()), 0);
  mSolo = SoloCount();
  if (mBeatMatcher) {
    // -1 stands for no big ending, the same value CodaStartTick gives without a song database.
    mBeatMatcher->SetCodaStartTick(LifecycleModeProperty("enable_coda_drums") && TheSongDB ? TheSongDB->GetCodaStartTick() : -1);
  }
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  Stream* stream = audio ? audio->GetStream() : nullptr;
  if (mGuitarFx && !(TheGameMode && TheGameMode->GuitarFxDisabled())) {
    mGuitarFx->PostLoad();
    std::list<int> channels;
    // Only the channels of this player's track are sent through the guitar effect, so other parts
    // keep their sound.
    if (audio) audio->FillChannelList(channels, mTrack);
    for (int c : channels) {
      if (stream) stream->SetFXSend(c, mGuitarFx->GetFxSend());
    }
  }
  if (LifecycleModeProperty("is_practice") && stream) {
    // Practice covers every channel of the stream and comes after the guitar effect's loop, so for
    // a guitar stem this is the later of the two SetFXSend calls.
    for (int c = 0; c < stream->GetNumChanParams(); c++) stream->SetFXSend(c, GetPitchShift());
  }
}

bool GemPlayer::IsReady() const { return !mBeatMatcher || mBeatMatcher->IsReady(); }

// The track link comes first. Autoplay is then read back from the user, so the user's own setting
// reaches the beat matcher; without a user it is off.
void GemPlayer::Start() {
  HookupTrack();
  if (mBeatMatcher) mBeatMatcher->Start();
  if (!(TheGameMode && TheGameMode->IsTutorial())) EnableController();
  SetAutoplay(mUser && mUser->GetAutoplay());
}

// Falls back to 0 without audio, in which case EnableFills counts its offset from the song's
// start.
float GemPlayer::GetSongMs() const {
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  return audio ? audio->GetTime() : 0;
}

void GemPlayer::SetPaused(bool paused) {
  if (paused) {
    DisableController();
    return;
  }
  // Unpausing goes through ResetController rather than EnableController, so a controller type or
  // handedness changed during the pause takes effect.
  ResetController(false);
  // The tilt that unpausing may bring deploys nothing.
  mTiltBlockedThisFrame = true;
}

void GemPlayer::SetMusicSpeed(float speed) {
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  if (Stream* stream = audio ? audio->GetStream() : nullptr) stream->SetSpeed(speed);
}

// Gem states are not cleared here; Restart and ResetGemStates do that. With moveBeatMatcher false
// the matcher's position is left to the caller.
void GemPlayer::Jump(float ms, bool moveBeatMatcher) {
  JumpReset(ms);
  if (mGemTrack) mGemTrack->Jump(ms);
  if (moveBeatMatcher && mBeatMatcher) mBeatMatcher->Jump(ms);
}

void GemPlayer::JumpReset(float ms) {
  // Does nothing unless a fill is open. Closing one marks the unjudged gems back from the target
  // as ignored, with 30 ticks of room: a jump to tick 960 covers gems up to tick 990.
  SetFilling(false, TheTempoMap ? TruncateTick(MsToTick(ms)) : 0);
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  // Repeated here because SetFilling restores the drums only for a local player whose fills fade
  // them, and only when a fill was open.
  if (audio) audio->RestoreDrums(mTrack);
  mSoloStartTick = -1;
  mCodaPoints = 0;
  std::fill(std::begin(mCodaLaneTimes), std::end(mCodaLaneTimes), 0.0f);
  FinishHeldNote();
  mInCoda = false;
  mInSolo = false;
  mSoloFullyJudged = false;
  mSoloForfeited = false;
  mFillHitCount = -1;
  // InFillNow compares the current tick with this one. Left at 9600 after a jump back to 4800, it
  // would report a drum fill until the song passed 9600 again.
  mLastFillSwingTick = -1;
  // The watchers forget what was played: the solo is counted again.
  mSolo = SoloCount();
}

void GemPlayer::Restart() {
  static const Symbol kDefaultWeights("default_weights");
  // Must be tested before JumpReset, which clears mInSolo.
  if (mInSolo && TheGameMode && TheGameMode->HasSongSections()) {
    if (BandTrack* track = GetBandTrack()) track->SoloHide();
    if (GemManager* gems = mGemTrack ? mGemTrack->GetGemManager() : nullptr) gems->SetupGems(0);
  }
  JumpReset(0);
  if (IsDrums() && mDrumSlotWeights) mDrumSlotWeights->FindData(kDefaultWeights, mDefaultDrumMix, false);
  FinishHeldNote();
  mLastWhammyMoveMs = -10000;
  if (mBeatMatcher) {
    mBeatMatcher->Jump(0);
    // A failed or disconnected player had its matcher disabled by LocalSetEnabledState; a restart
    // brings it back.
    mBeatMatcher->Enable(true);
  }
  // Has to follow JumpReset, since closing an open fill there marks gems as ignored and those
  // marks would carry into the new run.
  ClearGemStates();
  // The controller stays disabled until Start or an unpause enables it.
  ResetController(true);
  if (!(TheGameMode && TheGameMode->IsPractice())) SetReverb(false);
  if (IsDrums() && !(TheGameMode && TheGameMode->IsDrumTrainer())) DisableFills();
  if (mGemTrack) mGemTrack->SetInCoda(false);
  mHitWhileRighty = false;
  mMissNoises = false;
  mRemoteMissNoises = false;
  mLastInputMs = 0;
  mGemsPassedSinceInput = 0;
  mConsecutivePenalties = 0;
  mFirstSeenMs = 0;
  Player::Restart();
}

void GemPlayer::SetAutoplay(bool on) {
  if (mUser) mUser->SetAutoplay(on);
  if (mBeatMatcher) mBeatMatcher->SetAutoplay(on);
}

bool GemPlayer::IsAutoplay() const { return mBeatMatcher && mBeatMatcher->IsAutoplay(); }

void GemPlayer::SetAutoOn(bool on) {
  if (mBeatMatcher) mBeatMatcher->SetAutoOn(on);
}

void GemPlayer::HookupTrack() {
  // Other states of the panel leave the link as it is.
  TrackPanel* panel = GetTrackPanel();
  if (!panel || panel->GetState() != TrackPanel::kTracksUp) return;
  // The link becomes null when the user has no track or one of another kind, so users of mGemTrack
  // check it first.
  mGemTrack = mUser ? dynamic_cast<GemTrack*>(mUser->GetTrack()) : nullptr;
  if (mGemTrack) mGemTrack->SetInCoda(false);
}

void GemPlayer::SetSyncOffset(float ms) {
  if (ms == mSyncOffset) return;
  mSyncOffset = ms;
  if (mBeatMatcher) mBeatMatcher->SetSyncOffset(ms);
}

void GemPlayer::EnableSwings(bool on) {
  if (mBeatMatcher) mBeatMatcher->EnableController(on);
}

void GemPlayer::EnableController() {
  if (mController) mController->Disable(false);
}

void GemPlayer::DisableController() {
  if (mController) mController->Disable(true);
}

// Keeps the controller's enabled or disabled state across the flip; if there was none, the new one
// starts disabled.
void GemPlayer::UpdateLeftyFlip() {
  if (mGemTrack) mGemTrack->UpdateLeftyFlip();
  ResetController(mController ? mController->IsDisabled() : true);
}

// Reuses the controller while its type and handedness still match, changing only whether it is
// disabled; otherwise it is deleted and built anew from the config.
void GemPlayer::ResetController(bool disabled) {
  static const Symbol kBeatmatcher("beatmatcher"), kController("controller");
  Symbol type = TheGameConfig ? TheGameConfig->GetController(mUser) : Symbol();
  GameplayOptions* options = mUser ? mUser->GetGameplayOptions() : nullptr;
  bool lefty = options && options->GetLefty();
  if (mController && type == mControllerType && mController->IsLefty() == lefty) {
    mController->Disable(disabled);
    return;
  }
  // A new controller keeps the old one's fill mapping.
  bool alternate = mController && mController->IsAlternateMapping();
  delete mController;
  mController = nullptr;
  // The matcher must not keep a pointer to the deleted controller while the new one is being
  // built.
  if (mBeatMatcher) mBeatMatcher->SetController(nullptr);
  DataArray* cfg = SystemConfig(kBeatmatcher);
  DataArray* controllers = cfg ? cfg->FindArray(kController, false) : nullptr;
  // A null type skips the lookup, and NewController then gets null settings.
  DataArray* settings = controllers && !type.Null() ? controllers->FindArray(type, false) : nullptr;
  mController = NewController(mUser, settings, mBeatMatcher, disabled, lefty);
  mControllerType = type;
  if (mBeatMatcher) mBeatMatcher->SetControllerType(type);
  if (mController) {
    mController->SetDrum(IsDrums());
    mController->UseAlternateMapping(alternate);
  }
}

// The base class records the state first. Enabling also counts as input, and states other than
// enabled, failed or disconnected change nothing further here.
void GemPlayer::LocalSetEnabledState(EnabledState state, int tick, BandUser* saver) {
  Player::LocalSetEnabledState(state, tick, saver);
  if (state == kPlayerEnabled) {
    if (mBeatMatcher) mBeatMatcher->Enable(true);
    if (mCapturer) mCapturer->Enabled(this, mTrack, tick, true);
    InputReceived();
  } else if ((state == kPlayerFailed || state == kPlayerDisconnected) && TheGamePanel) {
    if (mBeatMatcher) mBeatMatcher->Enable(false);
    if (mCapturer) mCapturer->Enabled(this, mTrack, tick, false);
    // The solo is still running, but SoloActive turns false for the rest of it.
    if (mInSolo) mSoloForfeited = true;
  }
}

void GemPlayer::ConfigureBehavior() {
  bool starPower = LifecycleStarPowerOn();
  bool multiplayer = TheBandUserMgr && TheBandUserMgr->IsMultiplayerGame();
  bool strings = mTrackType == kTrackGuitar || mTrackType == kTrackBass;
  mBehavior.SetMaxMultiplier(mTrackType == kTrackBass ? 6 : 4);
  // A multiplayer game clears only this flag; the tilt and fill flags below depend on star power
  // and the instrument alone.
  mBehavior.SetCanDeployStarPower(starPower && !multiplayer);
  mBehavior.SetTiltDeploysBandEnergy(strings && starPower);
  mBehavior.SetFillsDeployBandEnergy(IsDrums() && starPower);
  // Decides how FillInProgress pays for mashing. At a rate of 200, a 400 ms gap earns 80 points on
  // a guitar or bass lane, and 400 on a drum kit, whose lanes share one timer at five times the
  // rate.
  mBehavior.SetRequireAllCodaLanes(!IsDrums());
  mBehavior.SetCanFreestyleBeforeGems(false);
  mBehavior.SetHasSolos(mTrackType == kTrackGuitar || IsDrums());
  if (mUser) mBehavior.SetStreakType(mUser->GetTrackSym());
}

// slot picks the lane shown and virtualSlot the drum heard. Without a track directory it returns
// early, so nothing sounds either.
void GemPlayer::PlayDrum(int virtualSlot, int slot, float db, Symbol sample, int velocity) {
  GemTrackDir* dir = mGemTrack ? mGemTrack->GetGemTrackDir() : nullptr;
  if (!dir) return;
  dir->FillNote(slot, velocity);
  if (mBeatMatcher) mBeatMatcher->PlayDrum(virtualSlot, false, db, sample);
}

void GemPlayer::OverrideDrumSamples(DataArray* samples) {
  if (mBeatMatcher) mBeatMatcher->OverrideDrumSamples(samples);
}

void GemPlayer::ResetDrumSamples() {
  if (mBeatMatcher) mBeatMatcher->ResetDrumSamples();
}

// The matcher resets relative to ms, while this player's own states are cleared without regard to
// it.
void GemPlayer::ResetGemStates(float ms) {
  if (mBeatMatcher) mBeatMatcher->ResetGemStates(ms);
  ClearGemStates();
}
