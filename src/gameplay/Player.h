// Player: one band member's score keeper, bound to a band user, its band and a track of the song.
// On top of the performer: band energy and its deployment, failing, being saved and returning,
// disconnection, score and energy broadcasts, the individual streak multiplier, stars, the data
// carried from song to song, and the relay of its events to the other consoles through messages
// beginning with "send_" to its own type (answered there by those beginning with "remote_"). The
// instrument and vocal players supply what is theirs.
#pragma once

#include <vector>

#include "gameplay/GameplayTypes.h"
#include "gameplay/Performer.h"
#include "gameplay/Scoring.h"
#include "script/Msg.h"
#include "songdata/SongDB.h"
#include "util/CvGuid.h"
#include "util/String.h"

class BandTrack;
class BandUser;
class CommonPhraseCapturer;
class User;

enum EnabledState {
  kPlayerEnabled = 0,
  kPlayerFailed = 1,
  kPlayerSaved = 2,       // returning after a bandmate's save
  kPlayerDisconnected = 3,
  kNumEnabledStates = 4,
};

// Tuning read from "scoring" at construction.
struct PlayerParams {
  // The crowd display a saved player is given.
  float mSaveLevel = 0;
  // From the save to the return.
  float mReturnMs = 0;
  // Display units per ms per other player.
  float mCrowdLossPerMs = 0;
  float mDrainPerBeat = 0;
  float mDeployBonus = 0;
  float mSpotlightPhrase = 0;
  float mDeployThreshold = 0;
  float mSaveEnergy = 0;
};

// The instrument's rules, set by the derived class.
class PlayerBehavior {
 public:
  void SetCanDeployStarPower(bool on) { mCanDeployStarPower = on; }
  void SetTiltDeploysBandEnergy(bool on) { mTiltDeploysBandEnergy = on; }
  void SetFillsDeployBandEnergy(bool on) { mFillsDeployBandEnergy = on; }
  void SetRequireAllCodaLanes(bool on) { mRequireAllCodaLanes = on; }
  void SetCanFreestyleBeforeGems(bool on) { mCanFreestyleBeforeGems = on; }
  void SetHasSolos(bool on) { mHasSolos = on; }
  void SetStreakType(Symbol type) { mStreakType = type; }
  void SetMaxMultiplier(int max) { mMaxMultiplier = max; }

  bool mCanDeployStarPower = true;
  bool mTiltDeploysBandEnergy = false;
  bool mFillsDeployBandEnergy = false;
  bool mRequireAllCodaLanes = false;
  bool mCanFreestyleBeforeGems = false;
  bool mHasSolos = false;
  Symbol mStreakType{"default"};
  int mMaxMultiplier = 2;
};

// What one song of a set hands the next.
struct PersistentPlayerData {
  float mEnergy = 0;
  float mCrowdRating = 0;
  int32_t mStreak = 0;
};

class Player : public Performer, public MsgSource {
  OBJ_ABSTRACT_CLASS(Player)
  // A disabled span: from a failure or disconnection to the return, in ticks; end -1 while open.
  struct DisabledSpan {
    int mStartTick;
    int mEndTick;
  };
  // A player can be saved until its third failure.
  static constexpr int kMaxSaves = 3;

  Player(BandUser* user, Zora* band, int track);
  ~Player() override;

  // Performer.
  int GetAccumulatedScore() override { return GetScore(); }
  // The band's multiplier, times the individual streak multiplier when asked.
  int GetMultiplier(bool includeIndividual) override;
  bool IsNet() const override { return mNet; }
  int GetNumStars() override;
  float GetNumStarsFloat(bool useDifficulty) override;
  void GetNumStarsFloatStore(bool useDifficulty) override;
  float GetNumStarsFloatFast(bool useDifficulty) override;
  float GetTotalStars() override { return GetNumStarsFloat(false); }
  void Poll(float ms, const SongPos& pos) override;
  // Nothing for a net player; the normalization of head-to-head play, then the score broadcast.
  void AddPoints(float points, bool useMultiplier, bool includeIndividual, bool normalize) override;
  // The slot's hit message to the game panel, then the count.
  void Hit() override;
  void Restart() override;
  int GetLongestStreak() override { return mStats.mLongestStreak; }
  // Off also empties the energy.
  void SetMultiplierActive(bool active) override;
  Symbol GetStreakType() const override { return mBehavior.mStreakType; }
  int GetScoreForStars(int stars) override;

