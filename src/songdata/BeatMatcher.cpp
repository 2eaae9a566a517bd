// BeatMatcher: the tracks of the song.
#include "songdata/BeatMatcher.h"

void BeatMatcher::AddTrack(int track, Symbol name, Symbol instrument, bool drumTrack) {
  mTrackTypes.push_back(InstrumentToTrackType(instrument));
}
