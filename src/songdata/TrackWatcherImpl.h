// TrackWatcherImpl: the judging engine one instrument watcher builds on: the hit window, passes,
// gems seen, sustains and their release, whammy pitch bend, autoplay and coda autoplay, the routing
// of hits, misses and passes into fills and the coda, and the events sent to the sinks.
//
// Three cursors walk the gem list once, forward only: the pass cursor (the last gem passed or
// given up), the seen cursor (the last gem announced as seen) and the autoplay cursor (the next
// gem autoplay considers). Only Jump moves them back, to the first gem at or after the jump, so a
// frame costs a few gems at most and every gem is passed, seen and autoplayed once per play.
// Gem times are compared with the song time plus the sync offset, except the seen check and the
// ticks given to the coda and autoplay queries.
#pragma once

#include <vector>

#include "songdata/GameGemInfo.h"
#include "songdata/GameGemList.h"
#include "util/CvGuid.h"
#include "util/Symbol.h"

class BeatMatchSink;
class DataArray;
class FillInfo;
class SongData;
class TrackWatcherParent;

// The judging state an implementation hands to its replacement.
struct TrackWatcherState {
  int mLastHitGem;
  bool mCodaAutoplay;
  bool mIsCurrentTrack;
  int mSustainedGem;
  float mSustainEnd;
  float mSyncOffset;
  int mTrack;
  bool mEnabled;
  int mPassCursor;
  int mSeenCursor;
  bool mCheating;
  int mCheatError;
  int mAutoplayJitter;
  int mAutoplayCursor;
  bool mWhammyArmed;
  int mPitchBendRange;
  int mMsToFullPitchBend;
  float mSustainStart;
  float mWhammyRef;
  bool mCanSwitchTracks;
  bool mLastResultWasHit;
};

class TrackWatcherImpl {
 public:
  // Between two autoplayed coda swings.
  static constexpr float kCheatCodaSwingFrequency = 80;
  // A whammy at or above this arms the bend.
  static constexpr float kWhammyArmThreshold = -0.35f;
  // A miss this many ticks before a fill counts as its first fill swing.
  static constexpr int kFillLookahead = 120;
  // The lane whose hit completes a fill.
  static constexpr int kFillCompletionSlot = 4;

  // cfg is "beatmatcher" "watcher" (may be null): "slop", "cheat_error", "autoplay_accuracy",
  // "pitch_bend_range", "ms_to_full_pitch_bend", "can_switch_tracks".
  TrackWatcherImpl(int track, const UserGuid& user, int bandSlot, SongData* song, GameGemList* gems,
                   GameGemInfoList* played, TrackWatcherParent* parent, DataArray* cfg);
  virtual ~TrackWatcherImpl();
  TrackWatcherImpl(const TrackWatcherImpl&) = delete;
  TrackWatcherImpl& operator=(const TrackWatcherImpl&) = delete;

  virtual void SetIsCurrentTrack(bool on) { mIsCurrentTrack = on; }
  virtual void AddSink(BeatMatchSink* sink) { mSinks.push_back(sink); }
  // Back to a song position: every gem unplayed, the cursors at the first gem at or after ms.
  virtual void Jump(float ms);
  // Once a frame, after the frame's input.
  virtual void Poll(float ms);
  // True when the swing was taken (a hit or a reported miss).
  virtual bool Swing(int slot, bool strum, bool forgiving) = 0;
  virtual void NonStrumSwing(int slot, bool down) = 0;
  virtual void FretButtonDown(int slot) = 0;
  virtual void FretButtonUp(int slot) = 0;
  virtual void SetGemsPlayedUntil(int gem);
  virtual void Enable(bool on) { mEnabled = on; }
  virtual bool IsCheating() const { return mCheating; }
  virtual void SetCheating(bool on) { mCheating = on; }
  // The new bound takes effect with the jitter drawn at the next hit.
  virtual void SetAutoplayError(int ms) { mCheatError = ms; }
  virtual void SetSyncOffset(float ms) { mSyncOffset = ms; }
  // A swing matched the gem.
  virtual void OnHit(float ms, int slot, int gem, bool hopo, bool tapped);
  // A swing matched nothing; gem is the one it was judged against.
  virtual void OnMiss(float ms, int slot, int gem);
  virtual void OnPass(float ms, int gem);
  virtual void FakeHitGem(float ms, int gem, bool hopo) { HitGem(ms, gem, hopo, false); }
  virtual void RegisterFill(int endTick) {}
  virtual void ResetFill() {}
  virtual void FillSwing(int tick, int slot, int gem, bool completion) {}
  virtual void CodaSwing(int tick, int slot);
  // The lanes autoplay mashes in the big ending, as a perfect player does: every lane of its fill,
  // each earning on its own.
  virtual int CodaMashLanes(int tick) const;
  virtual void FillStop() {}
  virtual void PollHook(float ms) {}
  virtual void JumpHook(float ms) {}
  virtual void HitGemHook(float ms, int gem, bool hopo) {}
  virtual bool GemCanBePassed(int gem) const { return true; }
  // The gem after gem that the pass and miss rules look at; -1 after the last.
  virtual int NextGemAfter(int gem, bool forMiss) const;
  // How long after its time the gem passes.
  virtual float Slop(int gem) const { return mSlop - mSyncOffset; }

