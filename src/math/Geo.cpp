// Geo: the geometric tests on planes, spheres, boxes, lines, polygons and triangles.
#include "math/Geo.h"

#include <cmath>
#include <utility>

#include "math/BSP.h"
#include "math/MathConfig.h"
#include "util/BinStream.h"


// Implements the geometric tests and constructions on planes, spheres, polygons and segments, plus
// the stored forms. Most tests reduce to the sign of a plane's or line's value at a point, so
// orientation matters: the inside is the non-negative side. Frustum::Set builds the six planes
// that the sphere test reads, and the plane-to-frame Intersect yields a line in the normal form
// that Clip takes. GeoInit passes the BSP settings on.
void Sphere::GrowToContain(const Sphere& o) {
  if (o.radius == 0) return;
  if (radius == 0) {
    *this = o;
    return;
  }
  float d = Distance(center, o.center);
  if (d + o.radius <= radius) return;
  if (d + radius < o.radius) {
    *this = o;
    return;
  }
  if (d == 0) return;
  // Halfway between this sphere's point farthest from o and o's point farthest from this one.
  Vector3 dir = (o.center - center) * (1 / d);
  Vector3 nearEnd = center - dir * radius;
  Vector3 farEnd = o.center + dir * o.radius;
  // Radii 1 and 2 with centres 5 apart span −1 to 7 along dir, giving centre 3 and radius 4.
  center = (nearEnd + farEnd) * 0.5f;
  radius = (d + radius + o.radius) * 0.5f;
}

void Frustum::Set(float near, float far, float fov, float aspect) {
  front.Set(0, 1, 0, -near);
  back.Set(0, -1, 0, far);
  float s = std::sin(fov * 0.5f), c = std::cos(fov * 0.5f);
  // Inside means z ≤ y × tan(fov / 2), as s and c come from the half angle.
  top.Set(0, s, -c, 0);
  bottom.Set(0, s, c, 0);
  // (h, k) = (c, s / aspect) normalised; its limit as the aspect goes to 0 is (0, 1).
  float h = 0, k = 1;
  if (aspect != 0) {
    // The sides keep |x| ≤ y × tan(fov / 2) / aspect, so aspect is height over width.
    h = c, k = s / aspect;
    float l = std::sqrt(h * h + k * k);
    if (l != 0) h /= l, k /= l;
  }
  left.Set(h, k, 0, 0);
  right.Set(-h, k, 0, 0);
  if (fov == 0) {
    left.d = right.d = 1;
    top.d = bottom.d = aspect;
  }
}

bool operator>(const Sphere& s, const Frustum& f) {
  const Plane* planes[6] = {&f.front, &f.back, &f.left, &f.right, &f.top, &f.bottom};
  for (const Plane* p : planes) {
    // Dot is a true distance only because Set makes unit normals. A sphere near a corner can be
    // outside the volume yet pass all six tests, so false does not prove that it is visible.
    if (p->Dot(s.center) < -s.radius) return true;
  }
  return false;
}

void Multiply(const Box& in, float s, Box& out) {
  Vector3 c = (in.min + in.max) * 0.5f;
  Vector3 lo = c + (in.min - c) * s, hi = c + (in.max - c) * s;
  out.min = lo;
  out.max = hi;
}

void Multiply(const Plane& in, const Transform& t, Plane& out) {
  Cvn::Matrix3 inv;
  FastInvert(t.m, inv);
  Vector3 n = in.Normal();
  // The normal goes through the inverse transpose, which keeps it perpendicular to the plane under
  // uneven scaling; the transformed point then fixes d.
  Vector3 nt(Dot(inv.x, n), Dot(inv.y, n), Dot(inv.z, n));
  Vector3 p;
  Multiply(in.On(), t, p);
  out.Set(nt.x, nt.y, nt.z, -Dot(nt, p));
}

void Intersect(const Cvn::Ray& a, const Cvn::Ray& b, Vector2& out) {
  float den = b.dir.x * a.dir.y - a.dir.x * b.dir.y;
  if (den == 0) {
    out = a.base;
    return;
  }
  // This is the fraction along b. For a through (0, 0) along (1, 0) and b from (2, −1) along (0,
  // 1), den is −1 and t is 1, giving (2, 0).
  float t = (a.dir.y * (a.base.x - b.base.x) + a.dir.x * (b.base.y - a.base.y)) / den;
  out = b.base + t * b.dir;
}

