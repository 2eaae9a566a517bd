// Geo: planes, spheres, boxes, rectangles, segments, triangles, 2-D lines and polygons, view
// frustums, and the geometric tests between them.
#pragma once

#include <vector>

#include "math/Mtx.h"
#include "math/Vec.h"

class BinStream;
struct MathConfig;

// The plane a·x + b·y + c·z + d = 0; its front is where the expression is positive.
struct Plane {
  float a = 0, b = 0, c = 0, d = 0;

  constexpr Plane() = default;
  constexpr Plane(float aa, float bb, float cc, float dd) : a(aa), b(bb), c(cc), d(dd) {}
  // The plane through point with the given normal.
  Plane(const Vector3& point, const Vector3& normal) { Set(point, normal); }
  void Set(float aa, float bb, float cc, float dd) { a = aa, b = bb, c = cc, d = dd; }
  void Set(const Vector3& point, const Vector3& normal) {
    a = normal.x, b = normal.y, c = normal.z, d = -::Dot(normal, point);
  }

  Vector3 Normal() const { return {a, b, c}; }
  // The point of the plane nearest the origin; the origin for a plane with no normal.
  Vector3 On() const {
    float n2 = a * a + b * b + c * c;
    return n2 == 0 ? Vector3() : Normal() * (-d / n2);
  }
  // The plane's value at p: positive in front, negative behind.
  float Dot(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }

  Plane operator-() const { return {-a, -b, -c, -d}; }
  bool operator==(const Plane&) const = default;
};

struct Sphere {
  Vector3 center;
  float radius = 0;

  constexpr Sphere() = default;
  constexpr Sphere(const Vector3& c, float r) : center(c), radius(r) {}
  // Grows to the smallest sphere holding both; a sphere of radius 0 takes the other, and another
  // of radius 0 changes nothing.
  void GrowToContain(const Sphere& o);
  bool operator==(const Sphere&) const = default;
};

// An axis-aligned box.
struct Box {
  Vector3 min, max;

  constexpr Box() = default;
  constexpr Box(const Vector3& lo, const Vector3& hi) : min(lo), max(hi) {}
  // With first set the box becomes the point p, otherwise it grows to include it.
  void GrowToContain(const Vector3& p, bool first) {
    if (first) {
      min = max = p;
      return;
    }
    for (int i = 0; i < 3; i++) {
      if (p[i] < min[i]) min[i] = p[i];
      else if (p[i] > max[i]) max[i] = p[i];
    }
  }
  // Clamps p into the box; true when any component changed.
  bool Clamp(Vector3& p) const {
    bool changed = false;
    for (int i = 0; i < 3; i++) {
      if (p[i] < min[i]) p[i] = min[i], changed = true;
      else if (p[i] > max[i]) p[i] = max[i], changed = true;
    }
    return changed;
  }
  bool operator==(const Box&) const = default;
};

namespace Cvn {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;

  constexpr Rect() = default;
  constexpr Rect(float xx, float yy, float ww, float hh) : x(xx), y(yy), w(ww), h(hh) {}
  bool operator==(const Rect&) const = default;
};

// A line in a plane. Intersect(Ray, Ray, Vector2&) reads dir as the line's direction; Clip and
// Intersect(Transform, Plane, Ray&) read it as the line's normal, the inside being where
// dir · (p − base) ≥ 0.
struct Ray {
  Vector2 base, dir;
};

// A convex polygon in some plane's 2-D frame.
struct Polygon {
  std::vector<Vector2> points;
};

}  // namespace Cvn

struct Segment {
  Vector3 start, end;
};

// The points origin + u × edge1 + v × edge2 with u, v ≥ 0 and u + v ≤ 1.
struct Triangle {
  Vector3 origin, edge1, edge2, normal;
};

// Camera-space view volume (y forward, z up); each plane's inside is where its value is ≥ 0.
struct Frustum {
  Plane front, back;  // near and far
  Plane left, right;  // the side planes
  Plane top, bottom;  // the vertical planes

  // fov is the vertical field of view; fov 0 gives the orthographic box x in [−1, 1], z in
  // [−aspect, aspect] between near and far.
  void Set(float near, float far, float fov, float aspect);
};

// True when the sphere lies wholly outside the frustum (outside any one plane).
bool operator>(const Sphere& s, const Frustum& f);

// Scales the box about its centre.
void Multiply(const Box& in, float s, Box& out);

// The plane of the transformed points (not normalised).
void Multiply(const Plane& in, const Transform& t, Plane& out);

// The crossing of two lines, as a point of b; parallel lines give a.base.
void Intersect(const Cvn::Ray& a, const Cvn::Ray& b, Vector2& out);

// The line where plane p crosses the local z = 0 plane of the orthonormal frame t, in that
// frame's 2-D coordinates, with the plane's front inside.
void Intersect(const Transform& t, const Plane& p, Cvn::Ray& out);

// Keeps the part of the polygon inside the line (Sutherland-Hodgman); out may be in.
void Clip(const Cvn::Polygon& in, const Cvn::Ray& r, Cvn::Polygon& out);

// Whether the segment hits the triangle, with t the fraction along the segment; oneSided
// ignores a segment running along the triangle's normal.
bool Intersect(const Segment& s, const Triangle& tri, bool oneSided, float& t);

// Whether the segment passes within the sphere; a zero-length segment never does.
bool Intersect(const Segment& s, const Sphere& sp);

// Stored forms: a plane's a, b, c, d; a sphere's centre x, y, z, then its radius (floats).
BinStream& operator<<(BinStream& s, const Plane& p);
BinStream& operator>>(BinStream& s, Plane& p);
BinStream& operator<<(BinStream& s, const Sphere& sp);
BinStream& operator>>(BinStream& s, Sphere& sp);

// Sets the BSP tunables from the settings.
void GeoInit(const MathConfig& math);
