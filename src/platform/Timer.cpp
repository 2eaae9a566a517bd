// Timer: ticks of the time base (bus clock / 4), converted with precomputed factors.
#include "platform/Timer.h"

#include "script/DataArray.h"
#include "sdk/os/OS.h"
#include "util/MakeString.h"

// Accumulates time-base ticks while a stopwatch runs and turns them into milliseconds lap by lap.
// Start and Stop nest through mRunning, and ticks reach mCycles when Stop, Split or Restart banks
// them. Reset then converts the bank into the last time and updates the worst one.
bool Timer::sSlowFrame = false;
double Timer::sCycles2Ms = 1000.0 / OS_TIMER_CLOCK;
float Timer::sLowCycles2Ms = float(1000.0 / OS_TIMER_CLOCK);
float Timer::sHighCycles2Ms = float(1000.0 / OS_TIMER_CLOCK * 4294967295.0);

Timer::Timer()
    : mStart(0), mCycles(0), mLastMs(0), mWorstMs(0), mWorstMsFrame(0), mFrame(0), mRunning(0),
      mBudget(0), mDraw(true) {}

Timer::Timer(DataArray* cfg) : Timer() {
  if (!cfg) return;
  mName = cfg->Sym(0);
  cfg->FindData("budget", mBudget, false);
  cfg->FindData("draw", mDraw, false);
}

void Timer::Init() {
  sCycles2Ms = 1000.0 / OS_TIMER_CLOCK;
  sLowCycles2Ms = float(sCycles2Ms);
  sHighCycles2Ms = float(sCycles2Ms * 4294967295.0);
}

// Converts the two 32-bit halves separately, each with its own factor, and adds the results.
float Timer::CyclesToMs(int64_t cycles) {
  uint64_t c = uint64_t(cycles);
  return float(uint32_t(c)) * sLowCycles2Ms + float(uint32_t(c >> 32)) * sHighCycles2Ms;
}

void Timer::Start() {
  if (mRunning++ == 0) mStart = OSGetTime();
}

void Timer::Stop() {
  if (mRunning <= 0) return;
  if (--mRunning == 0) mCycles += OSGetTime() - mStart;
}

void Timer::Split() {
  if (mRunning <= 0) return;
  OSTime now = OSGetTime();
  mCycles += now - mStart;
  mStart = now;
}

void Timer::Restart() {
  OSTime now = OSGetTime();
  if (mRunning > 0) mCycles += now - mStart;
  // Reset zeroes the running count, so nested Starts collapse to one and a single Stop then ends
  // the timing.
  Reset();
  mRunning = 1;
  mStart = now;
}

void Timer::Reset() {
  SetLastMs(CyclesToMs(mCycles));
  mCycles = 0;
  mRunning = 0;
  mFrame++;
  // A worst time recorded at lap 0 survives until mFrame reaches 61, since 0 + 60 < 61.
  if (mWorstMsFrame + kWorstResetFrames < mFrame) {
    mWorstMs = 0;
    mWorstMsFrame = 0;
  }
}

void Timer::SetLastMs(float ms) {
  mLastMs = ms;
  if (ms >= mWorstMs) {
    mWorstMs = ms;
    mWorstMsFrame = mFrame;
  }
}

void Timer::Sleep(int ms) {
  if (ms == 0) {
    OSYieldThread();
  } else {
    // The time base runs at a quarter of the bus clock, hence bus clock / 4000 ticks per
    // millisecond.
    OSSleepTicks(OSTime(ms) * (OS_BUS_CLOCK / 4000));
  }
}

const char* FormatTime(float ms) {
  if (ms < 0.001f) return MakeString("%.2fns", ms * 1000000.0f);
  if (ms < 1.0f) return MakeString("%.2fus", ms * 1000.0f);
  if (ms >= 1000.0f) return MakeString("%.2fs", ms / 1000.0f);
  return MakeString("%.2fms", ms);
}
