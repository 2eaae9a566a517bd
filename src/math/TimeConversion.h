// TimeConversion: song time in milliseconds, seconds, ticks and beats through the current tempo
// and beat maps.
#pragma once

#include "math/BeatMap.h"
#include "math/TempoMap.h"

// A float tick truncated toward zero to a whole tick; out-of-range values and NaN are held at
// the int range (NaN as 0).
inline int TruncateTick(float tick) {
  if (!(tick > -2147483648.0f)) return tick < 0 ? -2147483647 - 1 : 0;
  if (!(tick < 2147483648.0f)) return 2147483647;
  return int(tick);
}

inline float MsToTick(float ms) { return TheTempoMap->TimeToTick(ms); }
inline float TickToMs(float tick) { return TheTempoMap->TickToTime(tick); }
inline float MsToBeat(float ms) { return TheBeatMap->Beat(TruncateTick(MsToTick(ms))); }
inline float BeatToMs(float beat) { return TickToMs(TheBeatMap->BeatToTick(beat)); }
inline float TickToBeat(int tick) { return TheBeatMap->Beat(tick); }
inline float BeatToTick(float beat) { return TheBeatMap->BeatToTick(beat); }
inline float SecondsToBeat(float s) { return MsToBeat(1000 * s); }
inline float TickToSeconds(float tick) { return TickToMs(tick) / 1000; }
inline float BeatToSeconds(float beat) { return BeatToMs(beat) / 1000; }
