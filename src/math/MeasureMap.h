// MeasureMap: ticks to measure, beat and tick within the beat through a song's time-signature
// changes. A measure of num/den lasts num × 1920 / den ticks; beats are always quarter notes
// of 480 ticks.
#pragma once

#include <cstddef>
#include <vector>

class MeasureMap {
 public:
  struct TimeSigChange {
    int measure;  // from 0
    int numerator;
    int denominator;
    int tick;
  };

  // Holds 4/4 from measure 0.
  MeasureMap();

  // A change from a measure on: refused (false) for a measure not after the last change's
  // unless forced. Measure 0 replaces the initial signature while it is the only change, or
  // when forced. Signatures shorter than a tick are refused.
  bool AddTimeSignature(int measure, int num, int den, bool force);

  // All 0-based; integer divisions truncate toward zero.
  void TickToMeasureBeatTick(int tick, int& measure, int& beat, int& tickInBeat,
                             int& beatsPerMeasure) const;
  void TickToMeasureBeatTick(int tick, int& measure, int& beat, int& tickInBeat) const;

  int NumChanges() const { return int(mChanges.size()); }
  const TimeSigChange& Change(int i) const { return mChanges[size_t(i)]; }

 private:
  std::vector<TimeSigChange> mChanges;
};

// "measure:beat:tick" counted from 1, 1 and 0 ("%d:%d:%03d"), or "negative tick". The text stays
// valid until this thread has formatted 8 more.
const char* TickFormat(int tick, const MeasureMap& map);
