// Player: construction, the poll, points, multipliers, stars, restarts, the carried data and the
// script messages. Band energy is in PlayerEnergy.cpp, failing and saving in PlayerEnabled.cpp.
#include "gameplay/Player.h"

#include <algorithm>
#include <cmath>

#include "audio/Synth.h"
#include "bandobjects/BandTrack.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CommonPhraseCapturer.h"
#include "gameplay/ConfigKeys.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "gameplay/Zora.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Dir.h"
#include "script/DataArray.h"
#include "script/MessageTask.h"
#include "script/Task.h"
#include "songdata/SongDB.h"
#include "track/Track.h"

namespace {
// Adds to the base performer what belongs to one player: tuning read from the scoring
// configuration, band energy, the enabled state, individual multipliers and star counts. Poll
// settles the enabled state and energy first, then lets Performer handle the crowd and the song's
// end. Local points pass through AddPoints, are scaled and multiplied, and go out by
// BroadcastScore in throttled script messages. A net player ignores local points and is driven by
// the remote_ handlers, which check the ranges of relayed states, phrases, deploys and energies
// before applying them. Restart must clear the send times together with the base's clock, because
// the throttling compares the two.
Symbol RemoteUserLeft() {
  static const Symbol kRemoteUserLeft("remote_user_left");
  return kRemoteUserLeft;
}
}  // namespace

Player::Player(BandUser* user, Zora* band, int track)
    : Performer(user, band), mUser(user), mCapturer(band ? band->GetCapturer() : nullptr), mTrack(track) {
  static const Symbol kScoring("scoring"), kCrowd("crowd"), kBandEnergy("band_energy"), kSaveLevel("save_level"),
      kReturn("time_to_return_from_brink"), kVocalsReturn("vocals_to_return_from_brink"),
      kCrowdLoss("crowd_loss_per_sec"), kDeployBeats("deploy_beats"), kDeployBonus("deploy_bonus"),
      kSpotlight("spotlight_phrase"), kThreshold("deploy_threshold"), kSaveEnergy("save_energy");
  // The track type has to be known before the tuning is read, since it selects which return time
  // applies.
  if (user) {
    mNet = !user->IsLocal();
    mPlayerName = user->UserName();
    mTrackType = user->GetTrackType();
  }
  DataArray* scoring = SystemConfig(kScoring);
  DataArray* crowd = RequiredArray(scoring, kCrowd, "scoring");
  DataArray* energy = RequiredArray(scoring, kBandEnergy, "scoring");
  mParams.mSaveLevel = RequiredFloat(crowd, kSaveLevel, "scoring crowd");
  // Configured in seconds and kept in milliseconds to match the poll clock: 3 becomes 3000. Vocals
  // have a key of their own.
  mParams.mReturnMs = 1000 * RequiredFloat(crowd, mTrackType == kTrackVocals ? kVocalsReturn : kReturn, "scoring crowd");
  // A loss per second becomes one per millisecond, so 0.05 is stored as 0.00005.
  mParams.mCrowdLossPerMs = RequiredFloat(crowd, kCrowdLoss, "scoring crowd") / 1000;
  float beats = RequiredFloat(energy, kDeployBeats, "scoring band_energy");
  // The notice is limited to a section that exists, so a missing one is not also reported as a bad
  // beat count.
  if (energy && beats <= 0) {
    TheDebug.Notify(kNoticeGame, "scoring band_energy deploy_beats is %g; a deployment does not drain%s", beats,
                    DataWhere(energy));
  }
  // The share of a full meter used per beat: 32 beats give 0.03125, which empties an energy of 1
  // in 32 beats. The test avoids dividing by zero and leaves a drain of 0.
  mParams.mDrainPerBeat = beats > 0 ? 1 / beats : 0;
  mParams.mDeployBonus = RequiredFloat(energy, kDeployBonus, "scoring band_energy");
  mParams.mSpotlightPhrase = RequiredFloat(energy, kSpotlight, "scoring band_energy");
  mParams.mDeployThreshold = RequiredFloat(energy, kThreshold, "scoring band_energy");
  mParams.mSaveEnergy = RequiredFloat(energy, kSaveEnergy, "scoring band_energy");
  // A player without a user has nobody whose leaving it must notice, so it does not subscribe. The
  // destructor repeats the same test.
  if (user && TheNetSession) TheNetSession->AddSink(this, RemoteUserLeft());
}

