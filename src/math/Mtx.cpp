// Mtx: matrix inversion and the text and stored forms of matrices and transforms.
#include "math/Mtx.h"

#include "util/BinStream.h"
#include "util/TextStream.h"

// Inverts matrices and transforms, and writes and reads them as text and binary. The general
// inverse takes a non-singular matrix of whatever shape, while the fast one relies on orthogonal
// rows and needs no determinant. Both transform versions invert the matrix first, then carry the
// negated translation through the result.
void Invert(const Cvn::Matrix3& m, Cvn::Matrix3& out) {
  // The inverse's columns are the cross products of pairs of rows over the determinant.
  Vector3 yz = Cross(m.y, m.z), zx = Cross(m.z, m.x), xy = Cross(m.x, m.y);
  float det = Dot(m.x, yz);
  if (det == 0) {
    out.Zero();
    return;
  }
  float r = 1 / det;
  out.Set(yz.x * r, zx.x * r, xy.x * r, yz.y * r, zx.y * r, xy.y * r, yz.z * r, zx.z * r,
          xy.z * r);
}

void FastInvert(const Cvn::Matrix3& m, Cvn::Matrix3& out) {
  float lx = LengthSquared(m.x), ly = LengthSquared(m.y), lz = LengthSquared(m.z);
  float rx = lx == 0 ? 0 : 1 / lx, ry = ly == 0 ? 0 : 1 / ly, rz = lz == 0 ? 0 : 1 / lz;
  // Row (2, 0, 0) has squared length 4, so its column becomes (0.5, 0, 0). The arguments are
  // computed before out is written, which lets out be m.
  out.Set(m.x.x * rx, m.y.x * ry, m.z.x * rz, m.x.y * rx, m.y.y * ry, m.z.y * rz, m.x.z * rx,
          m.y.z * ry, m.z.z * rz);
}

void Invert(const Transform& t, Transform& out) {
  Invert(t.m, out.m);
  // Solving q = p × m + v for p gives q × m⁻¹ − v × m⁻¹, so out.m must already hold the inverse
  // here.
  Multiply(-t.v, out.m, out.v);
}

void FastInvert(const Transform& t, Transform& out) {
  FastInvert(t.m, out.m);
  Multiply(-t.v, out.m, out.v);
}

TextStream& operator<<(TextStream& s, const Cvn::Matrix3& m) {
  return s << "\n\t" << m.x << "\n\t" << m.y << "\n\t" << m.z;
}

TextStream& operator<<(TextStream& s, const Transform& t) { return s << t.m << "\n\t" << t.v; }

BinStream& operator<<(BinStream& s, const Cvn::Matrix3& m) { return s << m.x << m.y << m.z; }
BinStream& operator>>(BinStream& s, Cvn::Matrix3& m) { return s >> m.x >> m.y >> m.z; }
BinStream& operator<<(BinStream& s, const Transform& t) { return s << t.m << t.v; }
BinStream& operator>>(BinStream& s, Transform& t) { return s >> t.m >> t.v; }
