// OS time base: the host's monotonic clock scaled to the console's timer rate, or the manual clock.
#include "sdk/os/OS.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> gManual{false};
std::atomic<OSTime> gManualNow{0};

OSTime HostNow() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  int64_t ns = duration_cast<nanoseconds>(steady_clock::now() - start).count();
  // ticks = ns * rate / 1e9, in 128 bits so a long run cannot overflow.
  return OSTime(__int128(ns) * OS_TIMER_CLOCK / 1000000000);
}
}  // namespace

OSTime OSGetTime() { return gManual.load() ? gManualNow.load() : HostNow(); }

OSTick OSGetTick() { return OSTick(uint64_t(OSGetTime())); }

void OSSleepTicks(OSTime ticks) {
  if (ticks <= 0) {
    OSYieldThread();
  } else if (gManual.load()) {
    gManualNow += ticks;
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(int64_t(__int128(ticks) * 1000000000 / OS_TIMER_CLOCK)));
  }
}

void OSSleepMilliseconds(int ms) { OSSleepTicks(OSMillisecondsToTicks(ms)); }

void OSYieldThread() { std::this_thread::yield(); }

void OSSetManualClock(bool on) {
  if (on && !gManual.load()) gManualNow = HostNow();
  gManual = on;
}

bool OSManualClock() { return gManual.load(); }

void OSAdvanceClock(OSTime ticks) { gManualNow += ticks; }
