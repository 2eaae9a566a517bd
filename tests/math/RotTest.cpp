// Rotations: Euler angles, matrices and quaternions, their conversions and interpolation.
#include <gtest/gtest.h>

#include <cmath>

#include "math/MathTestUtil.h"
#include "math/Rot.h"

namespace {

// Checks the rotation conversions against each other and against single-axis matrices built from
// the standard sine and cosine. Vectors are rows multiplied from the left, so in Multiply(a, b,
// out) the turn a acts before b. Results computed with table sines get tolerances around 1e-3, the
// others about 1e-5 or tighter. Several calls pass an input as the output as well, so the
// functions must keep working in place.
Cvn::Matrix3 Rx(float a) {
  Cvn::Matrix3 m;
  m.Set(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
  return m;
}
// A positive quarter turn takes z onto x: the z row becomes (1, 0, 0).
Cvn::Matrix3 Ry(float a) {
  Cvn::Matrix3 m;
  m.Set(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a));
  return m;
}
// A positive quarter turn takes x onto y: the x row becomes (0, 1, 0).
Cvn::Matrix3 Rz(float a) {
  Cvn::Matrix3 m;
  m.Set(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
  return m;
}

TEST(Euler, RotateAboutYThenXThenZ) {
  Vector3 e(0.3f, -0.7f, 1.1f);
  Cvn::Matrix3 m, expected;
  MakeRotMatrix(e, m, false);
  Multiply(Ry(e.y), Rx(e.x), expected);
  Multiply(expected, Rz(e.z), expected);
  EXPECT_TRUE(Near(m, expected));
  Vector3 back;
  // The same angles come back because x is within ±π/2 and y and z are within ±π; outside these
  // ranges another triple could describe the same matrix.
  MakeEuler(m, back);
  EXPECT_TRUE(Near(back, e));
  // The table path is within the table's accuracy.
  Cvn::Matrix3 fast;
  MakeRotMatrix(e, fast, true);
  EXPECT_TRUE(Near(fast, m, 2e-3f));
  // So is the quaternion of the same angles.
  Cvn::Quat q;
  q.Set(e);
  Cvn::Matrix3 fromQuat;
  MakeRotMatrix(q, fromQuat);
  EXPECT_TRUE(Near(fromQuat, m, 2e-3f));
  MakeEuler(q, back);
  EXPECT_TRUE(Near(back, e, 2e-3f));
}

TEST(Euler, GimbalLock) {
  Cvn::Matrix3 m;
  MakeRotMatrix(Vector3(kHalfPi, 0, 0.4f), m, false);
  // m.y.z is the sine of the x angle. This makes sure that rounding has left the matrix at the
  // pole, or the checks below would test the ordinary path.
  ASSERT_GT(m.y.z, 0.99999988f);
  Vector3 e;
  MakeEuler(m, e);
  EXPECT_EQ(e.x, kHalfPi);
  // At the pole the y and z turns share an axis and cannot be told apart, so y is given as 0 and z
  // takes the whole turn.
  EXPECT_EQ(e.y, 0);
  EXPECT_NEAR(e.z, 0.4f, 1e-6f);
  EXPECT_EQ(e.z, std::atan2(m.x.y, m.x.x));
  // Here the x row is (cos 0.2, −sin 0.2, 0), the same as a z turn of −0.2, so y is again expected
  // as 0 and not 0.2.
  MakeRotMatrix(Vector3(-kHalfPi, 0.2f, 0), m, false);
  MakeEuler(m, e);
  EXPECT_EQ(e.x, -kHalfPi);
  EXPECT_EQ(e.y, 0);
}

TEST(Euler, SingleAxisAngles) {
  // −2.5 and 3.0 lie beyond ±π/2, where the sine alone would not identify the angle.
  for (float a : {-2.5f, -0.3f, 0.0f, 0.8f, 3.0f}) {
    EXPECT_NEAR(GetXAngle(Rx(a)), a, 1e-6f);
    EXPECT_NEAR(GetYAngle(Ry(a)), a, 1e-6f);
    EXPECT_NEAR(GetZAngle(Rz(a)), a, 1e-6f);
  }
}

TEST(Scale, MirroredBasesAndZeroRows) {
  Cvn::Matrix3 r, m;
  MakeRotMatrix(Vector3(0.3f, -0.7f, 1.1f), r, false);
  Scale(Vector3(2, 3, 0.5f), r, m);
  Vector3 euler, scale;
  MakeEulerScale(m, euler, scale);
  EXPECT_TRUE(Near(scale, Vector3(2, 3, 0.5f)));
  EXPECT_TRUE(Near(euler, Vector3(0.3f, -0.7f, 1.1f)));

  m.y = -m.y;  // mirrored
  MakeScale(m, scale);
  // The rows show that the basis is mirrored but not which axis was flipped: the sign goes to z
  // although y was negated.
  EXPECT_TRUE(Near(scale, Vector3(2, 3, -0.5f)));

  // A zero row has no direction to normalise; its scale is 0 and the angles must still be numbers.
  m.x.Zero();
  MakeEulerScale(m, euler, scale);
  EXPECT_EQ(scale.x, 0);
  EXPECT_FALSE(std::isnan(euler.x) || std::isnan(euler.y) || std::isnan(euler.z));
}

TEST(Quat, FromMatrixRoundTrips) {
  // Among them traces at and below 0, so that each axis of the largest diagonal is taken.
  Vector3 angles[] = {{0, 0, 0},      {0.3f, -0.7f, 1.1f}, {3.1f, 0, 0}, {0, 3.1f, 0},
                      {0, 0, 3.1f},   {1.5f, 2.9f, -2.0f}, {0, kPi, 0}, {kHalfPi, kPi, 0}};
  // A turn of 3.1 about one axis has the trace 1 + 2 cos 3.1, about −1, and its largest diagonal
  // element is on that axis.
  for (const Vector3& e : angles) {
    Cvn::Matrix3 m, back;
    MakeRotMatrix(e, m, false);
    Cvn::Quat q;
    q.Set(m);
    EXPECT_NEAR(Dot(q, q), 1, 1e-5f);
    MakeRotMatrix(q, back);
    // Matrices are compared, not quaternions, because q and −q give the same matrix.
    EXPECT_TRUE(Near(back, m, 1e-5f)) << e.x << " " << e.y << " " << e.z;
  }
  // A zero matrix gives a defined quaternion.
  Cvn::Matrix3 zero;
  Cvn::Quat q;
  q.Set(zero);
  EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.w));
}

