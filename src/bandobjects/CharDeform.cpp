// CharDeform: the fixed fan of key shapes, and barycentric weights from projections onto the
// legs of the right angle at the middle point.
#include "bandobjects/CharDeform.h"

#include <cmath>

#include "util/FastSqrt.h"

CharDeform::CharDeform()
    : mPoints{{0.5f, 0.5f, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
      mTriangles{{{0, 2, 1}}, {{0, 1, 3}}, {{0, 3, 4}}, {{0, 4, 2}}} {}

int CharDeform::FindTriangle(float px, float py) const {
  for (int t = 0; t < int(mTriangles.size()); t++) {
    const Triangle& tri = mTriangles[t];
    int sign = 0;
    bool inside = true;
    for (int j = 0; j < 3; j++) {
      const Vector3& a = mPoints[tri.corners[j]];
      const Vector3& b = mPoints[tri.corners[(j + 1) % 3]];
      const float s = (px - a.x) * (b.y - a.y) - (py - a.y) * (b.x - a.x);
      const int sj = s > 0 ? 1 : -1;
      if (j > 0 && sj != sign) {
        inside = false;
        break;
      }
      sign = sj;
    }
    if (inside) return t;
  }
  return -1;
}

float CharDeform::Frame(int frame, float x, float y) const {
  const int t = FindTriangle(x, y);
  if (t < 0) return -1;
  const Triangle& tri = mTriangles[t];
  int corner = -1;
  for (int j = 0; j < 3; j++) {
    if (tri.corners[j] == frame) corner = j;
  }
  if (corner < 0) return 0;
  const Vector3& c = mPoints[tri.corners[0]];
  float w[3];
  for (int j = 1; j < 3; j++) {
    const Vector3& v = mPoints[tri.corners[j]];
    const float ex = c.x - v.x, ey = c.y - v.y, ez = c.z - v.z;
    const float dx = x - v.x, dy = y - v.y, dz = -v.z;
    const float ee = ex * ex + ey * ey + ez * ez;
    const float tproj = ee == 0 ? 0 : (dx * ex + dy * ey + dz * ez) / ee;
    // |t e| / |e| with the estimated root: cheap enough for five calls a deformation.
    const float te2 = tproj * tproj * ee;
    const float lenTe = te2 == 0 ? 0 : FastSqrt(te2);
    const float lenE = ee == 0 ? 0 : FastSqrt(ee);
    w[j] = 1 - (lenE == 0 ? 0 : lenTe / lenE);
  }
  w[0] = 1 - w[1] - w[2];
  return w[corner];
}
