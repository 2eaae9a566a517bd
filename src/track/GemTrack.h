// GemTrack: the track display of a guitar, bass or drum player: its gems seen, hit, missed and
// passed, the held frets, the ending, the effects; GemTrackDir, the track directory the gems draw
// in, with the fill and mashing feedback; GemManager, which lays the gems out. Until the display
// is built, the least the gem player asks of them: every step shows nothing.
#pragma once

#include <cstdint>

#include "track/Track.h"
#include "track/TrackDir.h"

class BandTrack;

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

class GemManager {
 public:
  virtual ~GemManager() {}
  // Lays the song's gems out again from the tick.
  virtual void SetupGems(int tick) {}
};

// The instrument track directory: a track directory with the HUD half of the track.
class GemTrackDir : public TrackDir {
 public:
  virtual void KickSwing() {}
  virtual void FillNote(int slot, int velocity) {}
  // A step of a fill's progress.
  virtual void FillHit(int step) {}
  virtual void Mash(int slot) {}
  virtual void CrashFill() {}
  virtual BandTrack* GetBandTrack() { return nullptr; }
};

class GemTrack : public Track {
 public:
  explicit GemTrack(BandUser* user = nullptr) : Track(user) {}

  // Hit flags: 1 a hit, 8 played with the alternate buttons.
  enum { kHitShown = 1, kHitAlternate = 8 };

  virtual void See(float ms, int gem) {}
  virtual void Hit(float ms, int gem, int flags) {}
  // gem -1: a swing that matched no gem.
  virtual void Miss(float ms, int gem, int slot) {}
  virtual void Pass(int gem) {}
  virtual void Ignore(int gem) {}
  virtual void ReleaseGem(float ms, int gem) {}
  virtual void SetFretButtonPressed(int slot, bool pressed) {}
  bool Lefty() const override { return false; }
  virtual void SetInCoda(bool on) {}
  void Jump(float ms) override {}
  virtual void UpdateLeftyFlip() {}
  virtual void SetPlayerState(const PlayerState& state) {}
  virtual void UpdateEffects(int index) {}
  virtual GemManager* GetGemManager() { return nullptr; }
  virtual GemTrackDir* GetGemTrackDir() { return nullptr; }
};
