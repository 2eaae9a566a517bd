// Rot: Euler angles, rotation matrices and quaternions.
#include "math/Rot.h"

#include <algorithm>
#include <cmath>

// Converts between Euler angles, matrices and quaternions, and builds, turns and blends rotations.
// The Euler matrix applies the y turn first, then x, then z, and the extraction code reads its
// angles back from that layout. Quaternions reach Euler angles by way of a matrix, while matrices
// are blended by way of quaternions.
void MakeRotMatrix(const Vector3& e, Cvn::Matrix3& m, bool fast) {
  float sx, cx, sy, cy, sz, cz;
  if (fast) {
    SineCosine(e.x, sx, cx);
    SineCosine(e.y, sy, cy);
    SineCosine(e.z, sz, cz);
  } else {
    sx = std::sin(e.x), cx = std::cos(e.x);
    sy = std::sin(e.y), cy = std::cos(e.y);
    sz = std::sin(e.z), cz = std::cos(e.z);
  }
  m.x.Set(cy * cz - sx * sy * sz, sx * sy * cz + cy * sz, -sy * cx);
  m.y.Set(-cx * sz, cx * cz, sx);
  m.z.Set(sx * cy * sz + sy * cz, sy * sz - sx * cy * cz, cy * cx);
}

void MakeEuler(const Cvn::Matrix3& m, Vector3& e) {
  // Near a quarter turn in x, the y and z turns share an axis and only their combination can be
  // recovered: y is set to 0 and z takes it all. This also keeps asin away from inputs rounded
  // past 1.
  if (std::fabs(m.y.z) > 0.99999988f) {
    e.x = m.y.z > 0 ? kHalfPi : -kHalfPi;
    e.y = 0;
    e.z = std::atan2(m.x.y, m.x.x);
  } else {
    e.x = std::asin(m.y.z);
    e.y = std::atan2(-m.x.z, m.z.z);
    e.z = std::atan2(-m.y.x, m.y.y);
  }
}

void MakeScale(const Cvn::Matrix3& m, Vector3& s) {
  s.Set(Length(m.x), Length(m.y), Length(m.z));
  // Lengths cannot show mirroring, so a determinant that is not positive puts the sign on z.
  if (Dot(Cross(m.x, m.y), m.z) <= 0) s.z = -s.z;
}

void MakeEulerScale(const Cvn::Matrix3& m, Vector3& euler, Vector3& scale) {
  MakeScale(m, scale);
  Cvn::Matrix3 r;
  // Dividing by the signed scale also undoes the mirroring, leaving a rotation for MakeEuler; a
  // zero row is copied to avoid dividing by 0.
  for (int i = 0; i < 3; i++) r[i] = scale[i] == 0 ? m[i] : m[i] * (1 / scale[i]);
  MakeEuler(r, euler);
}

float GetXAngle(const Cvn::Matrix3& m) { return std::atan2(m.y.z, m.y.y); }
float GetYAngle(const Cvn::Matrix3& m) { return std::atan2(-m.x.z, m.z.z); }
float GetZAngle(const Cvn::Matrix3& m) { return -std::atan2(m.y.x, m.y.y); }

void RotateAboutX(const Cvn::Matrix3& src, float angle, Cvn::Matrix3& dst) {
  float s, c;
  SineCosine(angle, s, c);
  for (int i = 0; i < 3; i++) {
    const Vector3& r = src[i];
    // A quarter turn (s = 1, c = 0) takes row (0, 1, 0) to (0, 0, 1). Set receives its values by
    // copy, so dst may be src.
    dst[i].Set(r.x, r.y * c - r.z * s, r.y * s + r.z * c);
  }
}

void RotateAboutZ(const Cvn::Matrix3& src, float angle, Cvn::Matrix3& dst) {
  float s, c;
  SineCosine(angle, s, c);
  for (int i = 0; i < 3; i++) {
    const Vector3& r = src[i];
    dst[i].Set(r.x * c - r.y * s, r.x * s + r.y * c, r.z);
  }
}

void MakeVertical(Cvn::Matrix3& m) {
  m.z.Set(0, 0, 1);
  // Flattens y into the horizontal plane before normalising, so that it is perpendicular to the
  // new z and the cross product has unit length.
  m.y.z = 0;
  Normalize(m.y, m.y);
  m.x = Cross(m.y, m.z);
}

