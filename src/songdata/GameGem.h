// GameGem: one gem of a chart (a single note or a chord of up to eight slots) with its start,
// sustain and strum rule; MultiGemInfo, a finished gem as the chart parser hands it over.
#pragma once

#include <cstdint>

class TempoMap;

// How a gem is to be played: strum rule of MultiGemInfo.
enum GemStrumRule {
  kGemForcedHopo = 0,   // a hammer-on whatever the spacing
  kGemForcedStrum = 1,
  kGemAutoHopo = 2,     // by the automatic hammer-on rule
};

struct MultiGemInfo {
  int mTrack = 0;
  int mSlots = 0;  // bit i = slot i
  float mMs = 0;
  float mDurationMs = 0;
  int mTick = 0;
  int mDurationTicks = 0;
  bool mIgnoreDuration = false;
  int mPlayers = 0;  // 0 = every player
  int mStrumRule = kGemAutoHopo;
};

class GameGem {
 public:
  GameGem() {}
  explicit GameGem(const MultiGemInfo& info);

  float GetMs() const { return mMs; }
  int GetTick() const { return mTick; }
  // The sustain, truncated and held at 16 bits.
  int GetDurationMs() const { return mDurationMs; }
  int GetDurationTicks() const { return mDurationTicks; }
  int GetSlots() const { return mSlots; }
  int NumSlots() const;
  // A hammer-on or pull-off gem: no strum needed.
  bool NoStrum() const { return mFlags & kNoStrum; }
  void SetNoStrum(bool on) { mFlags = uint8_t(on ? mFlags | kNoStrum : mFlags & ~kNoStrum); }
  // No sustain, whatever the duration.
  bool IgnoreDuration() const { return mFlags & kIgnoreDuration; }
  int GetPlayers() const { return mPlayers; }
  void SetPlayers(int players) { mPlayers = uint8_t(players); }
  bool PlayableBy(int player) const;

  // Times from the ticks through the map.
  void RecalculateTimes(TempoMap* map);
  // Tick (other's plus offset), tick duration, slots and flags from other; times and players are
  // left for the caller to recompute.
  void CopyGem(const GameGem* other, int tickOffset);

  bool operator<(const GameGem& other) const { return mMs < other.mMs; }

 private:
  static constexpr uint8_t kNoStrum = 0x80;
  static constexpr uint8_t kIgnoreDuration = 0x40;

  float mMs = 0;
  int mTick = 0;
  uint16_t mDurationMs = 0;
  uint16_t mDurationTicks = 0;
  uint8_t mSlots = 0;
  uint8_t mFlags = 0;
  uint8_t mPlayers = 0;
};

// The binary searches over a list: a gem's time before ms, its tick before tick.
bool GameGemCmp(const GameGem& gem, float ms);
bool GameGemTickCmp(const GameGem& gem, int tick);
