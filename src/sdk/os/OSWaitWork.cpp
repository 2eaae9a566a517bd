// OSWaitWork: the main thread's work while it waits.
#include "sdk/os/OSWaitWork.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "sdk/os/OS.h"

namespace {
// Keeps one work function together with the thread that installed it, and runs it between short
// sleeps on that thread. The flag raised during a run makes a nested wait sleep plainly.
std::atomic<void (*)()> gWork{nullptr};
std::atomic<std::thread::id> gWorker{};
thread_local bool tWorking = false;
}  // namespace

void OSHostSetWaitWork(void (*work)()) {
  gWorker = std::this_thread::get_id();
  gWork = work;
}

bool OSHostHasWaitWork() { return gWork.load() && gWorker.load() == std::this_thread::get_id() && !tWorking; }

void OSHostRunWaitWork() {
  if (!OSHostHasWaitWork()) return;
  tWorking = true;
  gWork.load()();
  tWorking = false;
}

void OSHostSleepWorking(int64_t ticks) {
  if (ticks <= 0 || OSManualClock() || !OSHostHasWaitWork()) {
    OSSleepTicks(ticks);
    return;
  }
  const OSTime end = OSGetTime() + ticks;
  const OSTime slice = OSMillisecondsToTicks(kOSWaitWorkSlice.count());
  for (OSTime now = OSGetTime(); now < end; now = OSGetTime()) {
    // The last sleep is cut to what remains: 3 ms left under a 4 ms slice sleeps 3 ms.
    OSSleepTicks(std::min(slice, end - now));
    OSHostRunWaitWork();
  }
}
