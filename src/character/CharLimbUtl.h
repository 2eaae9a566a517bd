// CharLimbUtl: the small pieces of rotation arithmetic the limb solvers and twist parts share.
#pragma once

#include <cmath>

#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "math/Trig.h"

// The rotation of a target as a quaternion, made orthonormal keeping its y axis: x = y × z, z =
// x × y. Zero rows stay zero.
inline void LimbOrthoQuat(const Cvn::Matrix3& m, Cvn::Quat& q) {
  Cvn::Matrix3 r;
  MakeRotMatrix(m.y, m.z, r);
  q.Set(r);
}

// Rows (1, 0, 0), (0, cos t, sin t), (0, −sin t, cos t): Rx(t) × M turns M about its own x axis.
inline void LimbRotX(float t, Cvn::Matrix3& m) {
  const float c = std::cos(t), s = std::sin(t);
  m.Set(1, 0, 0, 0, c, s, 0, -s, c);
}

// The twist of a rotation about its own x axis: the y row, with the x row turned onto the x axis
// by the shortest arc, measured as atan2(z, y).
inline float LimbTwist(const Cvn::Matrix3& m) {
  Vector3 x;
  Normalize(m.x, x);
  Cvn::Quat q;
  MakeRotQuatUnitX(x, q);
  Vector3 y;
  Multiply(m.y, q, y);
  return std::atan2(y.z, y.y);
}

// Into [−π, π]: the remainder of a + π by 2π, less π when non-negative, plus π otherwise.
inline float LimbWrapAngle(float a) {
  const float r = std::fmod(a + kPi, kTwoPi);
  return r >= 0 ? r - kPi : r + kPi;
}

// v turned about the unit axis by the angle (right-handed).
inline Vector3 LimbRotateAbout(const Vector3& v, const Vector3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1 - c));
}
