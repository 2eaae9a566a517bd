// AutoTimer: the configured budget timers that scripts set and read by name, with per-frame
// statistics (TimerStats) collected while a song plays.
#pragma once

#include <utility>
#include <vector>

#include "platform/Timer.h"

class DataArray;

class TimerStats {
 public:
  static constexpr int kMaxSamples = 128;

  // "budget" (default 0) and "critical" (default false) from the timer's configuration.
  explicit TimerStats(DataArray* cfg);

  // The first sample only sets the average; later ones update the running average, deviation and
  // maximum, the over-budget counts and the list of the largest samples.
  void CollectStats(float ms, bool critical, int criticalCount);
  // The report of one timer to the debug output, when it has samples.
  void Dump(const char* name, int criticalCount);
  // The sample at the percentile (0.99: the largest 1 per cent), from the kept largest samples.
  float PrintPctile(float pct) const;
  void Clear();

  int mCount;
  float mAvgMs;
  float mStdDevMs;
  float mMaxMs;
  int mNumOverBudget;
  float mBudget;
  bool mCritical;
  int mNumCritical;
  float mAvgMsInCriticalFrames;
  std::vector<float> mSamples;  // descending
};

class AutoTimer {
 public:
  // Makes a timer for every entry of the configuration's `timer` list whose `enable` is true, in
  // order.
  static void Init();
  // The first timer of that name, or null.
  static Timer* GetTimer(Symbol name);
  // Turning collection off with dump set dumps the statistics.
  static void SetCollectStats(bool collect, bool dump);
  static bool CollectingStats() { return sCollectingStats; }
  // The frame is critical when a timer marked critical went over its budget.
  static void ComputeCriticalFrame();
  // Once a frame while collecting: each drawn timer's last time joins its statistics.
  static void CollectTimerStats();
  static void DumpTimerStats();
  // Each drawn timer's worst (or last) time to the debug output.
  static void PrintTimers(bool worst);

  static std::vector<std::pair<Timer, TimerStats>> sTimers;
  static bool sCollectingStats;
  static bool sCriticalFrame;
  static int sCriticalFrameCount;
};
