// A measured audio delay in the game's own play: the demo played twice by a person on the
// keyboard's guitar (easy, where the crowd waits for a newcomer), once with no delay and once with the profile's audio delay at 40 ms. The
// guitar's first verse gem (8 s) crosses the now bar 40 ms later in the mix, and the same gem keyed
// 40 ms later in the mix is judged as early or late as before: the judging moved with the gems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/CalibratedGem.h"

namespace cg = calibrated_gem;

TEST(CalibratedPlay, AFortyMsAudioDelayMovesTheGemsCrossingAndTheJudgingByFortyMs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const cg::CalibratedRun none = cg::PlayCalibrated(0), late = cg::PlayCalibrated(40);
  EXPECT_NEAR(none.delay, 0, 0.01f);
  EXPECT_NEAR(late.delay, 40, 0.01f);
  ASSERT_GT(none.cross, 0);
  ASSERT_GT(late.cross, 0);
  // Drawn: the gem reaches the now bar at its own time with no delay, 40 ms later with it.
  EXPECT_NEAR(none.cross, cg::kCalGemMs, 1000.0f / 60);
  EXPECT_NEAR(late.cross - none.cross, 40, 1);
  // Judged: both presses were hits, each as far from the gem as its mix time was from the gem's
  // time plus the delay.
  ASSERT_GT(none.judged, -1000);
  ASSERT_GT(late.judged, -1000);
  EXPECT_NEAR(none.judged, none.press - cg::kCalGemMs, 2);
  EXPECT_NEAR(late.judged, late.press - 40 - cg::kCalGemMs, 2);
}
