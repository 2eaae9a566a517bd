/*
 * Counts button presses through callbacks that bump atomics, then runs each way out of the process
 * in a death test, since none of them returns.
 */
#include "sdk/os/OSPower.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

namespace {
std::atomic<int> gPowerPresses{0};
std::atomic<int> gResetPresses{0};
void OnPower() { gPowerPresses++; }
void OnReset() { gResetPresses++; }
}  // namespace

TEST(OSPower, TheHostSignalsPressTheButtons) {
  // The callbacks are global, so the old ones are kept and put back at the end.
  OSPowerCallback oldPower = OSSetPowerCallback(OnPower);
  OSResetCallback oldReset = OSSetResetCallback(OnReset);
  gPowerPresses = gResetPresses = 0;
  raise(SIGINT);
  raise(SIGTERM);
  raise(SIGHUP);
  raise(SIGUSR1);
  OSHostPressReset();
  // Four signals and one direct press make five presses: three of power, two of reset.
  EXPECT_EQ(gPowerPresses, 3);
  EXPECT_EQ(gResetPresses, 2);
  EXPECT_EQ(OSSetPowerCallback(oldPower), OnPower);
  EXPECT_EQ(OSSetResetCallback(oldReset), OnReset);
}

TEST(OSPower, EachWayOutEndsTheProcessWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OSShutdownSystem(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(OSReturnToMenu(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(OSReturnToDataManager(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(OSRestart(0), testing::ExitedWithCode(OS_HOST_RESTART_STATUS), "");
}