Player::~Player() {
  // The sink is this object's raw pointer, so it has to be withdrawn before the object goes away.
  if (mUser && TheNetSession) TheNetSession->RemoveSink(this, RemoteUserLeft());
}

const UserGuid& Player::GetUserGuid() const {
  // The method returns a reference, so the empty answer must outlive the call.
  static const UserGuid kNone;
  return mUser ? mUser->GetUserGuid() : kNone;
}

// Callers that build a name or index from the slot must expect -1 when there is no user.
int Player::GetSlot() const { return mUser ? mUser->GetSlot() : -1; }

BandTrack* Player::GetBandTrack() const {
  Track* track = mUser ? mUser->GetTrack() : nullptr;
  return track ? track->GetBandTrack() : nullptr;
}

// Odd slots go to 1 and even slots to -1, so slots 0 and 1 land on opposite sides. No user gives
// -1.
float GetPlayerPan(const BandUser* user) { return user && user->GetSlot() % 2 ? 1.0f : -1.0f; }

void Player::SendToSelf(const char* message) { HandleType(Message(Symbol(message))); }

void Player::Poll(float ms, const SongPos& pos) {
  // Stops at the song's end, so the enabled state no longer advances while the ending plays out.
  if (TheSongDB && ms < TheSongDB->GetSongDurationMs()) PollEnabledState();
  UpdateEnergy(pos);
  Performer::Poll(ms, pos);
  // Tested after the base poll, so the poll that finishes the song sends no further energy. The
  // message goes out at most every 2000 ms, whether or not the energy changed: after one at 10000
  // the next comes at 12000 or later.
  if (!mNet && !mFinishedSong && ms >= mLastEnergySendMs + 2000) {
    SendToSelf("send_update_energy");
    mLastEnergySendMs = ms;
  }
}

void Player::AddPoints(float points, bool useMultiplier, bool includeIndividual, bool normalize) {
  // A net player's score arrives through "remote_update_score"; adding points here as well would
  // count them twice.
  if (mNet) return;
  if (normalize && TheGameMode && TheGameMode->IsH2H() && TheSongDB) {
    // Scales by slot in head-to-head modes, before the multiplier is applied by the base method.
    points *= TheSongDB->GetScoreNormalizationFactor(GetSlot());
  }
  Performer::AddPoints(points, useMultiplier, includeIndividual, normalize);
  BroadcastScore();
}

void Player::BroadcastScore() {
  // Returns without touching the last sent score, so the first call after the flag is set again
  // compares against the whole change made meanwhile.
  if (!mSendScore) return;
  int score = GetScore();
  int d = score - mLastSentScore;
  float t = mPollMs - mLastScoreSendMs;
  // A gain of 20 or more, or any drop, goes out at once; a smaller gain waits until 250 ms after
  // the last send. With 1000 sent at 5000 ms, 1012 at 5100 is held back but 1020 is sent. An
  // unchanged score sends nothing.
  if (d > 19 || d < 0 || (d != 0 && t >= 250)) {
    SendToSelf("send_update_score");
    mLastSentScore = score;
    mLastScoreSendMs = mPollMs;
  }
}

int Player::GetMultiplier(bool includeIndividual) {
  if (!mMultiplierActive) return 1;
  int band = mBand ? mBand->EnergyMultiplier() : 1;
  // The two multiply, so a band multiplier of 2 with an individual 4 gives 8.
  return band * (includeIndividual ? GetIndividualMultiplier() : 1);
}

