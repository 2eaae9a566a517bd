// GameGem: building a gem and recomputing its times.
#include "songdata/GameGem.h"

#include <cmath>

#include "math/TempoMap.h"
#include "songdata/BeatMatchUtl.h"

namespace {
// A sustain past 16 bits is held at the longest one rather than wrapping to a short one.
uint16_t Duration16(double v) {
  // Written as a negation so that NaN gives 0 too; it would fail both comparisons and reach the
  // cast.
  if (!(v > 0)) return 0;
  return v >= 65535 ? 65535 : uint16_t(v);
}
}  // namespace

// Only a forced hammer-on sets kNoStrum here. The automatic rule needs the gem before this one, so
// GameGemList applies it after construction.
GameGem::GameGem(const MultiGemInfo& info)
    : mMs(info.mMs), mTick(info.mTick), mDurationMs(Duration16(std::trunc(info.mDurationMs))),
      mDurationTicks(Duration16(info.mDurationTicks)), mSlots(uint8_t(info.mSlots)),
      mFlags(uint8_t((info.mStrumRule == kGemForcedHopo ? kNoStrum : 0) |
                     (info.mIgnoreDuration ? kIgnoreDuration : 0))),
      mPlayers(uint8_t(info.mPlayers)) {}

int GameGem::NumSlots() const { return GemNumSlots(mSlots); }

bool GameGem::PlayableBy(int player) const { return GemPlayableBy(mPlayers, player); }

void GameGem::RecalculateTimes(TempoMap* map) {
  mMs = map->TickToTime(float(mTick));
  // The length is the difference of two mapped times, so a tempo change inside the sustain is
  // counted. mMs must already be the new start.
  mDurationMs = Duration16(double(map->TickToTime(float(int64_t(mTick) + mDurationTicks))) - mMs);
}

void GameGem::CopyGem(const GameGem* other, int tickOffset) {
  int64_t tick = int64_t(other->mTick) + tickOffset;
  // The 64-bit sum is held at the int limits, so a large offset can't wrap to the other end of the
  // song.
  mTick = tick > INT32_MAX ? INT32_MAX : tick < INT32_MIN ? INT32_MIN : int(tick);
  mDurationTicks = other->mDurationTicks;
  mSlots = other->mSlots;
  mFlags = uint8_t((mFlags & ~(kNoStrum | kIgnoreDuration)) | (other->mFlags & (kNoStrum | kIgnoreDuration)));
}

bool GameGemCmp(const GameGem& gem, float ms) { return gem.GetMs() < ms; }
bool GameGemTickCmp(const GameGem& gem, int tick) { return gem.GetTick() < tick; }