TEST(Quat, RotatesVectorsAsItsMatrix) {
  Cvn::Quat q;
  q.Set(Vector3(0, 0, 1), kHalfPi);
  Vector3 v;
  Multiply(Vector3(1, 0, 0), q, v);
  EXPECT_TRUE(Near(v, Vector3(0, 1, 0), 1e-5f));

  q.Set(Vector3(0.3f, -0.7f, 1.1f));
  Cvn::Matrix3 m;
  MakeRotMatrix(q, m);
  Vector3 p(1.5f, -2, 0.25f), byQuat, byMatrix;
  Multiply(p, q, byQuat);
  Multiply(p, m, byMatrix);
  EXPECT_TRUE(Near(byQuat, byMatrix));
  // The zero quaternion's matrix is the identity.
  Cvn::Matrix3 id;
  id.Identity();
  MakeRotMatrix(Cvn::Quat(0, 0, 0, 0), m);
  EXPECT_EQ(m, id);
}

TEST(Quat, ProductsComposeAsTheirMatrices) {
  Cvn::Quat a, b, ab;
  a.Set(Vector3(0.3f, -0.7f, 1.1f));
  b.Set(Vector3(-1.2f, 0.4f, 0.2f));
  // Unit length: the table sines leave them a little off, and the matrices do not normalise.
  Normalize(a, a);
  Normalize(b, b);
  Multiply(a, b, ab);
  Cvn::Matrix3 ma, mb, mab, want;
  MakeRotMatrix(a, ma);
  MakeRotMatrix(b, mb);
  MakeRotMatrix(ab, mab);
  Multiply(ma, mb, want);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(Near(mab[i], want[i])) << i;
  // In place, and a before b: a quarter turn about x, then about z.
  Cvn::Quat x, z;
  x.Set(Vector3(1, 0, 0), kHalfPi);
  z.Set(Vector3(0, 0, 1), kHalfPi);
  Multiply(x, z, x);
  Vector3 v;
  // The x turn takes y to z and the z turn leaves it there. In the other order y would go to −x
  // and stay.
  Multiply(Vector3(0, 1, 0), x, v);
  EXPECT_TRUE(Near(v, Vector3(0, 0, 1), 1e-3f));
  Multiply(Vector3(0, 0, 1), x, v);
  EXPECT_TRUE(Near(v, Vector3(1, 0, 0), 1e-3f));
}

