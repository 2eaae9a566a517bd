/*
 * Exercises the frame timers, their statistics and the sampling profiler. The fixture installs a
 * small configuration, lets AutoTimer build its static timer list from it, and puts the former
 * configuration back afterwards. The tests set times through script commands or SetLastMs and
 * catch printed output by pointing TheDebug at a local String. The profiler runs on a clock moved
 * by hand, so its figures are exact.
 */
#include <gtest/gtest.h>

#include "platform/AutoTimer.h"
#include "platform/Debug.h"
#include "platform/Profiler.h"
#include "platform/System.h"
#include "script/DataFunc.h"
#include "script/ScriptTestUtil.h"
#include "sdk/os/OS.h"
#include "util/String.h"

namespace {
DataNode Sym(const char* s) { return DataNode(Symbol(s)); }
DataNode Pair(const char* key, DataNode value) { return ListNode({Sym(key), value}); }

// (timer (frame (enable 1) (budget 10) (critical 1)) (off (enable 0)) (hidden (enable 1) (draw 0)))
class AutoTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    DataArrayPtr cfg = List({ListNode({Sym("timer"),
                                       ListNode({Sym("frame"), Pair("enable", 1), Pair("budget", 10.0f),
                                                 Pair("critical", 1)}),
                                       ListNode({Sym("off"), Pair("enable", 0)}),
                                       ListNode({Sym("hidden"), Pair("enable", 1), Pair("draw", 0)})})});
    mSaved = SystemConfig();
    // The extra reference keeps the old configuration alive while another is installed. TearDown
    // gives it up only after the old one is back in place.
    if (mSaved) mSaved->AddRef();
    SetSystemConfig(cfg.Ptr());
    AutoTimer::Init();
  }
  void TearDown() override {
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
    AutoTimer::sTimers.clear();
  }
  DataArray* mSaved = nullptr;
};

DataNode Exec(std::initializer_list<DataNode> cmd) {
  DataArrayPtr a = List(cmd);
  return a->Execute();
}
}  // namespace

TEST_F(AutoTimerTest, EnabledTimersFromTheConfigurationAndTheirScriptFunctions) {
  // "off" is disabled and gets no timer, so two of the three remain.
  ASSERT_EQ(AutoTimer::sTimers.size(), 2u);
  EXPECT_EQ(AutoTimer::sTimers[0].first.Name(), Symbol("frame"));
  EXPECT_FLOAT_EQ(AutoTimer::sTimers[0].second.mBudget, 10.0f);
  EXPECT_TRUE(AutoTimer::sTimers[0].second.mCritical);
  EXPECT_EQ(AutoTimer::GetTimer("off"), nullptr);
  EXPECT_FALSE(AutoTimer::GetTimer("hidden")->Draw());

  Exec({Sym("set_timer_ms"), Sym("frame"), 12.5f});
  EXPECT_FLOAT_EQ(AutoTimer::GetTimer("frame")->GetLastMs(), 12.5f);
  EXPECT_FLOAT_EQ(Exec({Sym("timer_ms"), Sym("frame")}).Float(), 12.5f);
  EXPECT_FLOAT_EQ(Exec({Sym("timer_ms"), Sym("nothing")}).Float(), 0.0f);
  EXPECT_EQ(Exec({Sym("set_timer_ms"), Sym("nothing"), 1.0f}).Int(), 0);

  String out;
  TheDebug.SetReflect(&out);
  Exec({Sym("print_timers"), 0});
  // The reflection has to end before out, a local, goes out of scope.
  TheDebug.SetReflect(nullptr);
  EXPECT_STREQ(out.c_str(), "frame: 12.50ms\n");  // drawn timers only
}

