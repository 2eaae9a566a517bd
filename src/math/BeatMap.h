// BeatMap: ticks to and from beat numbers through the beats a song marks, and the current beat
// map. With no beats a beat is 480 ticks; ticks beyond the marked beats extrapolate from the
// first and last intervals.
#pragma once

#include <cstddef>
#include <vector>

class BeatMap {
 public:
  struct BeatInfo {
    int tick;
    int level;  // kept for the caller (downbeat or not); conversions ignore it
  };

  // Appends a beat; false (and nothing added) unless it is later than the last one.
  bool AddBeat(int tick, int level);
  float Beat(int tick) const;
  float BeatToTick(float beat) const;

  int NumBeats() const { return int(mInfos.size()); }
  const BeatInfo& Info(int i) const { return mInfos[size_t(i)]; }

 private:
  std::vector<BeatInfo> mInfos;
};

// Empty: 480 ticks to the beat.
extern BeatMap gDefaultBeatMap;
// The current map; never null.
extern BeatMap* TheBeatMap;

// Installs a map owned by the caller (null restores the default); nothing is copied.
void SetTheBeatMap(BeatMap* map);
void ResetTheBeatMap();
