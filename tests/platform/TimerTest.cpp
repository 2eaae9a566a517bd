/*
 * Checks the stopwatch, the timer with a variable speed and the formatting of times. Most tests
 * hold a TimerClock, which puts the system clock under manual control, so elapsed time is what
 * Advance adds and the expected values can be worked out by hand. The clock mode is global, so the
 * helper must go out of scope for real time to return.
 */
#include <gtest/gtest.h>

#include "platform/Timer.h"
#include "script/ScriptTestUtil.h"
#include "sdk/os/OS.h"
#include "util/VarTimer.h"

namespace {
// Holds the manual clock for one scope. The destructor hands the clock back even when a failed
// assertion leaves the test early.
struct TimerClock {
  TimerClock() { OSSetManualClock(true); }
  ~TimerClock() { OSSetManualClock(false); }
  void Advance(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }
};
}  // namespace

// Nested starts count the time once, up to the outermost Stop: 10 + 5 = 15 ms. The 100 ms after it
// are not added.
TEST(Timer, StartStopAccumulatesAndNests) {
  TimerClock clock;
  Timer t;
  t.Start();
  t.Start();
  clock.Advance(10);
  t.Stop();
  EXPECT_TRUE(t.Running());
  clock.Advance(5);
  t.Stop();
  EXPECT_FALSE(t.Running());
  clock.Advance(100);
  EXPECT_NEAR(t.Ms(), 15.0f, 0.01f);
  t.Stop();  // not running: nothing
  EXPECT_NEAR(t.Ms(), 15.0f, 0.01f);
}

TEST(Timer, LongRunsKeepTheirTime) {
  TimerClock clock;
  Timer t;
  t.Start();
  clock.Advance(100000);  // beyond the time base's low word
  EXPECT_NEAR(t.SplitMs(), 100000.0f, 1.0f);
}

// The first Restart only starts the timer. The later ones close a lap, so a 5 ms lap replaces the
// last time but leaves the worst at 20.
TEST(Timer, RestartRecordsLastAndWorstTimes) {
  TimerClock clock;
  Timer t;
  t.Restart();
  clock.Advance(20);
  t.Restart();
  EXPECT_NEAR(t.GetLastMs(), 20.0f, 0.01f);
  EXPECT_NEAR(t.GetWorstMs(), 20.0f, 0.01f);
  clock.Advance(5);
  t.Restart();
  EXPECT_NEAR(t.GetLastMs(), 5.0f, 0.01f);
  EXPECT_NEAR(t.GetWorstMs(), 20.0f, 0.01f);
  EXPECT_TRUE(t.Running());
}

TEST(Timer, AWorstTimeIsForgottenSixtyLapsLater) {
  Timer t;
  for (int i = 0; i < 10; i++) t.Reset();
  EXPECT_EQ(t.Frame(), 10);
  t.SetLastMs(50);
  EXPECT_EQ(t.GetWorstMsFrame(), 10);
  for (int i = 0; i < 60; i++) t.Reset();
  EXPECT_EQ(t.Frame(), 70);
  EXPECT_FLOAT_EQ(t.GetWorstMs(), 50);
  // At frame 70 the worst time from frame 10 is exactly 60 laps old and still stands; this lap
  // makes it 61 and drops it.
  t.Reset();
  EXPECT_EQ(t.Frame(), 71);
  EXPECT_FLOAT_EQ(t.GetWorstMs(), 0);
}

TEST(Timer, ConfigurationAndSleep) {
  // The first node is the timer's name, and the lists after it are pairs of a key and a value.
  DataArrayPtr cfg = List({DataNode(Symbol("frame")), ListNode({DataNode(Symbol("budget")), DataNode(16.5f)}),
                           ListNode({DataNode(Symbol("draw")), DataNode(0)})});
  Timer t(cfg.Ptr());
  EXPECT_EQ(t.Name(), Symbol("frame"));
  EXPECT_FLOAT_EQ(t.Budget(), 16.5f);
  EXPECT_FALSE(t.Draw());
  EXPECT_TRUE(Timer().Draw());

  TimerClock clock;
  OSTime t0 = OSGetTime();
  Timer::Sleep(250);
  EXPECT_EQ(OSGetTime() - t0, OSMillisecondsToTicks(250));
  Timer::Sleep(0);
}

TEST(VarTimer, TimeRunsAtTheSetSpeed) {
  TimerClock clock;
  VarTimer v;
  v.SetSpeed(2.0f);
  v.Start();
  clock.Advance(100);
  EXPECT_NEAR(v.Ms(), 200.0f, 0.1f);
  // A new speed applies from now on and leaves the time already run alone: 100 * 2 + 100 * 0.5 =
  // 250.
  v.SetSpeed(0.5f);
  clock.Advance(100);
  EXPECT_NEAR(v.Ms(), 250.0f, 0.1f);
  v.Stop();
  clock.Advance(100);
  EXPECT_NEAR(v.Ms(), 250.0f, 0.1f);
  v.Start();
  v.Start();
  clock.Advance(10);
  EXPECT_NEAR(v.Ms(), 255.0f, 0.1f);
  // Reset sets the time without stopping the timer or changing its speed, so 10 ms more at half
  // speed give 1005.
  v.Reset(1000.0f);
  EXPECT_TRUE(v.Running());
  clock.Advance(10);
  EXPECT_NEAR(v.Ms(), 1005.0f, 0.1f);
}

// The unit changes at a full 1000 of the smaller one: 999.99 stays in milliseconds and 1000
// becomes 1.00s.
TEST(Timer, FormatTime) {
  struct Case {
    float ms;
    const char* text;
  } cases[] = {{0.0005f, "500.00ns"}, {0.5f, "500.00us"}, {2500, "2.50s"}, {16.6667f, "16.67ms"},
               {1, "1.00ms"},         {999.99f, "999.99ms"}, {1000, "1.00s"}};
  for (const Case& c : cases) EXPECT_STREQ(FormatTime(c.ms), c.text) << c.ms;
}