  // What the instrument supplies.
  virtual void SetTrack(int track) { mTrack = track; }
  // After the song is parsed; apart from the saved form's PostLoad, as Save below.
  using Cvn::Object::PostLoad;
  using Cvn::Object::Save;
  virtual void PostLoad() {}
  virtual bool IsReady() const = 0;
  virtual void Start() = 0;
  virtual void StartIntro() {}
  virtual float GetSongMs() const = 0;
  virtual void PollTrack() = 0;
  virtual void PollAudio() = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual void SetRealtime(bool realtime) = 0;
  virtual void SetMusicSpeed(float speed) = 0;
  virtual void Jump(float ms, bool) = 0;
  virtual void SetAutoplay(bool on) = 0;
  virtual bool IsAutoplay() const = 0;
  virtual void SetAutoOn(bool on) {}
  virtual void HookupTrack() = 0;
  virtual void UnHookTrack() = 0;
  virtual void EnableFills(float ms) = 0;
  virtual void DisableFills() = 0;
  virtual void EnableDrumFills(bool on) {}
  virtual bool FillsEnabled(int tick) = 0;
  virtual bool AreFillsForced() const { return false; }
  // Failed and saved players come back for the ending.
  virtual void EnterCoda();
  virtual void ResetCodaPoints() {}
  virtual void AddCodaPoints() {}
  virtual int GetCodaPoints() const { return 0; }
  virtual bool InFill() const { return false; }
  virtual void EnableController() {}
  virtual void DisableController() {}
  virtual void ConfigureBehavior() {}
  // Enough energy, not deploying already, and band energy on in the mode.
  virtual bool CanDeployStarPower() const;
  virtual float GetStarPower() const { return 0.0f; }
  virtual void CompleteCommonPhrase(bool allTracks, bool allInstruments);
  // A common phrase was completed on every track by every instrument during the song.
  bool CompletedCommonPhrase() const { return mCompletedCommonPhrase; }
  // 1 while the multiplier is off; else the streak's, up to the instrument's cap.
  virtual int GetIndividualMultiplier() const;
  virtual int GetMaxIndividualMultipler() const { return mBehavior.mMaxMultiplier; }
  virtual int GetBaseMaxPoints() const = 0;
  virtual int GetBaseMaxStreakPoints() const = 0;
  virtual int GetBaseBonusPoints() const = 0;
  virtual void SetSyncOffset(float ms) {}
  virtual void SavePersistentData(PersistentPlayerData& data) const;
  virtual void LoadPersistentData(const PersistentPlayerData& data);
  virtual bool InTambourinePhrase() const { return false; }
  virtual bool InFreestyleSection() const { return false; }
  virtual void PopupHelp(Symbol help, bool show) {}
  virtual bool AutoplaysCoda() const { return false; }
  virtual void SetCodaEndMs(float ms) {}
  virtual bool NeedsToCorrectBasePoints() const { return false; }
  virtual bool NeedsToSetCodaEnd() const { return false; }
  // The big ending's freestyle span of the player's track, in ticks; false without one.
  virtual bool GetCodaFreestyleExtents(SongDB::Extent& extent) const { return false; }
  virtual bool HitNoteWhileRighty() const { return false; }
  virtual int GetHopoGemHitPercentage() const { return 0; }
  virtual void EnterAnnoyingMode() {}
  virtual void ClearScoreHistories() {}
  // Local: applied here and relayed; net: only a save is remembered as pending.
  virtual void SetEnabledState(EnabledState state, BandUser* saver);
  virtual void LocalSetEnabledState(EnabledState state, int tick, BandUser* saver);
  virtual void EnableSwings(bool on) {}
  virtual bool DeployBandEnergyIfPossible();
  // The band saves whom it can; the number saved.
  virtual int LocalDeployBandEnergy();
  // Only while the player's own part plays, in modes of separate parts.
  virtual bool ShouldDrainEnergy() const;
  virtual void UpdateLeftyFlip() {}
  virtual void UpdateVocalStyle() {}
  virtual void ResetController(bool) {}

  BandUser* GetUser() const { return mUser; }
  const UserGuid& GetUserGuid() const;
  int GetSlot() const;
  int GetTrackNum() const { return mTrack; }
  TrackType GetTrackType() const { return mTrackType; }
  const String& GetPlayerName() const { return mPlayerName; }
  const PlayerParams& GetParams() const { return mParams; }
  // The HUD of the user's track; null without a track.
  BandTrack* GetBandTrack() const;
  PlayerBehavior& GetBehavior() { return mBehavior; }

