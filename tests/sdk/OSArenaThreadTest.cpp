/*
 * Checks the arena allocator by allocating and freeing, and the thread calls by running real
 * workers. Each worker struct holds its OSThread beside the atomics it reports through, and a
 * static Run receives the struct as its argument. The tests spin with OSYieldThread until an
 * atomic shows how far the thread has come, then ask for the stop and join. The structs live on
 * the test's stack, so the join must precede the return.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "sdk/os/OS.h"

TEST(OSArena, BlocksAreAlignedAndComeBackWhole) {
  OSReserveArenas(64u << 20, 128u << 20);  // no change once reserved
  ASSERT_TRUE(OSArenasReserved());
  uint32_t before = OSArenaAllocatableSize(kOSArena2, 32);
  void* a = OSAllocFromArena(kOSArena2, 1000, 64);
  void* b = OSAllocFromArena(kOSArena2, 1000, 4096);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(uintptr_t(a) % 64, 0u);
  EXPECT_EQ(uintptr_t(b) % 4096, 0u);
  // 3.75 GiB: an oversized request must give null and leave the arena's size as it was.
  EXPECT_EQ(OSAllocFromArena(kOSArena2, 0xF0000000u, 32), nullptr);
  OSFreeToArena(kOSArena2, a);
  OSFreeToArena(kOSArena2, b);
  EXPECT_EQ(OSArenaAllocatableSize(kOSArena2, 32), before);
}

namespace {
struct Worker {
  OSThread mThread;
  std::atomic<int> mWakes{0};
  static void* Run(void* arg) {
    Worker* w = static_cast<Worker*>(arg);
    while (!OSThreadStopRequested(&w->mThread)) {
      OSSuspendThread(&w->mThread);
      w->mWakes++;
    }
    return nullptr;
  }
};
}  // namespace

TEST(OSThread, ResumesAreKeptAndStopsAreAskedFor) {
  Worker w;
  ASSERT_TRUE(OSCreateThread(&w.mThread, Worker::Run, &w, 0x1000, 17, false));
  OSResumeThread(&w.mThread);  // starts it
  OSResumeThread(&w.mThread);  // a wake-up before it suspends is not lost
  while (w.mWakes.load() < 1) OSYieldThread();
  // The worker may be suspended again by now, so the request itself has to end that suspension or
  // the join would hang.
  OSRequestStop(&w.mThread);
  OSJoinThread(&w.mThread);
  EXPECT_GE(w.mWakes.load(), 1);
}

namespace {
struct Waiter {
  OSThread mThread;
  std::atomic<int> mFirst{0};  // 1: the first wait ran its course and told no stop; 2: it told one
  std::atomic<bool> mStopSeen{false};
  static void* Run(void* arg) {
    Waiter* w = static_cast<Waiter*>(arg);
    w->mFirst = OSThreadWaitForStop(&w->mThread, 1) ? 2 : 1;
    if (w->mFirst == 1) w->mStopSeen = OSThreadWaitForStop(&w->mThread, 600000);
    return nullptr;
  }
};
}  // namespace

TEST(OSThread, AWaitForAStopEndsWhenTheStopIsAskedFor) {
  Waiter w;
  ASSERT_TRUE(OSCreateThread(&w.mThread, Waiter::Run, &w, 0x1000, 17, false));
  OSResumeThread(&w.mThread);
  while (w.mFirst.load() == 0) OSYieldThread();
  // The stop is asked for only after this, so the first wait can end only by its 1 ms running out.
  EXPECT_EQ(w.mFirst.load(), 1);
  OSRequestStop(&w.mThread);
  // The second wait, of ten minutes, ends here.
  OSJoinThread(&w.mThread);
  EXPECT_TRUE(w.mStopSeen.load());
}
