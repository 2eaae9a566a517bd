// DrumMixDB: one difficulty's drum-mix changes (the submix names a drum track switches to) by
// tick, per track.
#pragma once

#include "songdata/TickedInfo.h"
#include "songdata/TrackTable.h"
#include "util/String.h"

class DrumMixDB {
 public:
  void AddTrack(int track);
  // The new track shares track's changes.
  void CopyTrack(int track);
  // Refused for a tick earlier than the track's last change, or a track that does not exist.
  bool AddMix(int track, int tick, const char* name);
  // Null for a track that does not exist.
  TickedInfoCollection<String>* GetMixList(int track) const { return mMixes.Get(track); }
  int NumTracks() const { return mMixes.Size(); }

 private:
  TrackTable<TickedInfoCollection<String>> mMixes;
};
