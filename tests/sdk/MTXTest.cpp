// The matrix library: the column-vector convention, inverses, and projections whose clip depth
// runs from -w at the near plane to 0 at the far one.
#include <gtest/gtest.h>

#include "sdk/mtx/MTX.h"

namespace {
// The clip coordinates of an eye-space point.
void Clip(const Mtx44 m, float x, float y, float z, float out[4]) {
  // With w at 1 the matrix's fourth column takes part, so translations count.
  const float v[4] = {x, y, z, 1};
  for (int r = 0; r < 4; r++) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + m[r][3] * v[3];
}
}  // namespace

TEST(MTX, ConcatAppliesTheRightMatrixFirstAndInverseUndoesIt) {
  Mtx rot, trans, both, inv, back;
  // A quarter turn takes (1, 0, 0) to (0, 1, 0), and the move then gives (1, 3, 3). The other
  // order would give (-2, 2, 3).
  PSMTXRotRad(rot, 'z', 1.5707963f);
  PSMTXTrans(trans, 1, 2, 3);
  PSMTXConcat(trans, rot, both);  // rotate, then move
  Vec p{1, 0, 0}, q;
  PSMTXMultVec(both, &p, &q);
  EXPECT_NEAR(q.x, 1, 1e-6);
  EXPECT_NEAR(q.y, 3, 1e-6);
  EXPECT_NEAR(q.z, 3, 1e-6);
  ASSERT_EQ(PSMTXInverse(both, inv), 1u);
  PSMTXConcat(inv, both, back);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) EXPECT_NEAR(back[r][c], r == c ? 1 : 0, 1e-5) << r << c;
  }
  // The zero row flattens y, so there is no inverse and the call returns 0.
  Mtx flat = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}};
  EXPECT_EQ(PSMTXInverse(flat, inv), 0u);
}

TEST(MTX, ProjectionsPutTheNearPlaneAtMinusWAndTheFarAtZero) {
  float c[4];
  Mtx44 persp;
  C_MTXPerspective(persp, 60, 4.0f / 3, 2, 200);
  // The eye looks down negative z, so the near plane at distance 2 is z = -2.
  Clip(persp, 0, 0, -2, c);
  EXPECT_NEAR(c[2] / c[3], -1, 1e-5);
  Clip(persp, 0, 0, -200, c);
  EXPECT_NEAR(c[2] / c[3], 0, 1e-5);
  Mtx44 ortho;
  // The order is top, bottom, left, right, near, far. A far distance of -100 lies at z = 100, as
  // planes are distances along negative z.
  C_MTXOrtho(ortho, 0, 456, 0, 608, 0, -100);
  Clip(ortho, 0, 0, 0, c);
  EXPECT_NEAR(c[0], -1, 1e-6);
  EXPECT_NEAR(c[1], 1, 1e-6);  // the top row
  EXPECT_NEAR(c[2], -1, 1e-6);
  Clip(ortho, 608, 456, 100, c);
  EXPECT_NEAR(c[0], 1, 1e-6);
  EXPECT_NEAR(c[1], -1, 1e-6);
  EXPECT_NEAR(c[2], 0, 1e-6);
}

TEST(MTX, LookAtPutsTheTargetDownTheNegativeZAxis) {
  Vec eye{0, 5, 10}, up{0, 1, 0}, at{0, 5, 0}, out;
  Mtx view;
  C_MTXLookAt(view, &eye, &up, &at);
  // The target is level with the eye and 10 units away, hence (0, 0, -10).
  PSMTXMultVec(view, &at, &out);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.y, 0, 1e-6);
  EXPECT_NEAR(out.z, -10, 1e-5);
  Vec in{1, -1, 0}, n{0, 1, 0}, r;
  C_VECReflect(&in, &n, &r);
  // The result has unit length although the input does not: (1, 1, 0) divided by the square root
  // of 2.
  EXPECT_NEAR(r.x, 0.70710677f, 1e-6);
  EXPECT_NEAR(r.y, 0.70710677f, 1e-6);
}
