// MTX: plain single-precision versions of the library's matrix functions.
#include "sdk/mtx/MTX.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kPi = 3.14159265358979f;
float Rad(float degrees) { return degrees * kPi / 180.0f; }
}  // namespace

void PSMTXIdentity(Mtx m) {
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
  }
}

void PSMTXCopy(const Mtx src, Mtx dst) {
  // memcpy may not be given overlapping ranges, so copying a matrix onto itself is skipped.
  if (src != dst) std::memcpy(dst, src, sizeof(Mtx));
}

// Both matrices have an implied last row of 0 0 0 1, so a's translation joins the last column
// alone. With a scaling by 2 and b moving x by 5, t[0][3] = 2 × 5 + 0 = 10; the other way round it
// is 5.
void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab) {
  Mtx t;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) {
      t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
    }
  }
  std::memcpy(ab, t, sizeof(Mtx));
}

// Cofactors over the determinant give the 3 x 3 part; a determinant of exactly zero is refused.
// Scaling by 2 with x moved by 6: det = 8, t[0][0] = 4 / 8 = 0.5 and t[0][3] = -(0.5 × 6) = -3,
// which takes 8 back to 1.
uint32_t PSMTXInverse(const Mtx src, Mtx inv) {
  const float(*m)[4] = src;
  float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det == 0.0f) return 0;
  float d = 1.0f / det;
  Mtx t;
  t[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * d;
  t[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
  t[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
  t[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * d;
  t[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
  t[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
  t[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * d;
  t[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
  t[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
  // The old translation is undone through the inverted 3 x 3, so this needs t's left part
  // finished.
  for (int r = 0; r < 3; r++) t[r][3] = -(t[r][0] * m[0][3] + t[r][1] * m[1][3] + t[r][2] * m[2][3]);
  std::memcpy(inv, t, sizeof(Mtx));
  return 1;
}

// Goes through a local inverse, so invX may be src, and it is untouched when 0 is returned.
uint32_t PSMTXInvXpose(const Mtx src, Mtx invX) {
  Mtx inv;
  if (!PSMTXInverse(src, inv)) return 0;
  PSMTXTranspose(inv, invX);
  return 1;
}

void PSMTXTranspose(const Mtx src, Mtx xpose) {
  // Written in place unless the two are one: a copy of the temporary read its rows back whole
  // before their element stores had landed.
  Mtx t;
  float(*out)[4] = src == xpose ? t : xpose;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) out[r][c] = src[c][r];
    out[r][3] = 0.0f;
  }
  if (out == t) std::memcpy(xpose, t, sizeof(Mtx));
}

// Starts from the identity, so an axis letter outside x, y and z leaves no rotation. About z,
// positive angles turn x towards y: at 90° column 0 is (0, 1, 0).
void PSMTXRotRad(Mtx m, char axis, float rad) {
  float s = std::sin(rad), c = std::cos(rad);
  PSMTXIdentity(m);
  switch (axis) {
    case 'x':
    case 'X': m[1][1] = c, m[1][2] = -s, m[2][1] = s, m[2][2] = c; break;
    case 'y':
    case 'Y': m[0][0] = c, m[0][2] = s, m[2][0] = -s, m[2][2] = c; break;
    case 'z':
    case 'Z': m[0][0] = c, m[0][1] = -s, m[1][0] = s, m[1][1] = c; break;
    default: break;
  }
}

// The axis may have any length but zero, as it is normalised first. For (0, 0, 5), a is (0, 0, 1),
// so m[0][1] = -s and m[1][0] = s, the same as PSMTXRotRad about z.
void PSMTXRotAxisRad(Mtx m, const Vec* axis, float rad) {
  Vec a;
  PSVECNormalize(axis, &a);
  float s = std::sin(rad), c = std::cos(rad), t = 1.0f - c;
  m[0][0] = t * a.x * a.x + c, m[0][1] = t * a.x * a.y - s * a.z, m[0][2] = t * a.x * a.z + s * a.y, m[0][3] = 0;
  m[1][0] = t * a.x * a.y + s * a.z, m[1][1] = t * a.y * a.y + c, m[1][2] = t * a.y * a.z - s * a.x, m[1][3] = 0;
  m[2][0] = t * a.x * a.z - s * a.y, m[2][1] = t * a.y * a.z + s * a.x, m[2][2] = t * a.z * a.z + c, m[2][3] = 0;
}

void PSMTXTrans(Mtx m, float x, float y, float z) {
  PSMTXIdentity(m);
  m[0][3] = x, m[1][3] = y, m[2][3] = z;
}

void PSMTXScale(Mtx m, float x, float y, float z) {
  PSMTXIdentity(m);
  m[0][0] = x, m[1][1] = y, m[2][2] = z;
}

void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst) {
  // A copy, so that dst may be src: dst->x is stored before y and z are worked out.
  Vec v = *src;
  dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
  dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
  dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
}

void PSMTXMultVecSR(const Mtx m, const Vec* src, Vec* dst) {
  Vec v = *src;
  dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
  dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
  dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
}

// The rows are the camera's axes, and look points from the target back to the camera, so what lies
// in front has a negative z. From (0, 0, 10) towards the origin, m[2][3] = -10. camUp must not be
// parallel to the view, or right and up come out zero.
void C_MTXLookAt(Mtx m, const Vec* camPos, const Vec* camUp, const Vec* target) {
  Vec look, right, up;
  PSVECSubtract(camPos, target, &look);
  PSVECNormalize(&look, &look);
  PSVECCrossProduct(camUp, &look, &right);
  PSVECNormalize(&right, &right);
  PSVECCrossProduct(&look, &right, &up);
  const Vec* rows[3] = {&right, &up, &look};
  for (int r = 0; r < 3; r++) {
    m[r][0] = rows[r]->x, m[r][1] = rows[r]->y, m[r][2] = rows[r]->z;
    m[r][3] = -PSVECDotProduct(rows[r], camPos);
  }
}

void C_MTXPerspective(Mtx44 m, float fovYDegrees, float aspect, float n, float f) {
  float cot = 1.0f / std::tan(Rad(fovYDegrees) * 0.5f);
  std::memset(m, 0, sizeof(Mtx44));
  m[0][0] = cot / aspect;
  m[1][1] = cot;
  // With n = 1 and f = 11 the two depth elements are -0.1 and -1.1: z = -1 gives 0.1 - 1.1 = -1
  // with w = 1, and z = -11 gives 1.1 - 1.1 = 0.
  m[2][2] = -n / (f - n);
  m[2][3] = -(f * n) / (f - n);
  m[3][2] = -1.0f;
}

void C_MTXFrustum(Mtx44 m, float t, float b, float l, float r, float n, float f) {
  std::memset(m, 0, sizeof(Mtx44));
  m[0][0] = 2 * n / (r - l);
  // Recentres a window that is off the axis. With l = -1, r = 3 and n = 1 both x elements are 0.5,
  // so the right edge at z = -1 gives 1.5 - 0.5 = 1, equal to w.
  m[0][2] = (r + l) / (r - l);
  m[1][1] = 2 * n / (t - b);
  m[1][2] = (t + b) / (t - b);
  m[2][2] = -n / (f - n);
  m[2][3] = -(f * n) / (f - n);
  m[3][2] = -1.0f;
}

void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f) {
  std::memset(m, 0, sizeof(Mtx44));
  m[0][0] = 2.0f / (r - l);
  m[0][3] = -(r + l) / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[1][3] = -(t + b) / (t - b);
  m[2][2] = -1.0f / (f - n);
  m[2][3] = -f / (f - n);
  m[3][3] = 1.0f;
}

void C_MTXLightPerspective(Mtx m, float fovYDegrees, float aspect, float scaleS, float scaleT, float transS,
                           float transT) {
  float cot = 1.0f / std::tan(Rad(fovYDegrees) * 0.5f);
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = cot / aspect * scaleS;
  // Negative because the third row makes the divisor -z: after the division the offset is +transS.
  // A scale and offset of 0.5 turn the range -1 to 1 into 0 to 1.
  m[0][2] = -transS;
  m[1][1] = cot * scaleT;
  m[1][2] = -transT;
  m[2][2] = -1.0f;
}

void C_MTXLightFrustum(Mtx m, float t, float b, float l, float r, float n, float scaleS, float scaleT, float transS,
                       float transT) {
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = 2 * n / (r - l) * scaleS;
  m[0][2] = (r + l) / (r - l) * scaleS - transS;
  m[1][1] = 2 * n / (t - b) * scaleT;
  m[1][2] = (t + b) / (t - b) * scaleT - transT;
  m[2][2] = -1.0f;
}

void C_MTXLightOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT, float transS,
                     float transT) {
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = 2.0f / (r - l) * scaleS;
  // The offset is added here, unlike in the perspective forms, because the divisor is the constant
  // 1 of the third row.
  m[0][3] = -(r + l) / (r - l) * scaleS + transS;
  m[1][1] = 2.0f / (t - b) * scaleT;
  m[1][3] = -(t + b) / (t - b) * scaleT + transT;
  m[2][3] = 1.0f;
}

void MTX44Identity(Mtx44 m) {
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
  }
}

void MTX44Copy(const Mtx44 src, Mtx44 dst) {
  if (src != dst) std::memcpy(dst, src, sizeof(Mtx44));
}

void PSVECAdd(const Vec* a, const Vec* b, Vec* ab) { *ab = Vec{a->x + b->x, a->y + b->y, a->z + b->z}; }

void PSVECSubtract(const Vec* a, const Vec* b, Vec* aMinusB) { *aMinusB = Vec{a->x - b->x, a->y - b->y, a->z - b->z}; }

// The result is built whole before it is stored, so dst may be src, as when C_MTXLookAt normalises
// in place.
void PSVECScale(const Vec* src, Vec* dst, float scale) { *dst = Vec{src->x * scale, src->y * scale, src->z * scale}; }

void PSVECNormalize(const Vec* src, Vec* unit) {
  float mag = PSVECMag(src);
  if (mag == 0.0f) {
    *unit = Vec{0, 0, 0};
    return;
  }
  PSVECScale(src, unit, 1.0f / mag);
}

float PSVECMag(const Vec* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float PSVECDotProduct(const Vec* a, const Vec* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb) {
  *axb = Vec{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

// With src pointing at the surface cosA is positive, and adding 2 cosA n flips the part along the
// normal. For i = (0.6, -0.8, 0) and n = (0, 1, 0), cosA = 0.8 and r = (0.6, 0.8, 0).
void C_VECReflect(const Vec* src, const Vec* normal, Vec* dst) {
  Vec i, n;
  PSVECNormalize(src, &i);
  PSVECNormalize(normal, &n);
  float cosA = -PSVECDotProduct(&i, &n);
  Vec r{i.x + 2 * cosA * n.x, i.y + 2 * cosA * n.y, i.z + 2 * cosA * n.z};
  PSVECNormalize(&r, dst);
}

void C_VECHalfAngle(const Vec* a, const Vec* b, Vec* half) {
  Vec na, nb;
  PSVECNormalize(a, &na);
  PSVECNormalize(b, &nb);
  // Negated to point away from the surface. Opposite inputs cancel, and half is then zero.
  Vec h{-(na.x + nb.x), -(na.y + nb.y), -(na.z + nb.z)};
  PSVECNormalize(&h, half);
}
