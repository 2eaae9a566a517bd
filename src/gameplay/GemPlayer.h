// GemPlayer: the player of one guitar, bass or drum part. It is a Player and the one listener of
// its own beat matcher: every gem seen, hit, missed or passed becomes points, streak, crowd,
// feedback on the player's gem track, messages for scripts and sinks, and relays (its script
// type's "send_" handlers) for the player's copies on the other consoles, which replay them
// through the matching "remote_" messages. It holds the sustain being played, the whammy that
// earns band energy on a unison sustain, the tilt that deploys it, solos with their bonus, drum
// fills that deploy band energy with a crash, the big ending's mashing and closing gems, and the
// effect chain of a guitar or bass stem.
//
// Sources: GemPlayer.cpp (construction and judging), GemPlayerPoll.cpp (the frame, whammy and
// effects), GemPlayerSolos.cpp (solos), GemPlayerFills.cpp (fills, the big ending, the finale),
// GemPlayerMessages.cpp (script messages and replay), GemPlayerLifecycle.cpp (load, start,
// pause, restart, jump, controller and behaviour).
#pragma once

#include <cstdint>
#include <vector>

#include "gameplay/HeldNote.h"
#include "gameplay/Player.h"
#include "gameplay/Scoring.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/SongDB.h"
#include "util/Symbol.h"

class BandPerformer;
class BeatMaster;
class BeatMatchController;
class BeatMatcher;
class FxSendPitchShift;
class GameGem;
class GemTrack;
class GuitarFx;
class Zora;

class GemPlayer : public Player, public BeatMatchSink {
  OBJ_CLASS_NAME(GemPlayer)
  // The per-gem state bits.
  enum GemState : uint8_t {
    kGemHit = 0x01,
    kGemMissed = 0x02,
    kGemPassed = 0x04,
    kGemIgnored = 0x08,  // dealt with, never penalised
    kGemHopoHit = 0x10,  // hit as a hammer-on or pull-off
    kGemJudged = 0x0F,
    kGemStateBits = 0x1F,
  };
  // The big ending keeps a mash timer per lane.
  static constexpr int kCodaLanes = 5;
  // A swing this many ticks or more before the first gem is flailing.
  static constexpr int kFlailTicks = 240;
  // A miss this much earlier than its gem is charged to the gem before.
  static constexpr float kEarlyMissMs = 200;
  // A swing this close to the end of a fill still belongs to it.
  static constexpr int kFillEndSlopTicks = 30;
  // The whammy changes at least this much before it is relayed.
  static constexpr float kWhammySendStep = 0.08f;
  static constexpr float kWhammyEndMs = 500;

  // The player of the user's part on the song's track track, judging through a beat matcher of
  // its own on the song clock master; bandPerformer (may be null) answers "win" and "lose".
  GemPlayer(BandUser* user, BeatMaster* master, Zora* band, int track, BandPerformer* bandPerformer);
  ~GemPlayer() override;

  // ---- BeatMatchSink: the beat matcher's events, judged at once ----
  void SeeGem(int track, float ms, int gem) override;
  void Swing(int track, int slot, float ms, bool up, bool soloButton) override;
  void Hit(int track, float ms, int gem, bool hopo, bool soloButtons) override;
  void Miss(int track, int slot, float ms, int gem) override;
  void Pass(int track, float ms, int gem, bool counts) override;
  void Ignore(int track, float ms, int gem, const UserGuid& user) override;
  void ImplicitGem(int track, float ms, int gem, const UserGuid& user) override;
  void PlayGem(int, float, int) override {}
  void Capture(int, const PhraseInfo&, bool) override {}
  void Capturing(int, bool) override {}
  void ChangeTrack(const UserGuid&, int, int) override {}
  void FretButtonDown(int slot, float ms) override;
  void FretButtonUp(int slot, float ms) override;
  void MercurySwitch(bool on, float ms) override;
  void FilteredWhammyBar(float value) override;
  void SwingAtHopo(int track, float ms, int gem) override;
  void Hopo(int track, float ms, int gem) override;
  void ReleaseGem(int track, float ms, int gem, float remainingMs) override;
  void SetCurrentPhrase(int, const PhraseInfo&) override {}
  void NoCurrentPhrase(int) override {}
  void FillSwing(int track, int fillCount, int slot, int tick, bool hitsGem, bool completion) override;
  void FillReset() override;
  void FillComplete(int fillCount, int tick) override;
  using Player::Hit;

