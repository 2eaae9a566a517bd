// AutoTimer: budget timers from the configuration, and their statistics.
#include "platform/AutoTimer.h"

#include <cmath>

#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "util/MakeString.h"

// Keeps each enabled timer paired with its statistics and reports both to the debug output. Init
// fills the list from the configuration; then CollectTimerStats, while collection is on, first
// decides whether the frame is critical and then feeds each drawn timer's last time to its
// TimerStats. DumpTimerStats prints the results and starts the counts afresh. GetTimer returns
// pointers into this vector, so they do not survive another Init.
std::vector<std::pair<Timer, TimerStats>> AutoTimer::sTimers;
bool AutoTimer::sCollectingStats = false;
bool AutoTimer::sCriticalFrame = false;
int AutoTimer::sCriticalFrameCount = 0;

TimerStats::TimerStats(DataArray* cfg) : mBudget(0), mCritical(false) {
  Clear();
  if (cfg) {
    cfg->FindData("budget", mBudget, false);
    cfg->FindData("critical", mCritical, false);
  }
}

// Budget and critical flag are left alone: they come from the configuration and must outlast the
// clearing after each dump.
void TimerStats::Clear() {
  mCount = 0;
  mAvgMs = 0;
  mStdDevMs = 0;
  mMaxMs = 0;
  mNumOverBudget = 0;
  mNumCritical = 0;
  mAvgMsInCriticalFrames = 0;
  mSamples.clear();
}

void TimerStats::CollectStats(float ms, bool critical, int criticalCount) {
  mCount++;
  if (mCount == 1) {
    mAvgMs = ms;
    return;
  }
  // Running mean: an average of 10 followed by a second sample of 16 gives 10 + 6 / 2 = 13. The
  // deviation is measured from that new mean, |16 - 13| = 3, and averaged the same way to 1.5; it
  // is a mean absolute deviation, with no squares or root.
  mAvgMs += (ms - mAvgMs) / float(mCount);
  mStdDevMs += (std::fabs(ms - mAvgMs) - mStdDevMs) / float(mCount);
  if (ms > mMaxMs) mMaxMs = ms;
  if (mBudget > 0 && ms > mBudget) {
    mNumOverBudget++;
    if (critical) {
      mNumCritical++;
      int n = criticalCount > 0 ? criticalCount : mNumCritical;
      mAvgMsInCriticalFrames += (ms - mAvgMsInCriticalFrames) / float(n);
    }
  }
  // Insert into the descending list of the largest samples.
  auto at = mSamples.begin();
  while (at != mSamples.end() && *at >= ms) ++at;
  // A full list ignores a sample no larger than its smallest entry; a larger one goes in and
  // pushes the smallest out.
  if (int(at - mSamples.begin()) >= kMaxSamples) return;
  mSamples.insert(at, ms);
  if (int(mSamples.size()) > kMaxSamples) mSamples.pop_back();
}

float TimerStats::PrintPctile(float pct) const {
  if (mSamples.empty()) return mAvgMs;
  // Counts down from the largest sample: at 0.99 with 250 samples the index is 2, the third
  // largest. Once the index passes the 128 kept samples, the smallest kept one is returned.
  int idx = int((1.0f - pct) * float(mCount));
  if (idx >= int(mSamples.size())) idx = int(mSamples.size()) - 1;
  return mSamples[idx < 0 ? 0 : idx];
}

void TimerStats::Dump(const char* name, int criticalCount) {
  // Also keeps the percentage below from dividing by zero.
  if (mCount == 0) return;
  TheDebug << MakeString("%s: avg %s dev %s max %s 99%% %s", name, FormatTime(mAvgMs),
                         FormatTime(mStdDevMs), FormatTime(mMaxMs), FormatTime(PrintPctile(0.99f)));
  if (mBudget > 0) {
    TheDebug << MakeString(" over budget %s: %d of %d (%.1f%%)", FormatTime(mBudget), mNumOverBudget,
                           mCount, 100.0f * float(mNumOverBudget) / float(mCount));
  }
  if (mCritical) {
    TheDebug << MakeString(" critical: %d of %d frames, avg %s", mNumCritical, criticalCount,
                           FormatTime(mAvgMsInCriticalFrames));
  }
  TheDebug << "\n";
}

void AutoTimer::Init() {
  sTimers.clear();
  DataArray* cfg = SystemConfig("timer");
  if (!cfg) return;
  for (int i = 1; i < cfg->Size(); i++) {
    if (cfg->Type(i) != kDataArray) continue;
    DataArray* entry = cfg->Array(i);
    bool enable = false;
    entry->FindData("enable", enable, false);
    if (enable) sTimers.emplace_back(Timer(entry), TimerStats(entry));
  }
}

Timer* AutoTimer::GetTimer(Symbol name) {
  for (auto& [timer, stats] : sTimers) {
    if (timer.Name() == name) return &timer;
  }
  return nullptr;
}

void AutoTimer::SetCollectStats(bool collect, bool dump) {
  sCollectingStats = collect;
  if (!collect && dump) DumpTimerStats();
}

void AutoTimer::ComputeCriticalFrame() {
  sCriticalFrame = false;
  for (auto& [timer, stats] : sTimers) {
    // The first timer over budget ends the search, so a frame counts once however many exceed
    // theirs. With the default budget of 0, a critical timer makes the frame critical with any
    // time above 0.
    if (stats.mCritical && timer.GetLastMs() > stats.mBudget) {
      sCriticalFrame = true;
      sCriticalFrameCount++;
      return;
    }
  }
}

void AutoTimer::CollectTimerStats() {
  if (!sCollectingStats) return;
  ComputeCriticalFrame();
  for (auto& [timer, stats] : sTimers) {
    if (timer.Draw()) stats.CollectStats(timer.GetLastMs(), sCriticalFrame, sCriticalFrameCount);
  }
}

void AutoTimer::DumpTimerStats() {
  int critical = sCriticalFrameCount > 0 ? sCriticalFrameCount : 1;
  for (auto& [timer, stats] : sTimers) {
    if (timer.Draw()) stats.Dump(timer.Name().Str(), critical);
  }
  // Timers that are not drawn are cleared too, together with the shared frame count, so the next
  // collection starts from zero.
  for (auto& [timer, stats] : sTimers) stats.Clear();
  sCriticalFrameCount = 0;
}

void AutoTimer::PrintTimers(bool worst) {
  for (auto& [timer, stats] : sTimers) {
    if (!timer.Draw()) continue;
    TheDebug << MakeString("%s: %s\n", timer.Name(), FormatTime(worst ? timer.GetWorstMs() : timer.GetLastMs()));
  }
}
