// The main thread's work while it waits on the host: run between the slices of a wait on the
// thread that set it, never on another, never inside itself.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sdk/os/OS.h"
#include "sdk/os/OSWaitWork.h"

namespace {
std::atomic<int> gRuns{0};
std::atomic<int> gNested{0};
void CountRun() {
  gRuns++;
  // The work waiting in turn runs no work inside itself.
  if (OSHostHasWaitWork()) gNested++;
  OSHostRunWaitWork();
}
}  // namespace

TEST(OSWaitWork, AWaitRunsTheWorkBetweenItsSlicesOnTheThreadThatSetIt) {
  gRuns = 0;
  gNested = 0;
  OSHostSetWaitWork(CountRun);
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Done once the work has run three times: the wait cannot end before it has.
  std::thread other([&] {
    EXPECT_FALSE(OSHostHasWaitWork());
    OSHostRunWaitWork();
    while (gRuns.load() < 3) std::this_thread::yield();
    std::lock_guard<std::mutex> lk(m);
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lk(m);
    OSHostWaitWorking(cv, lk, [&] { return done; });
    EXPECT_TRUE(done);
  }
  other.join();
  EXPECT_GE(gRuns.load(), 3);
  EXPECT_EQ(gNested.load(), 0);
  // Without work a wait is a plain wait.
  OSHostSetWaitWork(nullptr);
  const int runs = gRuns.load();
  std::unique_lock<std::mutex> lk(m);
  OSHostWaitWorking(cv, lk, [&] { return done; });
  EXPECT_EQ(gRuns.load(), runs);
}

TEST(OSWaitWork, ASleepOfTheHostsTimeRunsTheWorkAndTheManualClocksDoesNot) {
  gRuns = 0;
  OSHostSetWaitWork(CountRun);
  const OSTime start = OSGetTime();
  OSHostSleepWorking(OSMillisecondsToTicks(5 * kOSWaitWorkSlice.count()));
  EXPECT_GE(OSGetTime() - start, OSMillisecondsToTicks(5 * kOSWaitWorkSlice.count()));
  EXPECT_GE(gRuns.load(), 1);
  OSSetManualClock(true);
  const int runs = gRuns.load();
  const OSTime manual = OSGetTime();
  OSHostSleepWorking(OSMillisecondsToTicks(100));
  EXPECT_EQ(OSGetTime() - manual, OSMillisecondsToTicks(100));
  EXPECT_EQ(gRuns.load(), runs);
  OSSetManualClock(false);
  OSHostSetWaitWork(nullptr);
}