int Player::GetIndividualMultiplier() const {
  if (!mMultiplierActive || !TheScoring) return 1;
  // The streak table may offer more than this player's behavior allows, so the smaller value wins:
  // 6 against a maximum of 4 gives 4.
  return std::min(TheScoring->GetStreakMult(GetCurrentStreak(), mBehavior.mStreakType), mBehavior.mMaxMultiplier);
}

void Player::SetMultiplierActive(bool active) {
  Performer::SetMultiplierActive(active);
  // Switching the multiplier off also empties the energy; switching it on again does not bring it
  // back.
  if (!active) SetEnergy(0);
}

namespace {
// Without a band the mask holds just the player's own track, so a track type of 3 gives 8.
int InstrumentMask(const Zora* band, TrackType own) { return band ? band->GetInstrumentBitfield() : 1 << own; }
}  // namespace

int Player::GetNumStars() {
  if (!TheScoring) return 0;
  return TheScoring->GetNumStars(GetScore(), InstrumentMask(mBand, mTrackType), GetBaseMaxPoints(),
                                 GetBaseBonusPoints());
}

float Player::GetNumStarsFloat(bool useDifficulty) {
  if (!TheScoring) return 0;
  return TheScoring->GetNumStarsFloat(GetScore(), InstrumentMask(mBand, mTrackType), GetBaseMaxPoints(),
                                      GetBaseBonusPoints(), useDifficulty);
}

// Must run before GetNumStarsFloatFast, which reads the cache filled here. The argument is unused
// because the fast form takes the difficulty choice itself.
void Player::GetNumStarsFloatStore(bool) {
  if (!TheScoring) return;
  TheScoring->GetNumStarsFloatStore(GetScore(), InstrumentMask(mBand, mTrackType), GetBaseMaxPoints(),
                                    GetBaseBonusPoints(), mStarCache);
}

float Player::GetNumStarsFloatFast(bool useDifficulty) {
  // Takes the current score but no instrument mask; whatever depends on the mask has to be in the
  // cache already.
  return Scoring::GetNumStarsFloatFast(GetScore(), GetBaseMaxPoints(), GetBaseBonusPoints(), useDifficulty,
                                       mStarCache);
}

int Player::GetScoreForStars(int stars) {
  if (!TheScoring) return 0;
  return TheScoring->GetScoreForStars(stars, InstrumentMask(mBand, mTrackType), GetBaseMaxPoints(),
                                      GetBaseBonusPoints());
}

void Player::Hit() {
  int slot = GetSlot();
  // The name has room for one digit, so slots beyond 9 are left out, as is the -1 of a player
  // without a user.
  if (TheGamePanel && slot >= 0 && slot <= 9) {
    char hit[] = "p0_hit";
    // Overwrites the digit in a local array, so slot 2 sends "p2_hit".
    hit[1] = char('0' + slot);
    TheGamePanel->HandleType(Message(Symbol(hit)));
  }
  Performer::Hit();
}

void Player::AddBonusPoints(int points) {
  float factor = TheGameMode && TheGameMode->IsH2H() && TheSongDB ? TheSongDB->GetScoreNormalizationFactor(GetSlot())
                                                                   : 1.0f;
  // Truncated to whole points: 1000 at a factor of 0.75 gives 750.
  int p = int(float(points) * factor);
  if (TheGame) {
    // The count is passed before it is raised, so the first bonus since a restart carries 0.
    TheGame->AddBonusPoints(mUser, p, mBonusCount);
  } else {
    // Normalization is switched off here because the factor has already been applied above; no
    // multiplier is used either.
    AddPoints(float(p), false, false, true);
  }
  mBonusCount++;
}

void Player::EnterCoda() {
  // Failed and saved players come back for the coda; a disconnected one stays as it is.
  if (mEnabledState == kPlayerFailed || mEnabledState == kPlayerSaved) {
    mEnableTime = mPollMs;
    SetEnabledState(kPlayerEnabled, mUser);
  }
  mInCoda = true;
}

