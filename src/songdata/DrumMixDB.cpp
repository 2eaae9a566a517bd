// DrumMixDB: the per-track mix lists.
#include "songdata/DrumMixDB.h"

// Stores drum-mix names by tick, one list per track; AddMix returns false when the track has none.
void DrumMixDB::AddTrack(int) { mMixes.Add(new TickedInfoCollection<String>); }

void DrumMixDB::CopyTrack(int track) { mMixes.Share(track); }

bool DrumMixDB::AddMix(int track, int tick, const char* name) {
  TickedInfoCollection<String>* mixes = mMixes.Get(track);
  return mixes && mixes->AddInfo(tick, String(name));
}
