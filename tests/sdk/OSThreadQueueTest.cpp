// Thread queues: a thread sleeps with interrupts disabled and gives the lock up meanwhile, so the
// handler that wakes it can run; it wakes with its levels of the lock back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/os/OS.h"

TEST(OSThreadQueue, ASleeperGivesUpEveryLevelOfTheLockUntilWoken) {
  OSThreadQueue queue;
  OSInitThreadQueue(&queue);
  std::atomic<bool> woken{false};
  std::thread sleeper([&] {
    bool outer = OSDisableInterrupts();
    bool inner = OSDisableInterrupts();  // nested: both levels are given up while asleep
    OSSleepThread(&queue);
    woken = true;
    EXPECT_EQ(OSAudioLockDepth(), 2);
    OSRestoreInterrupts(inner);
    OSRestoreInterrupts(outer);
  });
  // The handler: it can take the lock only once the sleeper is asleep.
  for (;;) {
    bool level = OSDisableInterrupts();
    bool asleep = queue.mSleepers.load() == 1;
    if (asleep) OSWakeupThread(&queue);
    OSRestoreInterrupts(level);
    if (asleep) break;
    std::this_thread::yield();
  }
  sleeper.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(queue.mSleepers.load(), 0);
}

TEST(OSThreadQueue, AWakeWithNobodyAsleepIsLostAndAHookRunsTheWorldMeanwhile) {
  static OSThreadQueue queue;
  OSInitThreadQueue(&queue);
  OSWakeupThread(&queue);  // nobody asleep: lost
  static int calls = 0;
  calls = 0;
  OSHostSetSleepHook([](OSThreadQueue* q) {
    // Interrupts are enabled while the hook runs.
    EXPECT_EQ(OSAudioLockDepth(), 0);
    if (++calls == 3) OSWakeupThread(q);
  });
  bool level = OSDisableInterrupts();
  OSSleepThread(&queue);
  EXPECT_EQ(OSAudioLockDepth(), 1);
  OSRestoreInterrupts(level);
  OSHostSetSleepHook(nullptr);
  EXPECT_EQ(calls, 3);
}