  // ---- Performer and Player ----
  int CodaScore() override { return mCodaPoints; }
  Symbol GetStarRating() override;
  int GetNumStars() override;
  void Poll(float ms, const SongPos& pos) override;
  void Restart() override;
  // Hits over hits and gems missed or passed without a hit; 0 before the first hit.
  float GetNotesHitFraction() override;
  void SetTrack(int track) override;
  void PostLoad() override;
  bool IsReady() const override;
  void Start() override;
  float GetSongMs() const override;
  void PollTrack() override;
  void PollAudio() override {}
  void SetPaused(bool paused) override;
  void SetRealtime(bool) override {}
  void SetMusicSpeed(float speed) override;
  void Jump(float ms, bool moveBeatMatcher) override;
  void SetAutoplay(bool on) override;
  bool IsAutoplay() const override;
  void SetAutoOn(bool on) override;
  void HookupTrack() override;
  void UnHookTrack() override { mGemTrack = nullptr; }
  void EnableFills(float ms) override;
  void DisableFills() override;
  void EnableDrumFills(bool on) override;
  bool FillsEnabled(int tick) override;
  bool AreFillsForced() const override { return mFillsForced; }
  void EnterCoda() override;
  void ResetCodaPoints() override { mCodaPoints = 0; }
  void AddCodaPoints() override;
  int GetCodaPoints() const override { return mCodaPoints; }
  bool InFill() const override { return mFilling; }
  void EnableController() override;
  void DisableController() override;
  void ConfigureBehavior() override;
  int GetBaseMaxPoints() const override;
  int GetBaseMaxStreakPoints() const override;
  int GetBaseBonusPoints() const override;
  void SetSyncOffset(float ms) override;
  bool HitNoteWhileRighty() const override { return mHitWhileRighty; }
  int GetHopoGemHitPercentage() const override;
  void EnterAnnoyingMode() override { mMissNoises = true; }
  void LocalSetEnabledState(EnabledState state, int tick, BandUser* saver) override;
  void EnableSwings(bool on) override;
  void UpdateLeftyFlip() override;
  void ResetController(bool disabled) override;

  // ---- Judging ----
  void Penalize(float ms, int gem);
  // value: 1 for a hit, 0 for a miss, the played fraction of a sustain.
  void UpdateCrowdMeter(float value, int gem);
  void SendPenalize();
  // The tick ends a fill while "drum_fill_type" is 1 or 2: its gems are neither scored nor
  // penalised.
  bool IgnoreGemsAt(int tick) const;
  bool HasDealtWithGem(int gem) const { return GemState(gem) & (kGemHit | kGemIgnored); }
  // An opened fill took the gem's place: it counts neither as hit nor as missed.
  bool FillSparedGem(int gem) const {
    return gem >= 0 && size_t(gem) < mGemStates.size() && (mGemStates[size_t(gem)] & kGemFillSpared);
  }
  void InputReceived();
  // Miss-noise mode on this console; the request for the other consoles apart.
  void SetAnnoyingMode(bool on);
  void SetRemoteAnnoyingMode(bool on);
  bool CanFlail(float ms) const;
  bool CanFreestyle(float ms) const;
  bool HandleSpecialMissScenarios(int slot, float ms);
  void AddHeadPoints(float ms, int gem, int hitType);
  void HandleCommonPhraseNote(bool hit, int gem);
  // The gem's state bits; 0 for -1 and for an index the track does not have.
  uint8_t GemState(int gem) const {
    return gem >= 0 && size_t(gem) < mGemStates.size() ? uint8_t(mGemStates[size_t(gem)] & kGemStateBits) : uint8_t(0);
  }
  int NumGemStates() const { return int(mGemStates.size()); }

  // ---- Held notes ----
  void CheckHeldNote(float ms);
  void FinishHeldNote();
  const HeldNote& GetHeldNote() const { return mHeldNote; }

