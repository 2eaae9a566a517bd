// BeatData: one beat pattern of the drum trainer's song, as its markers on the event track give
// it (the pattern's name, template range, optional fill, tempo, metre, track speed and the drum
// sample of each slot), and the list of them built from the song's events with their note counts
// taken from the template track.
#pragma once

#include <vector>

#include "util/Symbol.h"

class BeatMap;
class DataEventList;
class GameGemList;

class BeatData {
 public:
  static constexpr int kNumSamples = 8;
  // Longer patterns (over 12 beats) show as two tab columns.
  static constexpr int kOneColumnTicks = 5760;

  BeatData() { Clear(); }
  void Clear();
  // The fill's start and end become offsets from the pattern's start.
  void Finalize();
  void SanityCheck() {}
  bool HasFill() const { return mFillStart > 0; }
  int Length() const { return mEndTick - mStartTick; }
  bool TwoColumns() const { return Length() > kOneColumnTicks; }

  Symbol mName;
  int mStartTick;
  int mEndTick;
  float mTrackSpeed;
  int mFillStart;
  int mFillEnd;
  int mNoteCount;
  int mFillNoteCount;
  bool mDisco;
  bool mTom;
  int mBpm;
  int mBeatsPerMeasure;
  int mBeatUnit;
  Symbol mSamples[kNumSamples];
  Symbol mFillSamples[kNumSamples];
};

// The song's patterns, in song order: a pattern whose markup never completes is left out.
std::vector<BeatData> BuildBeatData(DataEventList* events, const BeatMap& beats);
// Each pattern's notes and its fill's notes (plus one) from the template gems; a pattern that
// starts after the last gem, and those after it, keep their counts.
void CountBeatNotes(std::vector<BeatData>& patterns, const GameGemList& templates);
