// Key-frame splines: vector tracks (linear and Hermite, with tangents) and rotation tracks.
#include <gtest/gtest.h>

#include <cmath>

#include "math/MathTestUtil.h"
#include "math/Rot.h"
#include "math/Spline.h"

namespace {

Keys<Vector3, Vector3> VectorKeys(std::initializer_list<std::pair<float, Vector3>> keys) {
  Keys<Vector3, Vector3> k;
  for (const auto& [frame, v] : keys) k.push_back({v, frame});
  return k;
}

Cvn::Quat AboutZ(float a) {
  return Cvn::Quat(0, 0, std::sin(a / 2), std::cos(a / 2));
}

TEST(Spline, TwoKeys) {
  auto k = VectorKeys({{0, {0, 0, 0}}, {10, {10, 0, 0}}});
  Vector3 out, tangent;
  InterpVector(k, true, 5, out, &tangent);
  EXPECT_TRUE(Near(out, Vector3(5, 0, 0)));
  EXPECT_TRUE(Near(tangent, Vector3(10, 0, 0)));  // per key interval, not per frame
  InterpVector(k, false, 2.5f, out, &tangent);
  EXPECT_TRUE(Near(out, Vector3(2.5f, 0, 0)));
  EXPECT_EQ(tangent, Vector3(10, 0, 0));
}

TEST(Spline, TangentsFromNeighbours) {
  auto k = VectorKeys({{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {0, 0, 0}}});
  Vector3 t;
  SplineTangent(k, 1, t);
  EXPECT_EQ(t, Vector3(0, 0, 0));
  SplineTangent(k, 0, t);
  EXPECT_EQ(t, Vector3(15, 0, 0));
  SplineTangent(k, 2, t);
  EXPECT_EQ(t, Vector3(-15, 0, 0));
  // Keys of other spacing give the same tangents: the parameterisation is uniform.
  auto wide = VectorKeys({{0, {0, 0, 0}}, {7, {10, 0, 0}}, {100, {0, 0, 0}}});
  SplineTangent(wide, 0, t);
  EXPECT_EQ(t, Vector3(15, 0, 0));
  SplineTangent(Keys<Vector3, Vector3>(), 0, t);
  EXPECT_EQ(t, Vector3(0, 0, 0));
}

TEST(Spline, VectorTrackCases) {
  auto k = VectorKeys({{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {0, 4, 0}}, {4, {0.1f, 0.2f, 0.3f}}});
  struct Case {
    bool spline;
    float frame;
    Vector3 value, tangent;
  } cases[] = {
      {true, -5, {0, 0, 0}, {15, -1, 0}},  // before the first key: its value, its tangent
      {false, -5, {0, 0, 0}, {10, 0, 0}},         // linear: the first segment
      {false, 1.5f, {5, 2, 0}, {-10, 4, 0}},
      {false, 1, {10, 0, 0}, {10, 0, 0}},         // exact key: the segment that ends at it
      {true, 1, {10, 0, 0}, {0, 2, 0}},
      {false, 9, {0.1f, 0.2f, 0.3f}, {0.1f, -3.8f, 0.3f}},  // after the last: the last segment
      {true, 4, {0.1f, 0.2f, 0.3f}, {2.625f, -5.75f, 0.375f}},
      {true, 9, {0.1f, 0.2f, 0.3f}, {2.625f, -5.75f, 0.375f}},
  };
  for (const Case& c : cases) {
    Vector3 out, tangent;
    InterpVector(k, c.spline, c.frame, out, &tangent);
    EXPECT_EQ(out, c.value) << &c - cases;  // exactly the key's value
    EXPECT_TRUE(Near(tangent, c.tangent)) << &c - cases;
  }
  // Between keys the Hermite curve passes smoothly: its tangent is the derivative.
  Vector3 a, b, t;
  InterpVector(k, true, 1.499f, a, nullptr);
  InterpVector(k, true, 1.501f, b, &t);
  EXPECT_TRUE(Near((b - a) * (1 / 0.002f), t, 0.05f));
}

TEST(Spline, ShortVectorTracks) {
  Keys<Vector3, Vector3> none;
  Vector3 out(7, 7, 7), tangent(8, 8, 8);
  InterpVector(none, true, 1, out, &tangent);
  EXPECT_EQ(out, Vector3(7, 7, 7));
  EXPECT_EQ(tangent, Vector3(8, 8, 8));
  auto one = VectorKeys({{3, {1, 2, 3}}});
  InterpVector(one, true, 1, out, &tangent);
  EXPECT_EQ(out, Vector3(1, 2, 3));
  EXPECT_EQ(tangent, Vector3(0, 1, 0));
}

TEST(Spline, RotationTracks) {
  Keys<Cvn::Quat, Cvn::Quat> k;
  for (int i = 0; i < 4; i++) k.push_back({AboutZ(0.5f * i), float(i)});
  Cvn::Quat out;
  // Exact keys are returned as they are.
  Cvn::Quat odd(0.1f, 0.2f, 0.3f, 0.9f);
  k[2].value = odd;
  QuatSpline(k, 2, out);
  EXPECT_EQ(out, odd);
  QuatSpline(k, 0, out);
  EXPECT_EQ(out, k[0].value);
  QuatSpline(k, 3, out);
  EXPECT_EQ(out, k[3].value);
  k[2].value = AboutZ(1.0f);

  // Uniform turns stay uniform in the middle.
  QuatSpline(k, 1.5f, out);
  EXPECT_TRUE(Near(out, AboutZ(0.75f), 1e-3f));
  // Past the last key the curve extrapolates rather than holding the last key.
  QuatSpline(k, 3.5f, out);
  EXPECT_NEAR(Dot(out, out), 1, 1e-5f);
  EXPECT_GT(std::fabs(2 * std::atan2(out.z, out.w) - 1.5f), 0.01f);

  // q and −q are the same rotation: no flip through zero between them.
  Keys<Cvn::Quat, Cvn::Quat> signs;
  Cvn::Quat q = AboutZ(0.3f), neg(-q.x, -q.y, -q.z, -q.w);
  signs.push_back({q, 0});
  signs.push_back({neg, 1});
  signs.push_back({q, 2});
  for (float f : {0.25f, 0.5f, 1.5f}) {
    QuatSpline(signs, f, out);
    EXPECT_NEAR(std::fabs(Dot(out, q)), 1, 1e-5f) << f;
  }

  Keys<Cvn::Quat, Cvn::Quat> one;
  one.push_back({odd, 5});
  QuatSpline(one, 0, out);
  EXPECT_EQ(out, odd);
}

}  // namespace
