// BeatMatcher: one instrument player's hit coordinator. For now only what the parsed song calls:
// the tracks it is told of once the song is loaded; its watchers and the rest come with hit
// detection.
#pragma once

#include <vector>

#include "songdata/BeatMatchUtl.h"
#include "util/Symbol.h"

class BeatMatcher {
 public:
  virtual ~BeatMatcher() {}

  // One call per track of the loaded song, in track order.
  virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumTrack);
  virtual void PostLoad() {}

  int NumTracks() const { return int(mTrackTypes.size()); }
  BeatmatchTrackType TrackType(int track) const { return mTrackTypes[size_t(track)]; }

 private:
  std::vector<BeatmatchTrackType> mTrackTypes;
};
