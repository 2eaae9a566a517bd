// Helpers shared by the math tests: near-equality of the value types.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Vec.h"

// Compares vectors, quaternions, matrices and planes component by component against an absolute
// tolerance. The result is a gtest AssertionResult, so a failing EXPECT_TRUE prints both values
// instead of just "false". The matrix overload runs the vector one on its rows. A NaN component
// fails, since its comparison with the tolerance is false.
inline testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                     << b.x << ", " << b.y << ", " << b.z << ")";
}

// Signs count: q and −q fail here although they are the same rotation, so a test must expect the
// right one.
inline testing::AssertionResult Near(const Cvn::Quat& a, const Cvn::Quat& b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                     << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", "
                                     << b.w << ")";
}

inline testing::AssertionResult Near(const Cvn::Matrix3& a, const Cvn::Matrix3& b,
                                     float tol = 1e-5f) {
  for (int i = 0; i < 3; i++) {
    testing::AssertionResult r = Near(a[i], b[i], tol);
    // Stops at the first row that differs and adds its index to the vector message.
    if (!r) return r << " in row " << i;
  }
  return testing::AssertionSuccess();
}

// Coefficients are compared unscaled: (1, 0, 0, 1) and (2, 0, 0, 2) describe one plane but fail.
inline testing::AssertionResult Near(const Plane& a, const Plane& b, float tol = 1e-5f) {
  if (std::fabs(a.a - b.a) <= tol && std::fabs(a.b - b.b) <= tol && std::fabs(a.c - b.c) <= tol &&
      std::fabs(a.d - b.d) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.a << ", " << a.b << ", " << a.c << ", " << a.d
                                     << ") vs (" << b.a << ", " << b.b << ", " << b.c << ", "
                                     << b.d << ")";
}