void Player::CompleteCommonPhrase(bool allTracks, bool allInstruments) {
  // The flag needs both conditions, but the energy below is awarded in either case.
  if (allTracks && allInstruments) mCompletedCommonPhrase = true;
  AddEnergy(SpotlightPhraseBonus());
}

void Player::SavePersistentData(PersistentPlayerData& data) const {
  data.mEnergy = mEnergy;
  data.mCrowdRating = mCrowd->GetValue();
  data.mStreak = GetCurrentStreak();
}

void Player::LoadPersistentData(const PersistentPlayerData& data) {
  // A player who was already disconnected at the restart takes over no carried energy, crowd
  // rating or streak.
  if (mDisconnectedAtStart) return;
  SetEnergyAutomatically(data.mEnergy);
  mCrowd->SetValue(data.mCrowdRating);
  SetStreak(data.mStreak);
}

void Player::UnisonHit() {
  static const Symbol kPlay("play"), kUnisonHit("unison_hit");
  if (TheSynth && mUser) {
    // Played from the task manager's next poll, as cues of the judging are.
    Message play(kPlay, MakeString("rp_captured_%s.cue", mUser->GetTrackSym()));
    TheTaskMgr.Start(new MessageTask(TheSynth, play), kTaskSeconds, 0);
  }
  if (TheGameMode && TheGameMode->IsTutorial()) HandleType(Message(kUnisonHit));
}

void Player::UnisonMiss(int phrase) {}

void Player::Restart() {
  // A disconnected player stays so through the restart and is played automatically; every other
  // state returns to enabled.
  if (mEnabledState == kPlayerDisconnected) {
    mDisconnectedAtStart = true;
    SetEnabledState(kPlayerDisconnected, mUser);
    SetAutoplay(true);
    SetAutoOn(true);
  } else {
    mEnabledState = kPlayerEnabled;
  }
  mTimesFailed = 0;
  mInCoda = false;
  mEnergy = 0;
  mDeploying = false;
  mBonusCount = 0;
  mPendingSaves = 0;
  mSavedTotal = 0;
  mRemoteSavePending = false;
  mDeployCount = 0;
  // The base restart puts mPollMs back to 0. Keeping the old send times would hold back small
  // score gains and energy updates until the new song passed them.
  mLastScoreSendMs = 0;
  mLastSentScore = 0;
  mLastEnergySendMs = 0;
  mDisabledSpans.clear();
  // Has to come before the remaining crowd and statistics settings, because it replaces mStats and
  // resets the crowd meter, which would undo them.
  Performer::Restart();
  // A net player's statistics arrive from its console at the end.
  if (!mNet) mStats.mFinalized = true;
  if (mDisconnectedAtStart) mCrowd->SetDisplayValue(0);
  mFinishedCoda = false;
  mBlewCoda = false;
}

// ---- Messages ------------------------------------------------------------------------------------

DataNode Player::OnSendNetGameplayMsg(DataArray* msg, bool toPlayer) {
  // The form for one player carries the recipient at index 2, which moves the message number,
  // packet type and integers up by one.
  int first = toPlayer ? 3 : 2;
  int ints[3] = {0, 0, 0};
  // Up to three integers are optional and missing ones stay 0: a broadcast reads them from indices
  // 4 to 6.
  for (int i = 0; i < 3 && first + 2 + i < msg->Size(); i++) ints[i] = msg->Int(first + 2 + i);
  const User* to = toPlayer ? dynamic_cast<User*>(msg->GetObj(2)) : nullptr;
  // A recipient that is no User sends nothing, and the script still gets 1.
  if (toPlayer && !to) return DataNode(1);
  PlayerGameplayMsg out(mUser, msg->Int(first), ints[0], ints[1], ints[2]);
  PacketType type = msg->Int(first + 1);
  if (toPlayer) {
    SendNetMsg(to, out, type);
  } else {
    SendNetMsgToAll(out, type);
  }
  return DataNode(1);
}

