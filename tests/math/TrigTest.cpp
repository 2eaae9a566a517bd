// The table sines and decibel conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/Decibel.h"
#include "math/MathConfig.h"
#include "math/Trig.h"
#include "support/NoticeCatcher.h"

namespace {

TEST(Sine, ExactPointsAndTheFlatLastInterval) {
  ASSERT_EQ(gSinTableSize, 32);
  EXPECT_EQ(Sine(0), 0);
  EXPECT_EQ(Sine(kPi), 0);
  // π/2 reduces to the next quadrant and reads the table's last entry.
  EXPECT_EQ(Sine(kHalfPi), 1.0f);
  EXPECT_EQ(Sine(-kHalfPi), -1.0f);
  // The last interval below π/2 has gradient 0: flat at entry 31.
  EXPECT_NEAR(gSinTable[31], 0.99880f, 1e-5f);
  for (float x : {31.0f / 32 * kHalfPi + 1e-4f, 1.56f, 1.57f, std::nextafter(kHalfPi, 0.0f)})
    EXPECT_EQ(Sine(x), gSinTable[31]) << x;
  // Table points read their entries (to the rounding of the angle).
  for (int i = 0; i < 31; i++) EXPECT_NEAR(Sine(i * kHalfPi / 32), gSinTable[i], 1e-6f) << i;
}

TEST(Sine, FollowsTheLibrarySineEverywhere) {
  // Linear interpolation over 32 intervals is within 3e-4, the flat interval within 1.2e-3.
  float worst = 0;
  for (float x = -40; x < 40; x += 0.0137f) {
    float err = std::fabs(Sine(x) - std::sin(x));
    worst = std::max(worst, err);
  }
  EXPECT_LT(worst, 1.25e-3f);
  // Negative angles are negative and continuous across 0.
  EXPECT_LT(Sine(-1e-3f), 0);
  EXPECT_NEAR(Sine(-1e-3f), -1e-3f, 1e-5f);
  EXPECT_NEAR(Sine(1e-3f), 1e-3f, 1e-5f);
  // Cosine as Sine(x + π/2).
  EXPECT_NEAR(Sine(0.5f + kHalfPi), std::cos(0.5f), 3e-4f);
}

TEST(Sine, HugeAndNonFiniteAngles) {
  // 6e8 radians would be a whole-turn entry index past any int; far from 0 the quarter-turn
  // reduction misses by more than a quarter turn.
  std::vector<float> xs = {6e8f, -6e8f, 1e9f, -3e9f, 1e30f, -1e38f};
  for (float x = 1e6f; x < 1e9f; x *= 1.013f) xs.insert(xs.end(), {x, -x});
  for (float x : xs) {
    float s = Sine(x), f = FastSin(x);
    EXPECT_TRUE(s >= -1 && s <= 1) << x;
    EXPECT_TRUE(f >= -1 && f <= 1) << x;
  }
  EXPECT_TRUE(std::isnan(Sine(NAN)));
  EXPECT_TRUE(std::isnan(Sine(INFINITY)));
  EXPECT_TRUE(std::isnan(FastSin(-INFINITY)));
}

TEST(FastSin, NearestEntryOfTheWholeTurnTable) {
  EXPECT_EQ(FastSin(kHalfPi), 1.0f);
  EXPECT_EQ(FastSin(kHalfPi), gBigSinTable[64]);
  EXPECT_EQ(FastSin(0), 0);
  for (float x = 0; x < 20; x += 0.031f) {
    EXPECT_EQ(FastSin(-x), -FastSin(x));
    EXPECT_NEAR(FastSin(x), std::sin(x), 0.0125f) << x;
  }
  EXPECT_EQ(gBigSinGradients[255], 0);
  EXPECT_EQ(gBigSinGradients[10], gBigSinTable[11] - gBigSinTable[10]);
}

TEST(Decibel, Conversions) {
  struct Case {
    float db, ratio;
  } toRatio[] = {{-96, 0}, {-200, 0}, {0, 1}, {20, 10}, {-20, 0.1f}, {6.0206f, 2}};
  for (const Case& k : toRatio) EXPECT_NEAR(DbToRatio(k.db), k.ratio, 1e-5f) << k.db;
  EXPECT_EQ(DbToRatio(-96), 0);
  EXPECT_EQ(DbToRatio(0), 1);
  Case toDb[] = {{-96, 0}, {-96, -1}, {0, 1}, {20, 10}, {-40, 0.01f}};
  for (const Case& k : toDb) EXPECT_NEAR(RatioToDb(k.ratio), k.db, 1e-4f) << k.ratio;
  EXPECT_EQ(RatioToDb(1), 0);
}

}  // namespace

namespace {

TEST(Sine, TableSizeFromSettings) {
  TrigTableInit(MathConfig{.mSinTableSize = 64});
  EXPECT_EQ(gSinTableSize, 64);
  EXPECT_NEAR(gSinTableConversion, 64 * 2 / kPi, 1e-4f);
  EXPECT_EQ(Sine(kHalfPi), 1.0f);
  EXPECT_EQ(Sine(1.56f), gSinTable[63]);  // the flat interval is narrower now
  EXPECT_NE(Sine(1.54f), gSinTable[63]);
  float worst = 0;
  for (float x = -10; x < 10; x += 0.01f) worst = std::max(worst, std::fabs(Sine(x) - std::sin(x)));
  EXPECT_LT(worst, 3.1e-4f);
  TrigTableTerminate();
  EXPECT_EQ(gSinTableSize, 32);

  NoticeCatcher notices;
  TrigTableInit(MathConfig{.mSinTableSize = -3});
  EXPECT_EQ(gSinTableSize, 32);
  EXPECT_EQ(notices.Count(), 1);
  TrigTableInit(MathConfig{.mSinTableSize = (1 << 20) + 1});
  EXPECT_EQ(gSinTableSize, 32);
  EXPECT_EQ(notices.Count(), 2);
  TrigTableInit(MathConfig());
  EXPECT_EQ(gSinTableSize, 32);
  EXPECT_EQ(Sine(1.56f), gSinTable[31]);
}

}  // namespace
