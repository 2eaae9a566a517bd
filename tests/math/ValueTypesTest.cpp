// The value types: the row-vector convention, products, inversion, colours, spheres and boxes.
#include <gtest/gtest.h>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "math/MathTestUtil.h"
#include "support/StringStream.h"

namespace {

Transform MakeTransform(const Cvn::Matrix3& m, const Vector3& v) {
  Transform t;
  t.m = m;
  t.v = v;
  return t;
}

TEST(Matrix, RowsAreTheImagesOfTheAxes) {
  // A quarter turn about z: x goes to y, y to −x.
  Cvn::Matrix3 m;
  m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  Vector3 out;
  Multiply(Vector3(1, 0, 0), m, out);
  EXPECT_EQ(out, Vector3(0, 1, 0));
  Multiply(Vector3(0, 1, 0), m, out);
  EXPECT_EQ(out, Vector3(-1, 0, 0));
  // A point maps to p × m + v.
  Transform t = MakeTransform(m, Vector3(10, 20, 30));
  Multiply(Vector3(1, 2, 3), t, out);
  EXPECT_EQ(out, Vector3(8, 21, 33));
}

TEST(Matrix, ProductAppliesTheFirstTransformFirst) {
  Cvn::Matrix3 ma, mb;
  ma.Set(0, 1, 0, -1, 0, 0, 0, 0, 2);
  mb.Set(1, 0, 0, 0, 0, 1, 0, -3, 0);
  Transform a = MakeTransform(ma, Vector3(1, 2, 3)), b = MakeTransform(mb, Vector3(-4, 5, 0.5f));
  Transform ab;
  Multiply(a, b, ab);
  Vector3 p(0.3f, -1.7f, 2.2f), step, twoSteps, once;
  Multiply(p, a, step);
  Multiply(step, b, twoSteps);
  Multiply(p, ab, once);
  EXPECT_TRUE(Near(once, twoSteps));
  // The output may be either input.
  Transform inPlace = a;
  Multiply(inPlace, b, inPlace);
  EXPECT_EQ(inPlace, ab);
  inPlace = b;
  Multiply(a, inPlace, inPlace);
  EXPECT_EQ(inPlace, ab);
}

TEST(Matrix, InvertUndoesTheMatrix) {
  Cvn::Matrix3 m, inv, prod, id;
  m.Set(2, 1, 0, -1, 3, 0.5f, 0.25f, 0, 4);
  id.Identity();
  Invert(m, inv);
  Multiply(m, inv, prod);
  EXPECT_TRUE(Near(prod, id));
  Cvn::Matrix3 same = m;
  Invert(same, same);
  EXPECT_EQ(same, inv);

  Transform t = MakeTransform(m, Vector3(5, -6, 7)), ti;
  Invert(t, ti);
  Vector3 p(1, 2, 3), q;
  Multiply(p, t, q);
  Multiply(q, ti, q);
  EXPECT_TRUE(Near(q, p, 1e-4f));
}

TEST(Matrix, SingularMatricesInvertToZero) {
  Cvn::Matrix3 zero, inv;
  zero.Zero();
  Cvn::Matrix3 cases[3];
  cases[0].Zero();
  cases[1].Set(1, 2, 3, 2, 4, 6, 0, 0, 1);  // two rows alike
  cases[2].Set(1, 0, 0, 0, 1, 0, 1, 1, 0);  // the third row in the plane of the first two
  for (const Cvn::Matrix3& m : cases) {
    inv.Identity();
    Invert(m, inv);
    EXPECT_EQ(inv, zero);
  }
}

TEST(Matrix, FastInvertOfRotationAndScale) {
  // A quarter turn about z, with the rows scaled by 2, 3 and 0.5.
  Cvn::Matrix3 m, fast, full;
  m.Set(0, 2, 0, -3, 0, 0, 0, 0, 0.5f);
  FastInvert(m, fast);
  Invert(m, full);
  EXPECT_TRUE(Near(fast, full));
  // A zero row gives a zero column rather than a division by zero.
  m.y.Zero();
  FastInvert(m, fast);
  EXPECT_EQ(fast.x, Vector3(0, 0, 0));
  EXPECT_EQ(fast.y, Vector3(0.5f, 0, 0));
  EXPECT_EQ(fast.z, Vector3(0, 0, 2));
}

TEST(Vector, NormalizeAndInterp) {
  Vector3 out(9, 9, 9);
  Normalize(Vector3(0, 0, 0), out);
  EXPECT_EQ(out, Vector3(0, 0, 0));
  Normalize(Vector3(3, 0, 4), out);
  EXPECT_TRUE(Near(out, Vector3(0.6f, 0, 0.8f)));
  EXPECT_EQ(Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));

  // Exact at both ends even where a + (b − a) rounds.
  Vector3 a(0.1f, 1e8f, -3), b(0.7f, 1, 1e-8f);
  Interp(a, b, 0, out);
  EXPECT_EQ(out, a);
  Interp(a, b, 1, out);
  EXPECT_EQ(out, b);
  Interp(a, b, 0.5f, out);
  EXPECT_TRUE(Near(out, Vector3(0.4f, 0.5e8f, -1.5f)));
}