  // Band energy.
  float GetEnergy() const { return mEnergy; }
  bool IsDeployingBandEnergy() const { return mDeploying; }
  // The gameplay path: ignored for a net player, without band energy in the set or the mode;
  // broadcast on a rise, after 100 ms, or at 0.
  void SetEnergy(float energy);
  // Stores it, no checks, no broadcast.
  void SetEnergyAutomatically(float energy);
  // A remote console's energy; its end of a deployment ends it here.
  void SetEnergyFromNet(float energy, bool remoteDeploying);
  void AddEnergy(float energy);
  void SubtractEnergy(float energy);
  // The drain of a deployment, once a poll.
  void UpdateEnergy(const SongPos& pos);
  // A deployment that saved no one deploys; one that saved pays the save energy instead.
  void PerformDeployBandEnergy(int saved, bool local);
  void Deploy();
  void StopDeployingBandEnergy(bool silent);
  float SpotlightPhraseBonus() const { return mPhraseBonusEnabled ? mParams.mSpotlightPhrase : 0.0f; }
  void EnablePhraseBonus() { mPhraseBonusEnabled = true; }
  void DisablePhraseBonus() { mPhraseBonusEnabled = false; }
  int GetDeployCount() const { return mDeployCount; }
  int GetPendingSaves() const { return mPendingSaves; }
  int GetSavedTotal() const { return mSavedTotal; }

  // Failing, saving, disconnection.
  EnabledState GetEnabledState() const { return mEnabledState; }
  EnabledState GetEnabledStateAt(float ms) const;
  bool Saveable() const;
  void Save(BandUser* saver);
  // A save that found the player no longer failed: the save energy comes back with the last one.
  void RemoteAlreadySaved();
  // After each crowd update: a crowd below its lose level fails the player, unless protected.
  void CheckCrowdFailure();
  void DisablePlayer(int timesFailed);
  void EnterDisconnectedState();
  int GetTimesFailed() const { return mTimesFailed; }
  float GetEnableTime() const { return mEnableTime; }
  float GetFailTime() const { return mFailTime; }
  const std::vector<DisabledSpan>& GetDisabledSpans() const { return mDisabledSpans; }
  bool IsRemoteSavePending() const { return mRemoteSavePending; }
  bool DisconnectedAtStart() const { return mDisconnectedAtStart; }

  // Bonus points (solos, tambourine sections), booked with the game.
  void AddBonusPoints(int points);
  int GetBonusCount() const { return mBonusCount; }
  // A unison phrase this player completed, or missed.
  void UnisonHit();
  void UnisonMiss(int phrase);
  bool InCoda() const { return mInCoda; }
  bool mFinishedCoda = false;
  bool mBlewCoda = false;

 protected:
  // The score's broadcast: a change of 20 points or more, or a drop, at once; a smaller rise
  // once 250 ms passed since the last.
  void BroadcastScore();
  void SendToSelf(const char* message);
  void PollEnabledState();

  PlayerParams mParams;
  PlayerBehavior mBehavior;
  BandUser* mUser;
  CommonPhraseCapturer* mCapturer;
  bool mCompletedCommonPhrase = false;
  bool mNet = false;
  String mPlayerName;
  int mTrack;
  TrackType mTrackType = kTrackNone;
  EnabledState mEnabledState = kPlayerEnabled;
  int mTimesFailed = 0;
  float mEnableTime = 0;
  float mFailTime = 0;
  std::vector<DisabledSpan> mDisabledSpans;
  bool mInCoda = false;
  float mEnergy = 0;
  bool mDeploying = false;
  int mDeployCount = 0;
  bool mPhraseBonusEnabled = true;
  int mBonusCount = 0;
  int mPendingSaves = 0;
  bool mRemoteSavePending = false;
  float mLastScoreSendMs = 0;
  int mLastSentScore = 0;
  float mLastEnergySendMs = 0;
  bool mDisconnectedAtStart = false;
  int mSavedTotal = 0;
  bool mPermanentSurge = false;
  Scoring::StarCache mStarCache;

 private:
  DataNode OnSendNetGameplayMsg(DataArray* msg, bool toPlayer);
  DataNode OnMsg(DataArray* msg);
  // The relayed messages, refused with a notice when a peer's numbers are out of range.
  DataNode OnRemoteEnabledState(DataArray* msg);
  DataNode OnRemoteUnison(DataArray* msg, bool hit);
  DataNode OnRemoteDeploy(DataArray* msg);
  DataNode OnRemoteUpdateEnergy(DataArray* msg);
};

// +1 for an odd slot, -1 for an even one: the sides of the speakers for two-player cues.
float GetPlayerPan(const BandUser* user);