  void SaveState(TrackWatcherState& s) const;
  void LoadState(const TrackWatcherState& s);
  void SetAutoplayCoda(bool on) { mCodaAutoplay = on; }
  bool IsCurrentTrack() const { return mIsCurrentTrack; }
  bool Enabled() const { return mEnabled; }
  int GetTrack() const { return mTrack; }
  float GetSlop() const { return mSlop; }
  float GetSyncOffset() const { return mSyncOffset; }
  int GetSustainedGem() const { return mSustainedGem; }
  const GameGemList* GetGems() const { return mGems; }

 protected:
  // Plays the gem: its state byte, Hit, the sustain it starts, then HitGemHook.
  void HitGem(float ms, int gem, bool hopo, bool tapped);
  // Lets the sustain go early, with ReleaseGem.
  void KillSustain(int gem);
  // The sustained gem when pressing slot breaks it, else -1.
  int SustainedGemToKill(int slot) const;
  void EndSustainedNote();
  bool Playable(int gem) const;
  bool Played(int gem) const { return (*mPlayed)[gem] != 0; }
  // The gem nearest to ms plus the offset when unplayed and playable, else the next one.
  int ClosestUnplayedGem(float ms) const;
  // The gem nearest to ms plus the offset, -1 with none.
  int ClosestGem(float ms) const { return mGems->ClosestMarkerIdx(ms + mSyncOffset); }
  bool InSlopWindow(float gemMs, float ms) const;
  bool IsFillCompletion(float ms, int tick, int& endTick) const;
  void SetAllGemsUnplayed() { mPlayed->Reset(); }
  // The tick of a song time, truncated.
  int MsToTick(float ms) const;
  const GameGem& Gem(int gem) const { return mGems->GetGem(gem); }
  float GemMs(int gem) const { return mGems->TimeAt(gem); }
  int LastGem() const { return mGems->NumGems() - 1; }
  const FillInfo* GetFillInfo() const;
  // "drum_fill_type" 0: the standard fill rules.
  static bool StandardFillRules();

  void SendHit(float ms, int gem, bool hopo, bool tapped);
  void SendMiss(float ms, int slot, int gem);
  void SendPass(float ms, int gem);
  void SendReleaseGem(float ms, int gem, float remainingMs);
  void SendSeen(float ms, int gem);
  void SendIgnore(float ms, int gem);
  void SendImplicit(float ms, int gem);
  void SendWhammy(float value);
  void SendSwingAtHopo(float ms, int gem);
  void SendHopo(float ms, int gem);
  void SendFillSwing(int fillHits, int slot, int tick, bool hitsGem, bool completion);

  UserGuid mUser;
  int mBandSlot;
  GameGemList* mGems;
  GameGemInfoList* mPlayed;
  TrackWatcherParent* mParent;
  float mSlop = 100;
  int mLastHitGem = -1;
  bool mIsCurrentTrack = false;
  int mSustainedGem = -1;
  float mSustainEnd = 0;
  float mSyncOffset = 0;
  bool mLastResultWasHit = false;
  bool mEnabled = true;
  std::vector<BeatMatchSink*> mSinks;
  SongData* mSongData;
  int mTrack;
  bool mCodaLanes = false;
  int mPassCursor = -1;
  int mSeenCursor = -1;
  bool mCheating = false;
  bool mCodaAutoplay = true;
  int mCheatError = 0;
  int mAutoplayJitter = 0;
  float mLastCodaSwing = 0;
  int mAutoplayCursor = 0;
  float mAutoplayAccuracy = 1;
  bool mWhammyArmed = false;
  int mPitchBendRange = 1;
  int mMsToFullPitchBend = 1000;
  float mSustainStart = 0;
  float mWhammyRef = -1;
  bool mCanSwitchTracks = false;
  // Whether autoplay hits hammer-on gems as hammer-ons: the chart's automatic hammer-on rule
  // marks drum gems too, which drums must not take as such.
  bool mGemsCanHopo = true;

 private:
  void CheckForAutoplay(float ms, int tick);
  void AutoplayFillGem(float ms, int gem);
  void CheckForPasses(float ms);
  void CheckForGemsSeen(float ms);
  void CheckForPitchBend(float ms);
  void CheckForCodaLanes(int tick);
  // Judgements of the current track go to the input log while it records.
  bool Logging() const;
};

// The watcher kind of a controller type: its "beatmatch_controller_mapping" kind, with
// "joypad_guitar" played as "guitar".
Symbol ControllerTypeToTrackWatcherType(Symbol controllerType);

// The implementation for the controller type's kind: "guitar" a guitar watcher; "joypad" a drum
// fill watcher on a drum track, a gamepad watcher elsewhere; null (with a notice) for another
// kind, a track that does not exist, or a user who does not play the song.
TrackWatcherImpl* NewTrackWatcherImpl(int track, bool drumTrack, const UserGuid& user, int bandSlot,
                                      Symbol controllerType, SongData* song, TrackWatcherParent* parent,
                                      DataArray* watcherConfig, DataArray* audioData);
