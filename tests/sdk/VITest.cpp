// The video interface: registers that take effect at the next retrace, the callbacks around the
// retrace, the retraces a waiting thread runs, the scanned-out frame, and the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/gx/GX.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSPower.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"

namespace {
// The callbacks are lambdas without captures, so what they record has to live outside the test.
std::vector<std::string> gVICalls;
// Only the addresses of these buffers are compared; their contents play no part.
uint8_t gFbA[16], gFbB[16];

class VIRetrace : public testing::Test {
 protected:
  void SetUp() override {
    VIHostSetRetraceMode(kVIRetraceVirtual);
    gVICalls.clear();
  }
  void TearDown() override {
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    VIHostSetRetraceMode(kVIRetraceAuto);
    // Turning black off only takes hold at a retrace after a flush, so all three calls are needed
    // to undo a test that left the screen blanked. The callbacks are removed first, so this
    // retrace does not run them.
    VISetBlack(false);
    VIFlush();
    VIHostRetrace();
  }
};
}  // namespace

TEST_F(VIRetrace, FlushedRegistersTakeEffectBetweenTheTwoCallbacks) {
  VISetPreRetraceCallback([](uint32_t) {
    gVICalls.push_back(VIHostShownFrameBuffer() == gFbB ? "pre: B shown" : "pre");
  });
  VISetPostRetraceCallback([](uint32_t) {
    gVICalls.push_back(VIHostShownFrameBuffer() == gFbB ? "post: B shown" : "post");
  });
  VISetBlack(false);
  VISetNextFrameBuffer(gFbA);
  VIFlush();
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), gFbA);
  // Not flushed: the next retrace keeps A.
  VISetNextFrameBuffer(gFbB);
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), gFbA);
  // The buffer set last is reported at once, even though the screen still shows A.
  EXPECT_EQ(VIGetNextFrameBuffer(), gFbB);
  VIFlush();
  unsigned before = VIGetRetraceCount();
  VIHostRetrace();
  EXPECT_EQ(VIGetRetraceCount(), before + 1);
  EXPECT_EQ(VIHostShownFrameBuffer(), gFbB);
  // In the third retrace the callback before the switch still sees A, and the one after it sees B.
  EXPECT_EQ(gVICalls, (std::vector<std::string>{"pre", "post", "pre", "post", "pre", "post: B shown"}));
  // Blanked, the screen shows nothing.
  VISetBlack(true);
  VIFlush();
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), nullptr);
  EXPECT_TRUE(VIHostBlack());
}

TEST_F(VIRetrace, AFrameBufferFlushedByThePreRetraceCallbackIsShownFromThatRetrace) {
  // This callback runs before the flushed registers are taken, so its own flush counts for the
  // same retrace.
  VISetPreRetraceCallback([](uint32_t) {
    VISetNextFrameBuffer(gFbA);
    VIFlush();
  });
  VISetBlack(false);
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), gFbA);
  EXPECT_EQ(VIGetCurrentFrameBuffer(), gFbA);
}

TEST(VIWait, AWaitingThreadRunsTheRetraceWhenNoClockDoes) {
  // Unpaced (headless): at once.
  VISetPaced(false);
  unsigned before = VIGetRetraceCount();
  VIWaitForRetrace();
  VIWaitForRetrace();
  EXPECT_EQ(VIGetRetraceCount(), before + 2);
  // Paced on the manual clock: a retrace period passes for each.
  VISetPaced(true);
  OSSetManualClock(true);
  VIWaitForRetrace();
  // The time is taken after one paced wait, so just one full period lies between the two readings.
  OSTime t0 = OSGetTime();
  VIWaitForRetrace();
  EXPECT_EQ(OSGetTime() - t0, OSTime(OS_TIMER_CLOCK / 60));
  OSSetManualClock(false);
}

TEST(VIWindow, ClosingTheWindowPressesThePowerButton) {
  // The driver has to be chosen before VIInit() brings the video up.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  static int presses = 0;
  OSPowerCallback old = OSSetPowerCallback([] { presses++; });
  VIHostSetWindowed(true, true);
  VIInit();
  if (!VIHostWindowShown()) {
    OSSetPowerCallback(old);
    GTEST_SKIP() << "SDL has no off-screen video here";
  }
  VIHostPoll();
  // A poll with no close pending presses nothing, so the press counted below comes from the pushed
  // close.
  EXPECT_EQ(presses, 0);
  VIHostPushWindowClose();
  VIHostPoll();
  EXPECT_EQ(presses, 1);
  VIHostCloseWindow();
  VIHostSetWindowed(false);
  EXPECT_FALSE(VIHostWindowShown());
  OSSetPowerCallback(old);
  unsetenv("SDL_VIDEODRIVER");
}