DataNode Player::OnMsg(DataArray* msg) {
  User* left = dynamic_cast<User*>(msg->GetObj(2));
  // Every leaving user is announced to each subscribed player, so the identifier picks out the one
  // concerned. Head-to-head modes leave the player's state alone.
  if (!(TheGameMode && TheGameMode->IsH2H()) && left && mUser && left->GetUserGuid() == mUser->GetUserGuid()) {
    EnterDisconnectedState();
  }
  return DataNode(1);
}

DataNode Player::OnRemoteEnabledState(DataArray* msg) {
  int state = msg->Int(2), tick = msg->Int(3), slot = msg->Int(4);
  // Checked before the cast to EnabledState and the slot lookup. A slot of -1 is valid and means
  // no saver, which becomes a null user below.
  if (state < 0 || state >= kNumEnabledStates || slot < -1 || slot >= BandUserMgr::kNumSlots) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed enabled state %d with saver slot %d is refused", Cvn::PathName(this),
                    state, slot);
    return DataNode(0);
  }
  BandUser* saver = TheBandUserMgr && slot >= 0 ? TheBandUserMgr->GetUserFromSlot(slot) : nullptr;
  LocalSetEnabledState(EnabledState(state), tick, saver);
  return DataNode(0);
}

DataNode Player::OnRemoteUnison(DataArray* msg, bool hit) {
  int phrase = msg->Int(2), track = msg->Int(3);
  // Without a song both counts are 0, so every phrase and track is refused before the capturer
  // sees it.
  int phrases = TheSongDB ? int(TheSongDB->GetSpotlightPhraseInfo().size()) : 0;
  int tracks = TheSongDB ? TheSongDB->GetNumTracks() : 0;
  if (phrase < 0 || phrase >= phrases || track < 0 || track >= tracks) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed unison %s of phrase %d on track %d is refused (%d phrases, %d tracks)",
                    Cvn::PathName(this), hit ? "hit" : "failure", phrase, track, phrases, tracks);
    return DataNode(0);
  }
  if (mCapturer) {
    if (hit) {
      mCapturer->LocalHitLastGem(this, phrase, track);
    } else {
      mCapturer->LocalFail(this, phrase, track);
    }
  }
  return DataNode(0);
}

DataNode Player::OnRemoteDeploy(DataArray* msg) {
  int saved = msg->Int(2);
  // A deploy saves band mates: at most every other slot.
  if (saved < 0 || saved >= BandUserMgr::kNumSlots) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed deploy that saved %d players is refused", Cvn::PathName(this), saved);
    return DataNode(0);
  }
  PerformDeployBandEnergy(saved, false);
  return DataNode(0);
}

DataNode Player::OnRemoteUpdateEnergy(DataArray* msg) {
  float energy = msg->Float(2);
  // Needed before the clamp, which would let NaN through because its comparisons all fail.
  // Infinite values need no such test, as they clamp to 0 or 1.
  if (std::isnan(energy)) {
    TheDebug.Notify(kNoticeGame, "%s: a relayed energy that is no number is refused", Cvn::PathName(this));
    return DataNode(0);
  }
  SetEnergyFromNet(std::clamp(energy, 0.0f, 1.0f), msg->Int(3) != 0);
  return DataNode(0);
}

