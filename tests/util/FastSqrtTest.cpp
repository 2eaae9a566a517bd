/*
 * Checks FastSqrt against known roots and std::sqrt, to within about two parts in a million.
 */
#include "util/FastSqrt.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FastSqrt, SinglePrecisionResults) {
  EXPECT_NEAR(FastSqrt(4.0f), 2.0f, 2e-6f);
  EXPECT_NEAR(FastSqrt(0.25f), 0.5f, 1e-6f);
  EXPECT_EQ(FastSqrt(0.0f), 0.0f);
  for (float x : {1e-6f, 0.3f, 2.0f, 1234.5f, 1e12f}) EXPECT_NEAR(FastSqrt(x), std::sqrt(x), std::sqrt(x) * 1e-6f) << x;
}
