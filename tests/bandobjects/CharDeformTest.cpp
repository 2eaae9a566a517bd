// Body-shape frame weights across the weight-height square: corners, edges, the fan's shared
// lines, outside positions and unknown frames.
#include <gtest/gtest.h>

#include "bandobjects/CharDeform.h"

namespace {

struct DeformCase {
  float x, y;
  float w[5];  // frames 0 to 4
};

TEST(CharDeformTest, FramesWeighTheCornersOfTheTriangleHoldingThePosition) {
  const DeformCase cases[] = {
      {0.5f, 0.5f, {1, 0, 0, 0, 0}},
      {1, 1, {0, 1, 0, 0, 0}},
      {1, 0, {0, 0, 1, 0, 0}},
      {0, 1, {0, 0, 0, 1, 0}},
      {0, 0, {0, 0, 0, 0, 1}},
      {1, 0.5f, {0, 0.5f, 0.5f, 0, 0}},
      {0.75f, 0.5f, {0.5f, 0.25f, 0.25f, 0, 0}},
      {0.8f, 0.4f, {0.4f, 0.2f, 0.4f, 0, 0}},
      {0.5f, 0.75f, {0.5f, 0.25f, 0, 0.25f, 0}},
      // On the line the first two triangles share: the first one takes it.
      {0.75f, 0.75f, {0.5f, 0.5f, 0, 0, 0}},
      {0.25f, 0.5f, {0.5f, 0, 0, 0.25f, 0.25f}},
      {0.5f, 0.1f, {0.2f, 0, 0.4f, 0, 0.4f}},
  };
  const CharDeform d;
  for (const DeformCase& c : cases) {
    float sum = 0;
    for (int f = 0; f < 5; f++) {
      const float w = d.Frame(f, c.x, c.y);
      // The lengths come from a refined root estimate, not an exact root.
      EXPECT_NEAR(w, c.w[f], 1e-5f) << "frame " << f << " at (" << c.x << ", " << c.y << ")";
      sum += w;
    }
    EXPECT_NEAR(sum, 1, 1e-5f) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(CharDeformTest, OutsideTheSquareEveryFrameAnswersMinusOneAndUnknownFramesWeighNothing) {
  const CharDeform d;
  const float outside[][2] = {{1.2f, 0.5f}, {0.5f, -0.1f}, {-0.01f, 0}, {2, 2}};
  for (const auto& p : outside) {
    for (int f = 0; f < 5; f++) EXPECT_EQ(d.Frame(f, p[0], p[1]), -1) << p[0] << ", " << p[1];
  }
  for (int f : {-1, 5, 99}) EXPECT_EQ(d.Frame(f, 0.3f, 0.6f), 0) << f;
}

}  // namespace