// Names are tried here first, then in Performer and last in MsgSource. Script values such as
// "set_band_energy" go to the setters as given, whereas the relayed forms go through the checking
// handlers above.
BEGIN_HANDLERS(Player)
  HANDLE_EXPR(track, static_cast<Cvn::Object*>(nullptr))
  HANDLE_EXPR(get_user, static_cast<Cvn::Object*>(mUser))
  HANDLE_EXPR(player_name, mPlayerName)
  HANDLE_EXPR(instrument, mUser ? mUser->GetTrackSym() : Symbol())
  HANDLE_EXPR(difficulty, mUser ? int(mUser->GetDifficulty()) : 0)
  HANDLE_EXPR(is_net, int(mNet))
  HANDLE_EXPR(disconnected_at_start, int(mDisconnectedAtStart))
  HANDLE_ACTION(enter_coda, EnterCoda())
  HANDLE_EXPR(band_energy, mEnergy)
  HANDLE_ACTION(set_band_energy, SetEnergy(_msg->Float(2)))
  HANDLE_ACTION(fill_band_energy, SetEnergy(1.0f))
  HANDLE_ACTION(empty_band_energy, SetEnergy(0.0f))
  HANDLE_EXPR(can_deploy, int(CanDeployStarPower()))
  HANDLE_EXPR(is_deploying, int(mDeploying))
  HANDLE_ACTION(deploy_if_possible, DeployBandEnergyIfPossible())
  HANDLE_ACTION(force_deploy, if (!mDeploying) LocalDeployBandEnergy())
  HANDLE_EXPR(in_freestyle_section, int(InFreestyleSection()))
  HANDLE_EXPR(star_power_meter, static_cast<Cvn::Object*>(GetBandTrack() ? GetBandTrack()->StarPowerMeter() : nullptr))
  HANDLE_ACTION(fail, SetEnabledState(kPlayerFailed, mUser))
  HANDLE_EXPR(enabled_state, int(mEnabledState))
  HANDLE_EXPR(enable_time, mEnableTime)
  HANDLE_ACTION(enable_swings, EnableSwings(_msg->Int(2) != 0))
  HANDLE_ACTION(update_lefty_flip, UpdateLeftyFlip())
  HANDLE_ACTION(update_vocal_style, UpdateVocalStyle())
  HANDLE_ACTION(reset_controller, ResetController(_msg->Int(2) != 0))
  HANDLE_ACTION(enable_phrase_bonus, EnablePhraseBonus())
  HANDLE_ACTION(disable_phrase_bonus, DisablePhraseBonus())
  HANDLE_ACTION(popup_help, PopupHelp(_msg->ForceSym(2), _msg->Int(3) != 0))
  {
    // Written out instead of using HANDLE because the method needs a second argument; the unison
    // messages below do the same to share one method for hit and failure.
    OBJ_NAME_MATCHES(send_net_gameplay_msg) { return OnSendNetGameplayMsg(_msg, false); }
  }
  {
    OBJ_NAME_MATCHES(send_net_gameplay_msg_to_player) { return OnSendNetGameplayMsg(_msg, true); }
  }
  HANDLE(remote_deploy, OnRemoteDeploy)
  {
    OBJ_NAME_MATCHES(remote_hit_last_unison_gem) { return OnRemoteUnison(_msg, true); }
  }
  HANDLE(remote_update_energy, OnRemoteUpdateEnergy)
  {
    OBJ_NAME_MATCHES(remote_fail_unison_phrase) { return OnRemoteUnison(_msg, false); }
  }
  HANDLE(remote_enabled_state, OnRemoteEnabledState)
  HANDLE_ACTION(remote_already_saved, RemoteAlreadySaved())
  HANDLE_EXPR(get_times_failed, mTimesFailed)
  HANDLE_EXPR(get_deploy_failed, int(mStats.mFailedDeploy))
  HANDLE_EXPR(get_saved_count, mStats.mSavedCount)
  HANDLE_ACTION(set_permanent_surge, mPermanentSurge = _msg->Int(2) != 0)
  HANDLE_ACTION(set_energy_automatically, SetEnergyAutomatically(_msg->Float(2)))
  HANDLE_ACTION(clear_score_histories, ClearScoreHistories())
  HANDLE(remote_user_left, OnMsg)
  HANDLE_SUPERCLASS(Performer)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(Player)
  SYNC_SUPERCLASS(Performer)
END_PROPSYNCS
