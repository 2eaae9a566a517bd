// Mtx: the 3×3 matrix and the transform, in the row-vector convention: a point p maps to
// p × m + v, and row i of a matrix is the image of axis i.
#pragma once

#include "math/Vec.h"

class BinStream;
class TextStream;

namespace Cvn {

struct Matrix3 {
  Vector3 x, y, z;

  constexpr Matrix3() = default;
  constexpr Matrix3(const Vector3& xx, const Vector3& yy, const Vector3& zz)
      : x(xx), y(yy), z(zz) {}
  void Identity() { x.Set(1, 0, 0), y.Set(0, 1, 0), z.Set(0, 0, 1); }
  void Zero() { x.Zero(), y.Zero(), z.Zero(); }
  // Row by row.
  void Set(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy,
           float zz) {
    x.Set(xx, xy, xz), y.Set(yx, yy, yz), z.Set(zx, zy, zz);
  }
  // Rows by number, 0 x, 1 y, 2 z.
  Vector3& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  const Vector3& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  bool operator==(const Matrix3&) const = default;
};

}  // namespace Cvn

struct Transform {
  Cvn::Matrix3 m;
  Vector3 v;

  void Reset() { m.Identity(), v.Zero(); }
  bool operator==(const Transform&) const = default;
};

// v × m; out may be v.
inline void Multiply(const Vector3& v, const Cvn::Matrix3& m, Vector3& out) {
  out = Vector3(v.x * m.x.x + v.y * m.y.x + v.z * m.z.x, v.x * m.x.y + v.y * m.y.y + v.z * m.z.y,
                v.x * m.x.z + v.y * m.y.z + v.z * m.z.z);
}

// v × t.m + t.v; out may be v.
inline void Multiply(const Vector3& v, const Transform& t, Vector3& out) {
  Multiply(v, t.m, out);
  out += t.v;
}

// a × b: a applied first, then b; out may be a or b.
inline void Multiply(const Cvn::Matrix3& a, const Cvn::Matrix3& b, Cvn::Matrix3& out) {
  Cvn::Matrix3 r;
  Multiply(a.x, b, r.x);
  Multiply(a.y, b, r.y);
  Multiply(a.z, b, r.z);
  out = r;
}

// a first, then b: out.m = a.m × b.m, out.v = a.v × b.m + b.v; out may be a or b.
inline void Multiply(const Transform& a, const Transform& b, Transform& out) {
  Vector3 v;
  Multiply(a.v, b, v);
  Multiply(a.m, b.m, out.m);
  out.v = v;
}

// Each row of m scaled by the matching component of s.
inline void Scale(const Vector3& s, const Cvn::Matrix3& m, Cvn::Matrix3& out) {
  out.x = m.x * s.x;
  out.y = m.y * s.y;
  out.z = m.z * s.z;
}

// The general inverse (cofactors over the determinant); a singular matrix (determinant exactly
// 0) gives the zero matrix. out may be m.
void Invert(const Cvn::Matrix3& m, Cvn::Matrix3& out);

// The inverse of a matrix whose rows are orthogonal (rotation and scale): the transpose with
// each column divided by the squared length of its row; a zero row gives a zero column. out
// may be m.
void FastInvert(const Cvn::Matrix3& m, Cvn::Matrix3& out);

// The inverse transform: the matrix inverted, translation −v × inverted matrix. out may be t.
void Invert(const Transform& t, Transform& out);
// The same with the fast inverse of the matrix, for rotations with scale. out may be t.
void FastInvert(const Transform& t, Transform& out);

// v × the transpose of m: component j is v · row j. out may be v.
inline void MultiplyTranspose(const Vector3& v, const Cvn::Matrix3& m, Vector3& out) {
  out = Vector3(Dot(v, m.x), Dot(v, m.y), Dot(v, m.z));
}

// sum += w × t, entry by entry over the matrix and the position (blending skinning transforms).
inline void AddWeighted(const Transform& t, float w, Transform& sum) {
  sum.m.x += t.m.x * w;
  sum.m.y += t.m.y * w;
  sum.m.z += t.m.z * w;
  sum.v += t.v * w;
}

// Text forms: each row "\n\t" and its vector form; a transform adds "\n\t" and its position.
TextStream& operator<<(TextStream& s, const Cvn::Matrix3& m);
TextStream& operator<<(TextStream& s, const Transform& t);

// Stored forms: the rows x, y, z of the matrix, three floats each; a transform then its position
// (12 floats, 48 bytes).
BinStream& operator<<(BinStream& s, const Cvn::Matrix3& m);
BinStream& operator>>(BinStream& s, Cvn::Matrix3& m);
BinStream& operator<<(BinStream& s, const Transform& t);
BinStream& operator>>(BinStream& s, Transform& t);
