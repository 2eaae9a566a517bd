// SongPos: a position in the song as the tempo, beat and measure maps give it for a song time.
// It lives beside those maps so that the task manager, below the song data, can hold one.
#pragma once

class SongPos {
 public:
  SongPos() {}
  SongPos(float totalTick, float totalBeat, int measure, int beat, int tick)
      : mTotalTick(totalTick), mTotalBeat(totalBeat), mMeasure(measure), mBeat(beat), mTick(tick) {}

  float GetTotalTick() const { return mTotalTick; }
  float GetTotalBeat() const { return mTotalBeat; }
  int GetMeasure() const { return mMeasure; }
  // The beat within the measure and the tick within the beat.
  int GetBeat() const { return mBeat; }
  int GetTick() const { return mTick; }

 private:
  float mTotalTick = 0;
  float mTotalBeat = 0;
  int mMeasure = 0;
  int mBeat = 0;
  int mTick = 0;
};
