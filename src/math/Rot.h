// Rot: conversions between Euler angles, rotation matrices and quaternions, quaternion
// interpolation, and orientations built from directions. Euler angles (x, y, z) rotate about
// y first, then x, then z: M = Ry × Rx × Rz in the row-vector convention.
#pragma once

#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Trig.h"
#include "math/Vec.h"

// The rotation of Euler angles; fast takes the sines from the table (Sine), otherwise from the
// library.
void MakeRotMatrix(const Vector3& euler, Cvn::Matrix3& m, bool fast);
// The Euler angles of a rotation; |m.y.z| near 1 (gimbal lock) puts all of the turn about z.
void MakeEuler(const Cvn::Matrix3& m, Vector3& euler);
// The row lengths; z is negative for a mirrored basis.
void MakeScale(const Cvn::Matrix3& m, Vector3& scale);
// MakeScale, then the Euler angles with the scale divided out (a zero row counts as scale 1).
void MakeEulerScale(const Cvn::Matrix3& m, Vector3& euler, Vector3& scale);
float GetXAngle(const Cvn::Matrix3& m);
float GetYAngle(const Cvn::Matrix3& m);
float GetZAngle(const Cvn::Matrix3& m);
// dst = src × Rx(angle) and src × Rz(angle) with table sines; dst may be src.
void RotateAboutX(const Cvn::Matrix3& src, float angle, Cvn::Matrix3& dst);
void RotateAboutZ(const Cvn::Matrix3& src, float angle, Cvn::Matrix3& dst);
// Stands the basis upright, keeping its heading: z becomes (0, 0, 1), y loses its z and is
// normalised (zero when it had no horizontal part), x = y × z.
void MakeVertical(Cvn::Matrix3& m);
// y = forward normalised, x = (y × up) normalised, z = x × y; zero vectors stay zero. forward
// and up may be rows of m.
void MakeRotMatrix(const Vector3& forward, const Vector3& up, Cvn::Matrix3& m);

// The matrix of a quaternion, not normalised first (the zero quaternion gives the identity).
inline void MakeRotMatrix(const Cvn::Quat& q, Cvn::Matrix3& m) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  m.x.Set(1 - 2 * yy - 2 * zz, 2 * xy + 2 * zw, 2 * xz - 2 * yw);
  m.y.Set(2 * xy - 2 * zw, 1 - 2 * xx - 2 * zz, 2 * yz + 2 * xw);
  m.z.Set(2 * xz + 2 * yw, 2 * yz - 2 * xw, 1 - 2 * xx - 2 * yy);
}

void MakeEuler(const Cvn::Quat& q, Vector3& euler);

// v rotated by q (q v q*): the same as v × MakeRotMatrix(q). out may be v.
inline void Multiply(const Vector3& v, const Cvn::Quat& q, Vector3& out) {
  Vector3 u(q.x, q.y, q.z);
  Vector3 t = Cross(u, v) * 2;
  out = v + t * q.w + Cross(u, t);
}

// The rotation a followed by b, as the matrices multiply (MakeRotMatrix(out) = MakeRotMatrix(a)
// × MakeRotMatrix(b)): the Hamilton product b a. out may be a or b.
inline void Multiply(const Cvn::Quat& a, const Cvn::Quat& b, Cvn::Quat& out) {
  out.Set(b.w * a.x + a.w * b.x + b.y * a.z - b.z * a.y, b.w * a.y + a.w * b.y + b.z * a.x - b.x * a.z,
          b.w * a.z + a.w * b.z + b.x * a.y - b.y * a.x, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
}

// The shortest rotation turning the direction of from into that of to; opposite directions
// (and zero vectors) give a half turn about z.
void MakeRotQuat(const Vector3& from, const Vector3& to, Cvn::Quat& q);
// The rotation turning the unit vector v onto the x axis; v along −x gives a half turn about z.
void MakeRotQuatUnitX(const Vector3& v, Cvn::Quat& q);

// Normalised linear interpolation along the shorter arc: exactly a at t 0 and b at t 1.
inline void Interp(const Cvn::Quat& a, const Cvn::Quat& b, float t, Cvn::Quat& out) {
  if (t == 0) {
    out = a;
    return;
  }
  if (t == 1) {
    out = b;
    return;
  }
  if (Dot(a, b) < 0) {
    out.Set(a.x - t * (a.x + b.x), a.y - t * (a.y + b.y), a.z - t * (a.z + b.z),
            a.w - t * (a.w + b.w));
  } else {
    out.Set(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
            a.w + t * (b.w - a.w));
  }
  Normalize(out, out);
}
inline void FastInterp(const Cvn::Quat& a, const Cvn::Quat& b, float t, Cvn::Quat& out) {
  Interp(a, b, t, out);
}
// From q (t 0) towards the identity (t 1).
void IdentityInterp(const Cvn::Quat& q, float t, Cvn::Quat& out);
// Through the quaternions of two rotation matrices; scale is lost.
void Interp(const Cvn::Matrix3& a, const Cvn::Matrix3& b, float t, Cvn::Matrix3& out);

// Table sine and cosine of an angle, as every fast rotation builder takes them.
inline void SineCosine(float a, float& s, float& c) {
  s = Sine(a);
  c = Sine(a + kHalfPi);
}

inline void Cvn::Quat::Set(const Vector3& axis, float angle) {
  float s, c;
  SineCosine(angle * 0.5f, s, c);
  Set(axis.x * s, axis.y * s, axis.z * s, c);
}

inline void Cvn::Quat::Set(const Vector3& euler) {
  float sx, cx, sy, cy, sz, cz;
  SineCosine(euler.x * 0.5f, sx, cx);
  SineCosine(euler.y * 0.5f, sy, cy);
  SineCosine(euler.z * 0.5f, sz, cz);
  // qz ⊗ (qx ⊗ qy)
  float ax = sx * cy, ay = cx * sy, az = sx * sy, aw = cx * cy;
  Set(cz * ax - sz * ay, cz * ay + sz * ax, cz * az + sz * aw, cz * aw - sz * az);
}
