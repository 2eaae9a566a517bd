// Quat: the rotation quaternion (x, y, z, w), w the scalar part.
#pragma once

#include <cmath>

#include "math/Vec.h"

class BinStream;
class TextStream;

namespace Cvn {

struct Matrix3;

struct Quat {
  float x = 0, y = 0, z = 0, w = 0;

  constexpr Quat() = default;
  constexpr Quat(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
  void Set(float xx, float yy, float zz, float ww) { x = xx, y = yy, z = zz, w = ww; }
  void Reset() { x = y = z = 0, w = 1; }  // the identity rotation
  bool operator==(const Quat&) const = default;

  // Builders, defined with the rotations (Rot.h).
  void Set(const Vector3& axis, float angle);
  void Set(const Vector3& euler);
  void Set(const Matrix3& m);
};

}  // namespace Cvn

inline float Dot(const Cvn::Quat& a, const Cvn::Quat& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// out = in / |in|; a quaternion whose squared length is below 0.00001 becomes all zeros.
inline void Normalize(const Cvn::Quat& in, Cvn::Quat& out) {
  float l2 = Dot(in, in);
  if (l2 < 0.00001f) {
    out.Set(0, 0, 0, 0);
    return;
  }
  float r = 1 / std::sqrt(l2);
  out.Set(in.x * r, in.y * r, in.z * r, in.w * r);
}

// Text form: "(x:0.00 y:0.00 z:0.00 w:1.00)".
TextStream& operator<<(TextStream& s, const Cvn::Quat& q);
// Stored form: x, y, z, w as floats.
BinStream& operator<<(BinStream& s, const Cvn::Quat& q);
BinStream& operator>>(BinStream& s, Cvn::Quat& q);
