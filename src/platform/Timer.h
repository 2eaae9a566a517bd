// Timer: a stopwatch on the processor's time base that accumulates ticks and keeps the last and
// worst times in milliseconds.
#pragma once

#include <cstdint>

#include "util/Symbol.h"

class DataArray;

class Timer {
 public:
  // A worst time is forgotten this many laps after it was recorded.
  static const int kWorstResetFrames = 60;

  Timer();
  // Named by the configuration's first symbol; "budget" (float) and "draw" (bool) when present.
  explicit Timer(DataArray* cfg);

  // Counted: only the outermost Start takes the time and only the matching Stop banks it.
  void Start();
  void Stop();
  bool Running() const { return mRunning > 0; }
  // Banks the running time without stopping.
  void Split();
  // Banks the running time, records it as the last time, and starts again from now.
  void Restart();
  // Records the banked time as the last time, clears it and the running count, and counts a lap.
  void Reset();
  void SetLastMs(float ms);

  // The banked time in ms (a running timer's time since its start is banked by Split).
  float Ms() const { return CyclesToMs(mCycles); }
  float SplitMs() {
    Split();
    return Ms();
  }
  float GetLastMs() const { return mLastMs; }
  float GetWorstMs() const { return mWorstMs; }
  int GetWorstMsFrame() const { return mWorstMsFrame; }
  int Frame() const { return mFrame; }
  Symbol Name() const { return mName; }
  float Budget() const { return mBudget; }
  bool Draw() const { return mDraw; }

  // The milliseconds per tick; before any timer is read.
  static void Init();
  // 0 yields the thread.
  static void Sleep(int ms);
  static float CyclesToMs(int64_t cycles);

  // Set by code that knows the frame will stall (loading), so it is not reported as slow; the
  // system poll clears it each frame.
  static bool sSlowFrame;

  static double sCycles2Ms;
  static float sLowCycles2Ms;
  static float sHighCycles2Ms;

 private:
  // The whole 64-bit time base, so a timer that runs for more than a minute keeps its time.
  int64_t mStart;
  int64_t mCycles;
  float mLastMs;
  float mWorstMs;
  int mWorstMsFrame;
  int mFrame;
  Symbol mName;
  int mRunning;
  float mBudget;
  bool mDraw;
};

// A time for people: "%.2fns" below 0.001 ms, "%.2fus" below 1 ms, "%.2fs" from 1000 ms, else
// "%.2fms". The text lives in the formatted-text ring.
const char* FormatTime(float ms);