TEST_F(AutoTimerTest, StatisticsOfCriticalFrames) {
  Timer* frame = AutoTimer::GetTimer("frame");
  AutoTimer::CollectTimerStats();  // not collecting: nothing
  EXPECT_EQ(AutoTimer::sTimers[0].second.mCount, 0);
  AutoTimer::SetCollectStats(true, false);
  // The budget is 10, so 12 and 20 exceed it, and both frames count as critical because the timer
  // is marked critical. The average moves through 4, 6 and 8 to 11.
  for (float ms : {4.0f, 8.0f, 12.0f, 20.0f}) {
    frame->SetLastMs(ms);
    AutoTimer::CollectTimerStats();
  }
  const TimerStats& s = AutoTimer::sTimers[0].second;
  EXPECT_EQ(s.mCount, 4);
  EXPECT_NEAR(s.mAvgMs, 11.0f, 0.001f);
  EXPECT_FLOAT_EQ(s.mMaxMs, 20.0f);
  EXPECT_EQ(s.mNumOverBudget, 2);
  EXPECT_EQ(s.mNumCritical, 2);
  EXPECT_EQ(AutoTimer::sCriticalFrameCount, 2);
  EXPECT_NEAR(s.mAvgMsInCriticalFrames, 16.0f, 0.001f);  // 12, then 12 + (20 - 12) / 2
  // The first sample only sets the average.
  EXPECT_EQ(s.mSamples, (std::vector<float>{20.0f, 12.0f, 8.0f}));
  EXPECT_EQ(AutoTimer::sTimers[1].second.mCount, 0);  // not drawn

  String out;
  TheDebug.SetReflect(&out);
  // Stopping with the second argument true prints the report, and the counts are back at zero
  // afterwards.
  AutoTimer::SetCollectStats(false, true);
  TheDebug.SetReflect(nullptr);
  EXPECT_TRUE(out.contains("frame: avg 11.00ms")) << out.c_str();
  EXPECT_EQ(AutoTimer::sTimers[0].second.mCount, 0);
  EXPECT_EQ(AutoTimer::sCriticalFrameCount, 0);
}

TEST(TimerStats, KeepsTheLargestSamplesInOrder) {
  TimerStats s(nullptr);
  // Each value from 0 to 149 comes twice, which is more than the list keeps, so small ones are
  // dropped. Largest first, the list begins 149, 149, 148, 148, and index 3 gives the 99th
  // percentile.
  for (int i = 0; i < 300; i++) s.CollectStats(float(i % 150), false, 0);
  ASSERT_EQ(int(s.mSamples.size()), TimerStats::kMaxSamples);
  EXPECT_FLOAT_EQ(s.mSamples.front(), 149.0f);
  EXPECT_TRUE(std::is_sorted(s.mSamples.rbegin(), s.mSamples.rend()));
  EXPECT_FLOAT_EQ(s.PrintPctile(0.99f), 148.0f);  // 3 samples of 300 above it
  s.Clear();
  EXPECT_EQ(s.mCount, 0);
  EXPECT_TRUE(s.mSamples.empty());
}

TEST(Profiler, ReportsEverySoManySamples) {
  OSSetManualClock(true);
  String out;
  TheDebug.SetReflect(&out);
  Profiler p("draw", 3);
  for (int ms : {2, 4, 6}) {
    p.Start();
    p.Start();  // nested spans count once
    OSAdvanceClock(OSMillisecondsToTicks(ms));
    p.Stop();
    // Only the outermost Stop takes a sample, so at this point the count is 0, 1 and 2 in the
    // three passes.
    EXPECT_EQ(p.Count(), ms / 2 - 1);  // the inner Stop takes no sample
    p.Stop();
  }
  Profiler every("step", 1);
  every.Start();
  OSAdvanceClock(OSMillisecondsToTicks(2));
  every.Stop();
  TheDebug.SetReflect(nullptr);
  OSSetManualClock(false);
  // Three samples fill the first interval and give one line. With an interval of 1 the time is
  // printed alone, without average, maximum and minimum.
  EXPECT_STREQ(out.c_str(), "draw: avg 4.00ms max 6.00ms min 2.00ms\nstep: 2.00ms\n");
}
