// DrumPlayer: the drum sounds of hits during drum fills and the coda, by the drum controller's
// sample lanes, from the song's "drum_solo" list or an override, else the built-in sequences.
#pragma once

#include "util/Symbol.h"

class DataArray;

class DrumPlayer {
 public:
  // audioData is the song's audio description (may be null; not owned).
  explicit DrumPlayer(DataArray* audioData);
  ~DrumPlayer();
  DrumPlayer(const DrumPlayer&) = delete;
  DrumPlayer& operator=(const DrumPlayer&) = delete;

  // The sound set is always "drum_solo", whatever is asked.
  void Play(int sampleLane, float db, Symbol sampleSet);
  // The sequence a hit of the lane plays; null when there is no list to play from.
  const char* SequenceName(int sampleLane) const;
  void OverrideDrumSamples(DataArray* samples);
  void ResetDrumSamples();

 private:
  DataArray* SampleList() const;

  float mAttenuation = 0;
  DataArray* mAudioData;
  DataArray* mOverride = nullptr;  // one reference held
};