TEST(Quat, Normalize) {
  Cvn::Quat q(0.001f, 0, 0, 0);
  // A quaternion this short becomes zero rather than unit length, so callers of Normalize can get
  // a zero result.
  Normalize(q, q);
  EXPECT_EQ(q, Cvn::Quat(0, 0, 0, 0));
  Normalize(Cvn::Quat(0, 3, 0, 4), q);
  EXPECT_TRUE(Near(q, Cvn::Quat(0, 0.6f, 0, 0.8f)));
}

TEST(Quat, InterpTakesTheShorterArc) {
  Cvn::Quat a, b, out;
  a.Set(Vector3(0, 0, 1), 0.4f);
  Normalize(a, a);  // the table sines leave it a little off unit length
  Cvn::Quat neg(-a.x, -a.y, -a.z, -a.w);
  // Blending a and −a directly would give zero at 0.5; taking the shorter arc keeps the result at
  // a.
  Interp(a, neg, 0.5f, out);
  EXPECT_TRUE(Near(out, a));
  // Exact at the ends.
  b.Set(Vector3(1, 0, 0), 1.2f);
  Interp(a, b, 0, out);
  EXPECT_EQ(out, a);
  // The dot product of a and b is cos 0.2 · cos 0.6, about 0.81, so no sign change is needed and b
  // can come back exactly.
  Interp(a, b, 1, out);
  EXPECT_EQ(out, b);
  // Halfway between the identity and a quarter turn is an eighth turn.
  Cvn::Quat id(0, 0, 0, 1), quarter, eighth;
  quarter.Set(Vector3(0, 0, 1), kHalfPi);
  eighth.Set(Vector3(0, 0, 1), kHalfPi / 2);
  Interp(id, quarter, 0.5f, out);
  EXPECT_TRUE(Near(out, eighth, 1e-3f));
  // Towards −quarter the result is the same rotation.
  Interp(id, Cvn::Quat(-quarter.x, -quarter.y, -quarter.z, -quarter.w), 0.5f, out);
  EXPECT_TRUE(Near(out, eighth, 1e-3f));
  // out still holds the result towards −quarter, so FastInterp towards quarter has to match it bit
  // for bit.
  FastInterp(id, quarter, 0.5f, b);
  EXPECT_EQ(b, out);

  // Runs from the given quaternion at 0 to the identity at 1.
  IdentityInterp(quarter, 0, out);
  EXPECT_EQ(out, quarter);
  IdentityInterp(quarter, 1, out);
  EXPECT_EQ(out, id);
  IdentityInterp(quarter, 0.5f, out);
  EXPECT_TRUE(Near(out, eighth, 1e-3f));
  // The result keeps the sign of the quaternion passed in, whereas Interp from the identity
  // towards −quarter gave the positive one.
  IdentityInterp(Cvn::Quat(-quarter.x, -quarter.y, -quarter.z, -quarter.w), 0.5f, out);
  EXPECT_TRUE(Near(out, Cvn::Quat(-eighth.x, -eighth.y, -eighth.z, -eighth.w), 1e-3f));
}

TEST(Quat, InterpOfMatrices) {
  Cvn::Matrix3 a = Rz(0), b = Rz(1.0f), out;
  Interp(a, b, 0.5f, out);
  EXPECT_TRUE(Near(out, Rz(0.5f), 2e-3f));
}