void MakeRotMatrix(const Vector3& forward, const Vector3& up, Cvn::Matrix3& m) {
  // The copies allow forward or up to be a row of m, which is overwritten below.
  Vector3 f = forward, u = up;
  Normalize(f, m.y);
  Normalize(Cross(m.y, u), m.x);
  m.z = Cross(m.x, m.y);
}

void Cvn::Quat::Set(const Cvn::Matrix3& m) {
  float t = m.x.x + m.y.y + m.z.z;
  if (t > 0) {
    float s = std::sqrt(t + 1);
    // Here s is twice w, so k is 1 / (4w). The identity has t = 3, s = 2 and gives (0, 0, 0, 1).
    float k = 0.5f / s;
    Set((m.y.z - m.z.y) * k, (m.z.x - m.x.z) * k, (m.x.y - m.y.x) * k, s * 0.5f);
    return;
  }
  // The axis of the largest diagonal element, and the next two in the cycle x, y, z.
  int i = 0;
  if (m.x.x < m.y.y) i = 1;
  // Starting from the largest component keeps the divisor s away from 0. A half turn about z has
  // diagonal −1, −1, 1: i = 2, s = 2, and the result is (0, 0, 1, 0).
  if (m.z.z > m[i][i]) i = 2;
  int j = (i + 1) % 3, k = (j + 1) % 3;
  float s = std::sqrt(std::max(0.0f, 1 + m[i][i] - m[j][j] - m[k][k]));
  float r = s == 0 ? 0 : 0.5f / s;
  float q[3];
  q[i] = s * 0.5f;
  q[j] = (m[i][j] + m[j][i]) * r;
  q[k] = (m[i][k] + m[k][i]) * r;
  Set(q[0], q[1], q[2], (m[j][k] - m[k][j]) * r);
}

void MakeEuler(const Cvn::Quat& q, Vector3& euler) {
  Cvn::Matrix3 m;
  MakeRotMatrix(q, m);
  MakeEuler(m, euler);
}

void MakeRotQuat(const Vector3& from, const Vector3& to, Cvn::Quat& q) {
  float l = std::sqrt(LengthSquared(from) * LengthSquared(to));
  if (l != 0) {
    // The cosine of half the angle, from the cosine of the whole; the clamp stops rounding from
    // giving the root a negative number.
    float w = std::sqrt(std::max(0.0f, 0.5f + 0.5f * Dot(from, to) / l));
    if (w > 0.0000001f) {
      Vector3 c = Cross(from, to) * (0.5f / (l * w));
      q.Set(c.x, c.y, c.z, w);
      return;
    }
  }
  // Reached when a vector has no length or the two are opposite, where the cross product gives no
  // axis.
  q.Set(0, 0, 1, 0);
}

void MakeRotQuatUnitX(const Vector3& v, Cvn::Quat& q) {
  // Takes v as unit length: no length is divided out here.
  float w = std::sqrt(std::max(0.0f, 0.5f * v.x + 0.5f));
  if (w > 0.0000001f) {
    float k = 0.5f / w;
    q.Set(0, v.z * k, -v.y * k, w);
  } else {
    q.Set(0, 0, 1, 0);
  }
}

void IdentityInterp(const Cvn::Quat& q, float t, Cvn::Quat& out) {
  if (t == 0) {
    out = q;
    return;
  }
  if (t == 1) {
    out.Set(0, 0, 0, 1);
    return;
  }
  float k = 1 - t;
  // q and −q are the same rotation, so a negative w is blended towards (0, 0, 0, −1), the nearer
  // form of the identity.
  out.Set(q.x * k, q.y * k, q.z * k, q.w >= 0 ? q.w * k + t : q.w * k - t);
  Normalize(out, out);
}

void Interp(const Cvn::Matrix3& a, const Cvn::Matrix3& b, float t, Cvn::Matrix3& out) {
  Cvn::Quat qa, qb, q;
  // Blending as quaternions avoids the skew of blending entries; both inputs should be pure
  // rotations, as scale is not carried over.
  qa.Set(a);
  qb.Set(b);
  Interp(qa, qb, t, q);
  MakeRotMatrix(q, out);
}
