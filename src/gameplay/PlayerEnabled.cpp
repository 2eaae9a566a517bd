// Player: failing when the crowd gives up, being saved by a bandmate's deployment and returning,
// disconnection, and the spans of song during which the player was out.
#include <algorithm>

#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "bandobjects/BandTrack.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "world/World.h"

void Player::SetEnabledState(EnabledState state, BandUser* saver) {
  static const Symbol kSendEnabledState("send_enabled_state");
  if (mNet) {
    // Saved on its own console; until that answers, the band does not save it twice.
    if (state == kPlayerSaved) mRemoteSavePending = true;
    return;
  }
  int tick = TruncateTick(MsToTick(GetSongMs()));
  LocalSetEnabledState(state, tick, saver);
  HandleType(Message(kSendEnabledState, int(state), tick, saver ? saver->GetSlot() : -1));
}

void Player::LocalSetEnabledState(EnabledState state, int tick, BandUser* saver) {
  static const Symbol kSendAlreadySaved("send_already_saved"), kEnablePlayer("enable_player"),
      kSavePlayer("save_player");
  mRemoteSavePending = false;
  // The saver's console spent energy on a save that found nobody to save: it gets it back.
  if (state == kPlayerSaved && mEnabledState != kPlayerFailed && saver && saver->GetPlayer() &&
      saver->GetPlayer()->IsNet()) {
    HandleType(Message(kSendAlreadySaved, static_cast<Cvn::Object*>(saver)));
  }
  if (mEnabledState == kPlayerFailed && state == kPlayerEnabled) mCrowd->SetDisplayValue(mParams.mSaveLevel);
  const bool returning = state == kPlayerEnabled && mEnabledState != kPlayerEnabled;
  mEnabledState = state;
  switch (state) {
    case kPlayerEnabled:
      // The track's failed display ends with the player's return, so a later failure shows again.
      if (BandTrack* hud = returning ? GetBandTrack() : nullptr) hud->EnablePlayer();
      Export(Message(kEnablePlayer), false);
      if (!mDisabledSpans.empty() && mDisabledSpans.back().mEndTick == -1) mDisabledSpans.back().mEndTick = tick;
      break;
    case kPlayerFailed:
    case kPlayerDisconnected:
      SetEnergy(0);
      if (TheGamePanel && TheGamePanel->GetState() != PlatformPanel::kUnloaded) {
        if (mBand) {
          for (Player* p : mBand->GetActivePlayers()) {
            if (p->IsDeployingBandEnergy()) p->StopDeployingBandEnergy(true);
          }
        }
        mTimesFailed++;
        mFailTime = mPollMs;
        DisablePlayer(mTimesFailed);
        mDisabledSpans.push_back({tick, -1});
      }
      break;
    case kPlayerSaved:
      mCrowd->SetDisplayValue(mParams.mSaveLevel);
      mEnableTime = mPollMs + mParams.mReturnMs;
      // A unison phrase already under way cannot be completed any more; the track display
      // shows it missed, once it exists.
      if (BandTrack* hud = GetBandTrack()) hud->SavePlayer();
      HandleType(Message(kSavePlayer, static_cast<Cvn::Object*>(saver)));
      break;
    default:
      break;
  }
}

void Player::PollEnabledState() {
  switch (mEnabledState) {
    case kPlayerFailed:
    case kPlayerDisconnected:
      // The band track shows that the player can still be saved.
      if (mEnabledState == kPlayerFailed && mTimesFailed < kMaxSaves) {
        if (BandTrack* hud = GetBandTrack()) hud->PlayerDisabled();
      }
      // The meter starts at the bottom and sinks, faster the more bandmates there are.
      if (!mDisconnectedAtStart && !SetHasNoCrowdMeter()) {
        int others = std::max((TheGame ? TheGame->NumActivePlayers() : 1) - 1, 0);
        mCrowd->SetDisplayValue(-(mParams.mCrowdLossPerMs * float(others)) * (mPollMs - mFailTime));
      }
      break;
    case kPlayerSaved:
      if (BandTrack* hud = GetBandTrack()) hud->PlayerSaved();
      if (mPollMs >= mEnableTime) SetEnabledState(kPlayerEnabled, mUser);
      break;
    default:
      break;
  }
}

EnabledState Player::GetEnabledStateAt(float ms) const {
  if (mEnabledState == kPlayerSaved && ms >= mEnableTime) return kPlayerEnabled;
  if (mEnabledState == kPlayerDisconnected) return kPlayerDisconnected;
  int tick = TruncateTick(MsToTick(ms));
  for (const DisabledSpan& s : mDisabledSpans) {
    if (s.mStartTick <= tick && (tick < s.mEndTick || s.mEndTick == -1)) return kPlayerFailed;
  }
  return mEnabledState;
}

bool Player::Saveable() const {
  return mEnabledState == kPlayerFailed && mTimesFailed < kMaxSaves && !mRemoteSavePending && !SetHasNoBackFromBrink();
}

void Player::Save(BandUser* saver) { SetEnabledState(kPlayerSaved, saver); }

void Player::RemoteAlreadySaved() {
  // Each answer is of one save this player made; more answers than saves are refused.
  if (mPendingSaves <= 0) {
    TheDebug.Notify(kNoticeGame, "%s: a save was answered that this player did not make", Cvn::PathName(this));
    return;
  }
  mPendingSaves--;
  if (mPendingSaves == 0) AddEnergy(mParams.mSaveEnergy);
  mSavedTotal--;
}

void Player::CheckCrowdFailure() {
  // Without a track nobody plays, and nobody fails.
  if (!mCrowd->IsBelowLoseLevel() || !TheGameMode || !TheGameMode->IsBandArrangement() || !TheGameMode->HasTrack() ||
      mEnabledState != kPlayerEnabled) {
    return;
  }
  bool bandOver = mBand && mBand->MainPerformer()->IsGameOver();
  bool easiest = mUser && mUser->GetDifficulty() == kDifficultyEasy;
  // A mode nobody can lose (practice) fails nobody either: a failed player's controller is off.
  if (mCrowd->CantFailYet() || easiest || SetIsNoFailActive() || bandOver || !TheGameMode->CanLose()) {
    mCrowd->SetDisplayValue(0);
  } else {
    SetEnabledState(kPlayerFailed, mUser);
  }
}

void Player::DisablePlayer(int timesFailed) {
  static const Symbol kDisablePlayer("disable_player");
  if (TheSynth && mUser) {
    const char* cue = MakeString("%s_died.cue", mUser->GetTrackSym());
    if (TheBandUserMgr && TheBandUserMgr->IsMultiplayerGame()) {
      if (Sequence* s = TheSynth->Find<Sequence>(cue)) s->Play(0.0f, GetPlayerPan(mUser), 0.0f);
    } else {
      TheSynth->Play(cue);
    }
  }
  if (BandTrack* hud = GetBandTrack()) hud->DisablePlayer(timesFailed);
  if (mEnabledState == kPlayerFailed && TheWorld && mUser) {
    static const Symbol kPlayerFailedMsg("player_failed");
    TheWorld->HandleType(Message(kPlayerFailedMsg, mUser->GetTrackSym()));
  }
  Export(Message(kDisablePlayer, timesFailed), false);
}

void Player::EnterDisconnectedState() {
  if (IsLeaderLocalMember()) {
    // The leader's console plays the player from here on.
    mNet = false;
    Player* leaders = TheSessionMgr->GetLeaderUser()->GetPlayer();
    if (leaders && leaders->HasFinishedSong()) {
      WinGame(0);
      FinalizeStats();
    }
  }
  SetEnabledState(kPlayerDisconnected, mUser);
}