TEST(Color, HSLConversions) {
  struct Case {
    Cvn::Color c;
    float h, s, l;
  } cases[] = {
      {{1, 0, 0}, 0, 1, 0.5f},
      {{0, 1, 0}, 1.0f / 3, 1, 0.5f},
      {{0, 0, 1}, 2.0f / 3, 1, 0.5f},
      {{1, 0, 1}, 5.0f / 6, 1, 0.5f},  // magenta: the hue goes negative and wraps
      {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
      {{0.2f, 0.4f, 0.3f}, 5.0f / 12, 1.0f / 3, 0.3f},
      {{0.9f, 0.8f, 0.6f}, 1.0f / 9, 0.6f, 0.75f},
  };
  for (const Case& k : cases) {
    float h, s, l;
    MakeHSL(k.c, h, s, l);
    EXPECT_NEAR(h, k.h, 1e-6f) << k.c.r << " " << k.c.g << " " << k.c.b;
    EXPECT_NEAR(s, k.s, 1e-6f);
    EXPECT_NEAR(l, k.l, 1e-6f);
    Cvn::Color back(-1, -1, -1, 0.25f);
    MakeColor(h, s, l, back);
    EXPECT_NEAR(back.r, k.c.r, 1e-6f);
    EXPECT_NEAR(back.g, k.c.g, 1e-6f);
    EXPECT_NEAR(back.b, k.c.b, 1e-6f);
    EXPECT_EQ(back.a, 0.25f);  // alpha untouched
  }
  Cvn::Color red(0, 0, 0);
  MakeColor(0, 1, 0.5f, red);
  EXPECT_EQ(red, Cvn::Color(1, 0, 0));
}

TEST(Sphere, GrowToContain) {
  struct Case {
    Sphere a, b, grown;
  } cases[] = {
      {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},       // two unit spheres 4 apart
      {{{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},       // already inside
      {{{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},       // swallowed
      {{{0, 0, 0}, 0}, {{3, 3, 3}, 2}, {{3, 3, 3}, 2}},       // radius 0 takes the other
      {{{1, 2, 3}, 2}, {{9, 9, 9}, 0}, {{1, 2, 3}, 2}},       // adding radius 0 changes nothing
      {{{0, 0, 0}, 1}, {{0, 0, 0}, 1}, {{0, 0, 0}, 1}},       // the same sphere
  };
  for (const Case& k : cases) {
    Sphere s = k.a;
    s.GrowToContain(k.b);
    EXPECT_TRUE(Near(s.center, k.grown.center));
    EXPECT_FLOAT_EQ(s.radius, k.grown.radius);
  }
}

TEST(Box, GrowClampAndScale) {
  Box b;
  b.GrowToContain(Vector3(1, 1, 1), true);
  b.GrowToContain(Vector3(-1, 3, 2), false);
  b.GrowToContain(Vector3(0, 0, -2), false);
  EXPECT_EQ(b.min, Vector3(-1, 0, -2));
  EXPECT_EQ(b.max, Vector3(1, 3, 2));

  Vector3 p(5, 1, -9);
  EXPECT_TRUE(b.Clamp(p));
  EXPECT_EQ(p, Vector3(1, 1, -2));
  EXPECT_FALSE(b.Clamp(p));

  Box scaled;
  Multiply(b, 2, scaled);
  EXPECT_EQ(scaled.min, Vector3(-2, -1.5f, -4));
  EXPECT_EQ(scaled.max, Vector3(2, 4.5f, 4));
}

TEST(Plane, PointAndNormal) {
  Plane p(Vector3(0, 0, 2), Vector3(0, 0, 1));
  EXPECT_EQ(p, Plane(0, 0, 1, -2));
  EXPECT_EQ(p.On(), Vector3(0, 0, 2));
  EXPECT_EQ(p.Dot(Vector3(5, 5, 3)), 1);
  EXPECT_EQ(Plane().On(), Vector3(0, 0, 0));  // no normal, no division
}

TEST(TextForms, PrintInTheStreamsFloatFormat) {
  StringTextStream s;
  Transform t;
  t.Reset();
  t.v.Set(1, 2.5f, -3);
  s << Vector2(1, 2) << " " << Cvn::Quat(0, 0, 0, 1) << " " << Cvn::Color(1, 0.5f, 0, 1) << t;
  EXPECT_EQ(s.mText,
            "(x:1.00 y:2.00) (x:0.00 y:0.00 z:0.00 w:1.00) (r:1.00 g:0.50 b:0.00 a:1.00)"
            "\n\t(x:1.00 y:0.00 z:0.00)\n\t(x:0.00 y:1.00 z:0.00)\n\t(x:0.00 y:0.00 z:1.00)"
            "\n\t(x:1.00 y:2.50 z:-3.00)");
}

}  // namespace
