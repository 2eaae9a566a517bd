// GemTrack: the track of a guitar, bass or drum player. The player reports what happens to each
// gem (seen, hit, missed, passed, released) and the track passes it to its gem manager, the now
// bar and its directory; each frame it polls the gem manager and draws what follows the song's
// grid rather than its gems: measure, beat and half-beat lines, drum-fill and coda markers, the
// solo mask, and the finish lines of practice ranges and the coda.
#pragma once

#include <cstdint>

#include "bandobjects/GemTrackDir.h"
#include "script/ObjPtr.h"
#include "track/Track.h"
#include "track/TrackDir.h"

class BandTrack;
class DrumFillInfo;
class GemManager;
class TrackWidget;

// What the player hands its track once a frame.
struct PlayerState {
  bool mCrowdWarning = false;
  bool mFlag1 = false;
  float mWhammy = 0;
  bool mFlag2 = false;
  int32_t mInt = 0;
  float mFloat = 0;
  int32_t mStreak = 0;
};

class GemTrack : public Track {
 public:
  explicit GemTrack(BandUser* user = nullptr);
  ~GemTrack() override;
  GemTrack(const GemTrack&) = delete;
  GemTrack& operator=(const GemTrack&) = delete;

  // Hit flags: 1 a hit, 8 played with the alternate buttons.
  enum { kHitShown = 1, kHitAlternate = 8 };

  DataNode Handle(DataArray* msg, bool warn) override;
  void Init() override;
  void SetBonusGems(bool on) override;
  void SetGemsEnabled(float ms) override;
  void SetGemsEnabledByPlayer() override;
  void UpdateGems() override;
  float NextKickNoteMs() const override;
  RndTransformable* GetSmasher(int lane) override;
  bool Lefty() const override;
  void RebuildBeats() override;
  void Poll(float songMs) override;
  void Jump(float ms) override;
  // Null, or a directory that is not an instrument track's, leaves the track undrawn.
  void SetDir(RndDir* dir) override;
  RndDir* GetDir() override;
  BandTrack* GetBandTrack() override;
  void SetSmasherGlowing(int lane, bool glowing) override;
  void PopSmasher(int lane) override;
  void OnMissPhrase(int phrase) override;
  virtual void UpdateLeftyFlip();

  virtual void See(float ms, int gem);
  virtual void Hit(float ms, int gem, int flags);
  // gem -1: a swing that matched no gem.
  virtual void Miss(float ms, int gem, int slot);
  virtual void Pass(int gem);
  virtual void Ignore(int gem);
  virtual void ReleaseGem(float ms, int gem);
  virtual void SetFretButtonPressed(int slot, bool pressed);
  virtual void SetInCoda(bool on);
  virtual void SetPlayerState(const PlayerState& state) { mPlayerState = state; }
  virtual void UpdateEffects(int index);
  virtual GemManager* GetGemManager() { return mGemManager; }
  virtual GemTrackDir* GetGemTrackDir() { return mDir; }

  void HandleNewSong();
  void UpdateFills();
  void ResetFills(bool on) { mFillsReset = on; }
  // The gems of the lane beyond the view are playable (by the song's players) or by nobody.
  void SetEnableSlot(int lane, bool enable);
  const PlayerState& GetPlayerState() const { return mPlayerState; }
  int LastTick() const { return mLastTick; }

 private:
  // Pulls the fill's triggers as it comes onto the board; only where seen, lays its lanes too.
  void DrawFill(DrumFillInfo* info, int tick, int ahead, bool seen);
  void ClipFills(float songMs);
  TrackWidget* Widget(const char* name);
  // The widget the gem table names for the lane and kind, or null.
  TrackWidget* LaneWidget(int lane, const char* kind);
  bool KickGem(int gem) const;

  bool mFillsReset = false;
  bool mFillsDeploy = false;
  GemTrackDir* mDir = nullptr;
  int mLastTick = -1;
  GemManager* mGemManager = nullptr;
  PlayerState mPlayerState;
  // The masks the song gave the lane's gems, kept while the lane is disabled.
  std::vector<std::pair<int, int>> mSavedPlayers;
};
