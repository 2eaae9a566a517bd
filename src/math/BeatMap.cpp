// BeatMap: beat numbers by interval search, and the current map.
#include "math/BeatMap.h"

#include <algorithm>
#include <cstdint>

#include "math/TempoMap.h"

// Converts between ticks and beat numbers, where a beat's number is its index in a list kept
// sorted by tick. AddBeat keeps the ticks strictly increasing, and Beat needs that both to search
// and to divide by an interval's length. The current map is a borrowed pointer that falls back to
// the default.
BeatMap gDefaultBeatMap;
BeatMap* TheBeatMap = &gDefaultBeatMap;

void SetTheBeatMap(BeatMap* map) { TheBeatMap = map ? map : &gDefaultBeatMap; }
void ResetTheBeatMap() { TheBeatMap = &gDefaultBeatMap; }

bool BeatMap::AddBeat(int tick, int level) {
  if (!mInfos.empty() && tick <= mInfos.back().tick) return false;
  mInfos.push_back({tick, level});
  return true;
}

float BeatMap::Beat(int tick) const {
  int n = int(mInfos.size());
  if (n == 0) return float(tick) / kTicksPerBeat;
  // One beat: beat 0 there, standard beats around it.
  if (n == 1) return float(int64_t(tick) - mInfos[0].tick) / kTicksPerBeat;
  int b;
  if (tick <= mInfos[0].tick) {
    b = 0;
  } else if (tick >= mInfos[size_t(n - 1)].tick) {
    b = n - 2;
  } else {
    auto it = std::lower_bound(mInfos.begin(), mInfos.end(), tick,
                               [](const BeatInfo& i, int t) { return i.tick < t; });
    // The first beat at or after the tick ends the interval; the tests above rule out both ends of
    // the list.
    b = int(it - mInfos.begin()) - 1;
  }
  const BeatInfo &lo = mInfos[size_t(b)], &hi = mInfos[size_t(b + 1)];
  // With beats at 0, 480 and 1440, tick 960 gives 1 + 480 / 960 = 1.5.
  return float(b) + float(int64_t(tick) - lo.tick) / float(int64_t(hi.tick) - lo.tick);
}

float BeatMap::BeatToTick(float beat) const {
  int n = int(mInfos.size());
  if (n == 0) return kTicksPerBeat * beat;
  if (n == 1) return float(mInfos[0].tick) + kTicksPerBeat * beat;
  int b;
  if (!(beat >= 0)) b = 0;  // NaN too
  else if (beat > float(n - 2)) b = n - 2;
  else b = int(beat);
  const BeatInfo &lo = mInfos[size_t(b)], &hi = mInfos[size_t(b + 1)];
  return float(lo.tick) + (beat - float(b)) * float(int64_t(hi.tick) - lo.tick);
}
