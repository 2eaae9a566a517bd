// PhraseDB: one difficulty's phrases, per track and type.
#pragma once

#include "songdata/PhraseList.h"
#include "songdata/TrackTable.h"

class PhraseDB {
 public:
  void AddTrack(int track);
  // The new track shares track's phrases.
  void CopyTrack(int track);
  // A track that does not exist takes nothing.
  void AddPhrase(BeatmatchPhraseType type, int track, float ms, int tick, float durationMs, int durationTicks);
  // Null for a track or type that does not exist.
  PhraseList* GetPhraseList(int track, BeatmatchPhraseType type) const;
  int NumTracks() const { return mTracks.Size(); }

 private:
  TrackTable<PhraseListCollection> mTracks;
};
