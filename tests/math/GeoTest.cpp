// Geometry: frustums, planes under transforms, 2-D lines and clipping, segment tests.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Geo.h"
#include "math/MathTestUtil.h"
#include "math/Rot.h"

namespace {

TEST(Frustum, SpheresOutside) {
  Frustum f;
  f.Set(1, 100, kHalfPi, 0.75f);
  EXPECT_EQ(f.front, Plane(0, 1, 0, -1));
  EXPECT_EQ(f.back, Plane(0, -1, 0, 100));
  EXPECT_TRUE(Near(f.left, Plane(0.6f, 0.8f, 0, 0)));
  EXPECT_TRUE(Near(f.right, Plane(-0.6f, 0.8f, 0, 0)));
  float s = std::sqrt(0.5f);
  EXPECT_TRUE(Near(f.top, Plane(0, s, -s, 0)));
  EXPECT_TRUE(Near(f.bottom, Plane(0, s, s, 0)));

  struct Case {
    Sphere s;
    bool outside;
  } cases[] = {
      {{{0, -0.5f, 0}, 2}, false},   // behind the near plane by less than its radius
      {{{0, -0.5f, 0}, 1}, true},    // wholly behind it
      {{{0, 50, 0}, 1}, false},      // inside
      {{{0, 102, 0}, 1}, true},      // beyond the far plane
      {{{-70, 50, 0}, 1}, true},     // off to the side
      {{{0, 50, 60}, 1}, true},      // above
      {{{0, 50, 50.5f}, 1}, false},  // touching the top plane
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.s > f, k.outside) << k.s.center.x << " " << k.s.center.y << " " << k.s.center.z;

  // Orthographic: x in [−1, 1], z in [−aspect, aspect].
  f.Set(0, 10, 0, 0.5f);
  EXPECT_FALSE(Sphere(Vector3(0.9f, 5, 0.4f), 0) > f);
  EXPECT_TRUE(Sphere(Vector3(1.5f, 5, 0), 0.1f) > f);
  EXPECT_TRUE(Sphere(Vector3(0, 5, -0.6f), 0.05f) > f);
  // A zero aspect divides nothing.
  f.Set(1, 10, 1, 0);
  EXPECT_EQ(f.left, Plane(0, 1, 0, 0));
}

TEST(Plane, CarriedByATransform) {
  Plane p(Vector3(1, 2, 3), Vector3(0.2f, -1, 0.5f));
  Transform t;
  Cvn::Matrix3 r;
  MakeRotMatrix(Vector3(0.3f, 0.5f, -1.2f), r, false);
  Scale(Vector3(2, 0.5f, 3), r, t.m);
  t.v.Set(-4, 7, 1);
  Plane out;
  Multiply(p, t, out);
  // Points of the plane stay on it; the front stays in front.
  Vector3 inPlane[] = {{1, 2, 3}, {1 + 5, 2 + 1, 3}, {1, 2 + 0.5f, 3 + 1}};
  for (const Vector3& q : inPlane) {
    ASSERT_NEAR(p.Dot(q), 0, 1e-5f);
    Vector3 moved;
    Multiply(q, t, moved);
    EXPECT_NEAR(out.Dot(moved), 0, 1e-3f);
  }
  Vector3 front;
  Multiply(Vector3(1, 2, 3) + p.Normal(), t, front);
  EXPECT_GT(out.Dot(front), 0);
}

TEST(Lines, CrossingOfTwoLines) {
  Cvn::Ray a{{0, 0}, {1, 1}}, b{{2, 0}, {0, 1}};
  Vector2 out;
  Intersect(a, b, out);
  EXPECT_EQ(out, Vector2(2, 2));
  Cvn::Ray parallel{{5, 0}, {2, 2}};
  Intersect(a, parallel, out);
  EXPECT_EQ(out, a.base);
}

TEST(Lines, PlaneAcrossAFrame) {
  // A frame in the world's xz plane at y = 3: local x is world x, local y is world z.
  Transform t;
  t.m.Set(1, 0, 0, 0, 0, 1, 0, -1, 0);
  t.v.Set(0, 3, 0);
  Cvn::Ray r;
  Intersect(t, Plane(1, 0, 0, -2), r);  // x = 2
  EXPECT_EQ(r.dir, Vector2(1, 0));
  EXPECT_EQ(r.base, Vector2(2, 0));
  Intersect(t, Plane(0, 0.6f, 0.8f, -4), r);  // crosses the frame where 0.8 z = 4 − 1.8
  EXPECT_TRUE(Near(Vector3(r.dir.x, r.dir.y, 0), Vector3(0, 0.8f, 0)));
  EXPECT_NEAR(r.base.y, 2.75f, 1e-5f);
  // A plane parallel to the frame gives no line, and no division.
  Intersect(t, Plane(0, 1, 0, -1), r);
  EXPECT_EQ(r.dir, Vector2(0, 0));
}

TEST(Clip, HalfASquare) {
  Cvn::Polygon square{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
  Cvn::Polygon half;
  Clip(square, Cvn::Ray{{1, 0}, {1, 0}}, half);
  std::vector<Vector2> expected = {{1, 0}, {2, 0}, {2, 2}, {1, 2}};
  EXPECT_EQ(half.points, expected);
  // In place, the other half.
  Clip(square, Cvn::Ray{{1, 0}, {-1, 0}}, square);
  expected = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
  EXPECT_EQ(square.points, expected);
  // Wholly outside, and empty.
  Clip(square, Cvn::Ray{{5, 0}, {1, 0}}, half);
  EXPECT_TRUE(half.points.empty());
  Clip(half, Cvn::Ray{{0, 0}, {1, 0}}, half);
  EXPECT_TRUE(half.points.empty());
}

TEST(Segment, AgainstTriangles) {
  Triangle flat{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Triangle side{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  Triangle wall{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  Triangle degenerate{{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 1}};
  struct Case {
    const Triangle* tri;
    Segment s;
    bool oneSided, hit;
    float t;
  } cases[] = {
      {&flat, {{0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}}, true, true, 0.5f},
      {&flat, {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 3}}, false, true, 0.25f},  // from behind
      {&flat, {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}}, true, false, 0},     // one-sided
      {&flat, {{0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}}, true, false, 0},     // outside: u + v > 1
      {&flat, {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.5f}}, true, false, 0},   // stops short
      {&flat, {{0, 0, 1}, {1, 0, 1}}, true, false, 0},                  // parallel
      {&side, {{-1, 0.3f, 0.3f}, {1, 0.3f, 0.3f}}, false, true, 0.5f},
      {&side, {{-1, 0.3f, -0.3f}, {1, 0.3f, -0.3f}}, false, false, 0},
      {&wall, {{0.1f, 1, 0.1f}, {0.1f, -1, 0.1f}}, false, true, 0.5f},
      {&degenerate, {{0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}}, false, false, 0},
  };
  for (const Case& k : cases) {
    float t = -1;
    EXPECT_EQ(Intersect(k.s, *k.tri, k.oneSided, t), k.hit) << &k - cases;
    if (k.hit) EXPECT_FLOAT_EQ(t, k.t) << &k - cases;
  }
}

TEST(Segment, AgainstSpheres) {
  Sphere s(Vector3(0, 0, 0), 1);
  struct Case {
    Segment seg;
    bool hit;
  } cases[] = {
      {{{-2, 0.5f, 0}, {2, 0.5f, 0}}, true},
      {{{-2, 1.5f, 0}, {2, 1.5f, 0}}, false},
      {{{-3, 0, 0}, {-2, 0, 0}}, false},  // ends before the sphere
      {{{-3, 0, 0}, {-1, 0, 0}}, true},   // ends on its surface
      {{{0.5f, 0, 0}, {0.5f, 0, 0}}, false},  // zero length
  };
  for (const Case& k : cases) EXPECT_EQ(Intersect(k.seg, s), k.hit) << &k - cases;
}

}  // namespace