void Intersect(const Transform& t, const Plane& p, Cvn::Ray& out) {
  Vector3 n = p.Normal();
  Vector3 rel = p.On() - t.v;
  Vector3 pl(Dot(rel, t.m.x), Dot(rel, t.m.y), Dot(rel, t.m.z));
  Vector3 nl(Dot(n, t.m.x), Dot(n, t.m.y), Dot(n, t.m.z));
  out.dir.Set(nl.x, nl.y);
  // Slides the plane's point within the plane to local z = 0, dividing by the larger normal
  // component so the divisor is not needlessly small. Normal (0, 0.6, 0.8) and point (0, 0, 3)
  // give y = 3 × 0.8 / 0.6 = 4.
  if (std::fabs(nl.y) > std::fabs(nl.x)) out.base.Set(pl.x, pl.y + pl.z * nl.z / nl.y);
  else if (nl.x != 0) out.base.Set(pl.x + pl.z * nl.z / nl.x, pl.y);
  else out.base.Set(pl.x, pl.y);  // parallel to the frame's plane: no line to find
}

void Clip(const Cvn::Polygon& in, const Cvn::Ray& r, Cvn::Polygon& out) {
  const std::vector<Vector2>& pts = in.points;
  int n = int(pts.size());
  // Collected apart from the input because out may be the same polygon.
  std::vector<Vector2> kept;
  kept.reserve(n + 1);
  if (n > 0) {
    // Starting from the last corner makes the closing edge the first one tested.
    Vector2 prev = pts[n - 1];
    float f = Dot(r.dir, prev - r.base);
    for (int i = 0; i < n; i++) {
      Vector2 cur = pts[i];
      float l = Dot(r.dir, cur - r.base);
      if (l >= 0) {
        // Values −1 and 3 put the crossing a quarter of the way along. A corner exactly on the
        // line is kept as itself, so no crossing is added beside it.
        if (l > 0 && f < 0) kept.push_back(prev + (cur - prev) * (f / (f - l)));
        kept.push_back(cur);
      } else if (f > 0) {
        kept.push_back(prev + (cur - prev) * (f / (f - l)));
      }
      prev = cur;
      f = l;
    }
  }
  out.points = std::move(kept);
}

bool Intersect(const Segment& s, const Triangle& tri, bool oneSided, float& t) {
  Vector3 dir = s.end - s.start;
  const Vector3& n = tri.normal;
  float dn = Dot(n, dir);
  if (dn == 0 || (dn > 0 && oneSided)) return false;
  float frac = Dot(n, tri.origin - s.start) / dn;
  // Written as a negation so that a NaN fraction is rejected too.
  if (!(frac >= 0 && frac <= 1)) return false;
  Vector3 r = s.start + dir * frac - tri.origin;
  // Work in the two axes that drop the normal's largest component.
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int i, j;
  if (az > ax && az > ay) i = 0, j = 1;
  else if (az > ax || ay > ax) i = 0, j = 2;
  else i = 1, j = 2;
  const Vector3 &e1 = tri.edge1, &e2 = tri.edge2;
  float den = e2[i] * e1[j] - e1[i] * e2[j];
  if (den == 0) return false;  // a degenerate triangle
  // Solves r = u × edge1 + v × edge2 in the two chosen axes by Cramer's rule.
  float v = (r[i] * e1[j] - e1[i] * r[j]) / den;
  if (v < 0 || v > 1) return false;
  // A nonzero den means edge1 has a nonzero component in at least one of the two axes, so this
  // never divides by zero.
  float u = e1[i] != 0 ? (r[i] - e2[i] * v) / e1[i] : (r[j] - e2[j] * v) / e1[j];
  if (u < 0 || u + v > 1) return false;
  t = frac;
  return true;
}

bool Intersect(const Segment& s, const Sphere& sp) {
  Vector3 dir = s.end - s.start;
  float l2 = LengthSquared(dir);
  if (l2 == 0) return false;
  float u = Dot(sp.center - s.start, dir) / l2;
  // Clamps the point nearest the centre to the segment's ends.
  Vector3 p = u <= 0 ? s.start : u >= 1 ? s.end : s.start + dir * u;
  return DistanceSquared(p, sp.center) <= sp.radius * sp.radius;
}

BinStream& operator<<(BinStream& s, const Plane& p) { return s << p.a << p.b << p.c << p.d; }
BinStream& operator>>(BinStream& s, Plane& p) { return s >> p.a >> p.b >> p.c >> p.d; }
BinStream& operator<<(BinStream& s, const Sphere& sp) { return s << sp.center << sp.radius; }
BinStream& operator>>(BinStream& s, Sphere& sp) { return s >> sp.center >> sp.radius; }

void GeoInit(const MathConfig& math) {
  SetBSPParams(math.mBSPPosTol, math.mBSPDirTol, math.mBSPMaxDepth, math.mBSPMaxCandidates,
               math.mBSPCheckScale);
}