  // ---- Whammy, tilt and effects ----
  void SendWhammyBar(float value);
  void OnRemoteWhammy(float value);
  void SetReverb(bool on);
  void LocalSetGuitarFx(int index);
  FxSendPitchShift* GetPitchShift();
  void SetPitchShiftRatio(float ratio);
  bool IsWhammyActive() const { return mWhammyActive; }
  int GetGuitarFxIndex() const { return mGuitarFxIndex; }
  GuitarFx* GetGuitarFx() const { return mGuitarFx; }

  // ---- Solos ----
  void CheckSolo(float ms);
  void HandleSoloGem(int gem, bool hit, float ms, bool soloButtons);
  // The solo around the tick: the share of its gems (this player's) hit or ignored, and how
  // many; false outside a solo. Kept as running counts: a solo is walked once.
  bool GetSoloData(int tick, float& percent, int& count);
  void LocalSoloStart();
  void LocalSoloHit(int percent);
  void SoloEnd();
  void LocalSoloEnd(int percent, int count);
  bool SoloActive() const { return mInSolo && !mSoloForfeited; }
  bool InSolo() const { return mInSolo; }
  bool SoloForfeited() const { return mSoloForfeited; }
  bool SoloFullyJudged() const { return mSoloFullyJudged; }
  // Gems visited by the solo walks, for tests and benchmarks of the running counts.
  int64_t SoloGemsWalked() const { return mSoloGemsWalked; }

  // ---- Fills ----
  void ShowFillHit(int slot);
  void LocalShowFillHit(int slot, int velocity, bool inCoda);
  void FillInProgress(int fillCount, int slot);
  void SetFilling(bool on, int tick);
  void IgnoreGemsUntil(int tick);
  bool InFillNow() const;
  void ForceFill(bool on);
  void ToggleNoFills();
  int GetFillHitCount() const { return mFillHitCount; }
  int GetLastFillSwingTick() const { return mLastFillSwingTick; }
  int GetCrashFillReadyHits() const { return mCrashFillReadyHits; }

  // ---- The big ending and the finale ----
  void CodaHit(float ms, int gem);
  bool AllCodaGemsHit() const;
  bool IsCodaMiss(float ms) const;
  // The big ending's freestyle: the track's last drum fill, when it starts inside the ending.
  bool GetCodaFreestyleExtents(SongDB::Extent& extent) const override;
  void FinaleSwing(int slot);
  void LocalFinaleSwing(int slot);

  // ---- Lifecycle ----
  void JumpReset(float ms);
  void PlayDrum(int virtualSlot, int slot, float db, Symbol sample, int velocity);
  void OverrideDrumSamples(DataArray* samples);
  void ResetDrumSamples();
  void ResetGemStates(float ms);

  BeatMatcher* GetBeatMatcher() const { return mBeatMatcher; }
  BeatMatchController* GetController() const { return mController; }
  GemTrack* GetGemTrack() const { return mGemTrack; }
  BandPerformer* GetBandPerformer() const { return mBandPerformer; }
  float GetSyncOffset() const { return mSyncOffset; }
  bool InMissNoiseMode() const { return mMissNoises; }
  bool InRemoteMissNoiseMode() const { return mRemoteMissNoises; }
  float GetLastInputMs() const { return mLastInputMs; }
  float GetFirstSeenMs() const { return mFirstSeenMs; }
  int GetGemsPassedSinceInput() const { return mGemsPassedSinceInput; }
  int GetConsecutivePenalties() const { return mConsecutivePenalties; }
  Symbol GetDefaultDrumMix() const { return mDefaultDrumMix; }

 private:
  // The solo whose gems the running counts follow.
  struct SoloCount {
    int mStart = -1;  // -1: none followed
    int mEnd = -1;
    int mFirstGem = 0;
    int mEndGem = 0;  // one past the last
    int mCount = 0;
    int mHits = 0;
    int mUnjudged = 0;
  };
  // Bits of a gem's state the solo counts keep for themselves.
  static constexpr uint8_t kSoloCountedJudged = 0x20;
  static constexpr uint8_t kSoloCountedHit = 0x40;
  // Taken over by an opened fill: never shown to be played.
  static constexpr uint8_t kGemFillSpared = 0x80;