TEST(Quat, ShortestArcBetweenDirections) {
  struct Case {
    Vector3 from, to;
  } cases[] = {{{1, 0, 0}, {0, 2, 0}}, {{0.3f, 0.4f, -2}, {5, -1, 1}}, {{0, 0, 3}, {0, 0, 1}}};
  for (const Case& k : cases) {
    Cvn::Quat q;
    MakeRotQuat(k.from, k.to, q);
    Vector3 turned, dir;
    // The inputs are not of unit length, so only the directions are compared after the turn.
    Multiply(k.from, q, turned);
    Normalize(turned, turned);
    Normalize(k.to, dir);
    EXPECT_TRUE(Near(turned, dir, 1e-5f));
  }
  Cvn::Quat q;
  // Opposite directions do not determine an axis. The expected answer is a half turn about z,
  // whose w is cos(π/2) = 0.
  MakeRotQuat(Vector3(1, 0, 0), Vector3(-1, 0, 0), q);
  EXPECT_EQ(q, Cvn::Quat(0, 0, 1, 0));
  MakeRotQuat(Vector3(0, 0, 0), Vector3(1, 0, 0), q);  // no direction: no division
  EXPECT_EQ(q, Cvn::Quat(0, 0, 1, 0));

  Vector3 v;
  Normalize(Vector3(0.2f, -0.5f, 0.7f), v);
  // Turns v onto the x axis, not x onto v; v is normalised first.
  MakeRotQuatUnitX(v, q);
  Vector3 onX;
  Multiply(v, q, onX);
  EXPECT_TRUE(Near(onX, Vector3(1, 0, 0), 1e-5f));
  MakeRotQuatUnitX(Vector3(-1, 0, 0), q);
  EXPECT_EQ(q, Cvn::Quat(0, 0, 1, 0));
}

TEST(Matrix, RotateAboutAxes) {
  Cvn::Matrix3 m, expected, out;
  MakeRotMatrix(Vector3(0.3f, -0.7f, 1.1f), m, false);
  // The extra turn is the right factor, so it acts after m and about the fixed axis, not about m's
  // own x row.
  Multiply(m, Rx(0.6f), expected);
  RotateAboutX(m, 0.6f, out);
  EXPECT_TRUE(Near(out, expected, 1e-3f));
  Multiply(m, Rz(-2.0f), expected);
  RotateAboutZ(m, -2.0f, m);  // in place
  EXPECT_TRUE(Near(m, expected, 1e-3f));
}

TEST(Matrix, Vertical) {
  Cvn::Matrix3 m;
  MakeRotMatrix(Vector3(0.4f, 0.2f, 0.9f), m, false);
  MakeVertical(m);
  EXPECT_EQ(m.z, Vector3(0, 0, 1));
  EXPECT_EQ(m.y.z, 0);
  EXPECT_NEAR(Length(m.y), 1, 1e-6f);
  EXPECT_TRUE(Near(m.x, Cross(m.y, m.z)));
  // Heading kept.
  Cvn::Matrix3 r;
  MakeRotMatrix(Vector3(0, 0, 0.9f), r, false);
  // The y row is (−cos x · sin z, cos x · cos z, sin x). Dropping its height and normalising
  // leaves (−sin 0.9, cos 0.9, 0), the row of the z turn alone.
  EXPECT_TRUE(Near(m.y, r.y, 1e-6f));
  // A y row straight up has no heading.
  m.y.Set(0, 0, 1);
  // Flattened, this row has length 0, so y and the cross product x are both zero and the result is
  // no longer a rotation.
  MakeVertical(m);
  EXPECT_EQ(m.y, Vector3(0, 0, 0));
  EXPECT_EQ(m.x, Vector3(0, 0, 0));
}

TEST(Matrix, FromForwardAndUp) {
  Cvn::Matrix3 m, id;
  id.Identity();
  // Forward becomes the y row and up the z row, both brought to unit length.
  MakeRotMatrix(Vector3(0, 2, 0), Vector3(0, 0, 5), m);
  EXPECT_TRUE(Near(m, id));
  // up may be a row of the output.
  m.Identity();
  // up refers to the row being rebuilt, so its value must be used before that row is overwritten.
  MakeRotMatrix(Vector3(1, 1, 0), m.z, m);
  EXPECT_TRUE(Near(m.y, Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0)));
  EXPECT_TRUE(Near(m.z, Vector3(0, 0, 1)));
  // Without a forward direction all three rows become zero, even z, though up is valid.
  MakeRotMatrix(Vector3(0, 0, 0), Vector3(0, 0, 1), m);
  EXPECT_EQ(m.y, Vector3(0, 0, 0));
  EXPECT_EQ(m.x, Vector3(0, 0, 0));
  EXPECT_EQ(m.z, Vector3(0, 0, 0));
}

}  // namespace
