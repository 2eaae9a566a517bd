/*
 * Checks OSGetTime on the manual clock, by exact differences, and on the host's, by a lower bound
 * only.
 */
#include <gtest/gtest.h>

#include "sdk/os/OS.h"

TEST(OSTime, ManualClockMovesOnlyWhenAdvancedOrSlept) {
  OSSetManualClock(true);
  OSTime t0 = OSGetTime();
  EXPECT_EQ(OSGetTime(), t0);
  OSSleepMilliseconds(20000);  // returns at once
  EXPECT_EQ(OSGetTime() - t0, OSMillisecondsToTicks(20000));
  OSAdvanceClock(OSMillisecondsToTicks(5));
  EXPECT_EQ(OSTicksToMilliseconds(OSGetTime() - t0), 20005);
  // The clock mode is global: left on, it would freeze time for later tests.
  OSSetManualClock(false);
}

TEST(OSTime, HostClockRunsForward) {
  OSTime a = OSGetTime();
  OSSleepMilliseconds(2);
  OSTime b = OSGetTime();
  EXPECT_GE(OSTicksToMilliseconds(b - a), 2);
}