  const GameGem& Gem(int gem) const;
  int NumGems() const;
  // The gem's lowest slot, -1 for none.
  int FirstSlot(int gem) const;
  // Adds bits to the gem's state, keeping the solo counts.
  void MarkGem(int gem, uint8_t bits);
  void ClearGemStates();
  bool CountsForSolo(int gem) const;
  bool PlayedBySelf(int gem) const;
  void CountSoloGem(int gem);
  void FollowSolo(int start, int end);
  // The current tick of the performer's stored song position.
  int CurrentTick() const;
  float GameMs() const;
  bool IsDrums() const { return mTrackType == kTrackDrum; }
  // To the player's script type, for a local player only: the relays to its copies.
  void SendType(DataArray* msg);
  void ReadConfig();

  // Script messages and the replay of the owner's results on a copy.
  DataNode OnRemoteHit(DataArray* msg, bool hit);
  DataNode OnRemoteFillHit(DataArray* msg);
  DataNode OnRemoteCodaHit(DataArray* msg);
  DataNode OnRemoteHitLastCodaGem(DataArray* msg);
  DataNode OnRemoteSoloHit(DataArray* msg);
  DataNode OnRemoteSoloEnd(DataArray* msg);
  DataNode OnRemoteWhammy(DataArray* msg);
  DataNode OnRemoteGuitarFx(DataArray* msg);
  DataNode OnRemoteFinaleHit(DataArray* msg);
  DataNode OnSetAutoplayError(DataArray* msg);
  DataNode OnGemQuery(DataArray* msg, bool sustained);
  DataNode OnOnGameOver(DataArray* msg);
  DataNode OnRefreshTrackButtons(DataArray* msg);
  int PercentHit() const;
  int PercentHitGems(int mask) const;
  float PercentHitGemsPractice(int player, float startMs, float endMs) const;

  BandPerformer* mBandPerformer;
  std::vector<uint8_t> mGemStates;
  DataArray* mDrumSlotWeights = nullptr;  // one reference held
  Symbol mDefaultDrumMix;
  HeldNote mHeldNote;
  bool mFilling = false;
  bool mFillsForced = false;
  int mLastFillSwingTick = -1;
  int mFillHitCount = -1;
  int mCrashFillReadyHits = 1;
  bool mFillsFadeDrums = false;
  int mSoloStartTick = -1;
  bool mSoloForfeited = false;
  bool mInSolo = false;
  bool mSoloFullyJudged = false;
  int mCodaPoints = 0;
  float mCodaLaneTimes[kCodaLanes] = {};
  float mCodaPointRate = 200;
  float mCodaMaxMashMs = 500;
  bool mTiltDeployEnabled = true;
  bool mTilted = false;
  bool mWhammyEnergyEnabled = true;
  bool mWhammyActive = false;
  float mWhammySpeed = 0;
  float mWhammyTimeout = 0;
  float mLastHitMs = 0;
  float mLastWhammyValue = 0;
  float mLastWhammyMs = 0;
  float mLastWhammyMoveMs = -10000;
  float mLastSentWhammy = 0;
  GemTrack* mGemTrack = nullptr;
  BeatMatchController* mController = nullptr;
  Symbol mControllerType;
  BeatMatcher* mBeatMatcher = nullptr;
  BeatMaster* mBeatMaster;
  float mSyncOffset = 0;
  GuitarFx* mGuitarFx = nullptr;
  int mGuitarFxIndex = 4;
  bool mTiltBlockedThisFrame = false;
  FxSendPitchShift* mPitchShift = nullptr;
  float mLastInputMs = 0;
  float mMissNoiseTimeoutMs = 1e30f;
  float mFirstSeenMs = 0;
  bool mMissNoises = false;
  bool mRemoteMissNoises = false;
  int mGemsPassedSinceInput = 0;
  int mConsecutivePenalties = 0;
  int mMissNoiseGems = 100000;
  int mRemoteMissNoiseGems = 100000;
  bool mHitWhileRighty = false;
  bool mSoloButtonsOnly = false;
  SoloCount mSolo;
  int64_t mSoloGemsWalked = 0;
};
