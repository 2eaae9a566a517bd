/*
 * Builds triangle meshes from a few numbers or from a script description. Small helpers append
 * vertices and counter-clockwise triangles to a GenMesh, and the shape builders call them, taking
 * the current vertex count as the base for their indices. GenFromDescription clears the mesh,
 * picks a builder by the shape's name, checks its arguments, then applies the optional offset and
 * colour. GenApply comes last: it copies the result into an RndMesh and finds the bones by name in
 * the directory.
 */
#include "scenetool/MeshGen.h"

#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"

namespace {
constexpr float kMeshGenPi = 3.14159265358979f;
// Meshes index their vertices with 16 bits.
constexpr int kMeshGenMaxVerts = 0xFFFF;

// Appends, never shares: the returned index is what the faces refer to. The normal may come in at
// any length, since it is normalized here, so callers pass raw cross products and leaning wall
// normals.
int AddVert(GenMesh& m, const Vector3& pos, const Vector3& norm, float u, float v) {
  RndMesh::Vert vert;
  vert.pos = pos;
  Normalize(norm, vert.norm);
  vert.uv = Vector2(u, v);
  m.verts.push_back(vert);
  return int(m.verts.size()) - 1;
}

// The indices are cut to 16 bits here, so a shape may overrun while it is being built;
// GenFromDescription counts the vertices afterwards and refuses such a mesh.
void AddFace(GenMesh& m, int a, int b, int c) {
  RndMesh::Face f;
  f.Set(uint16_t(a), uint16_t(b), uint16_t(c));
  m.faces.push_back(f);
}

// a b c d counter-clockwise seen from outside.
void AddQuad(GenMesh& m, int a, int b, int c, int d) {
  // Split along the a-c diagonal; both halves keep the quad's winding.
  AddFace(m, a, b, c);
  AddFace(m, a, c, d);
}

// A flat quad of its own four corners, its normal from their winding.
void AddFlatQuad(GenMesh& m, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
  Vector3 n = Cross(b - a, d - a);
  // When d falls on a, the corner at a spans no area, so the normal is taken at b instead. For a
  // unit square a (0,0), b (1,0), c (1,1), d (0,1) both corners give +z.
  if (LengthSquared(n) == 0) n = Cross(c - b, a - b);
  int i = AddVert(m, a, n, 0, 0);
  AddVert(m, b, n, 1, 0);
  AddVert(m, c, n, 1, 1);
  AddVert(m, d, n, 0, 1);
  AddQuad(m, i, i + 1, i + 2, i + 3);
}

void AddFlatTri(GenMesh& m, const Vector3& a, const Vector3& b, const Vector3& c) {
  Vector3 n = Cross(b - a, c - a);
  int i = AddVert(m, a, n, 0, 0);
  AddVert(m, b, n, 1, 0);
  AddVert(m, c, n, 0.5f, 1);
  AddFace(m, i, i + 1, i + 2);
}

// The six faces of a box as (normal axis, sign): each face's two in-plane axes u and v, chosen
// so that u × v points outward.
struct MeshGenFace {
  int n, u, v;
  float sign;
};
const MeshGenFace kMeshGenFaces[6] = {{0, 1, 2, 1}, {0, 2, 1, -1}, {1, 2, 0, 1}, {1, 0, 2, -1}, {2, 0, 1, 1}, {2, 1, 0, -1}};

// A point of face f at (s, t) in -1..1, on the box of half sizes half.
Vector3 MeshGenFacePoint(const MeshGenFace& f, float s, float t, const Vector3& half) {
  Vector3 p;
  p[f.n] = f.sign * half[f.n];
  p[f.u] = s * half[f.u];
  p[f.v] = t * half[f.v];
  return p;
}

// A square grid over each face of the box; pos and normal from the point on the box's surface.
template <class Shape>
void MeshGenBoxGrid(const Vector3& half, int n, GenMesh& m, Shape shape) {
  for (const MeshGenFace& f : kMeshGenFaces) {
    int base = int(m.verts.size());
    for (int j = 0; j <= n; j++) {
      for (int i = 0; i <= n; i++) {
        float s = -1 + 2.0f * i / n, t = -1 + 2.0f * j / n;
        Vector3 p = MeshGenFacePoint(f, s, t, half), pos, norm;
        shape(p, f, pos, norm);
        // v is turned over, so that the texture's top row (v = 0) lies at t = 1.
        AddVert(m, pos, norm, float(i) / n, 1 - float(j) / n);
      }
    }
    for (int j = 0; j < n; j++) {
      for (int i = 0; i < n; i++) {
        // A row holds n + 1 vertices. With n = 2, the cell i = 1, j = 1 starts at base + 4 and
        // joins 4, 5, 8 and 7, which is counter-clockwise from outside because u × v points
        // outward.
        int a = base + j * (n + 1) + i;
        AddQuad(m, a, a + 1, a + n + 2, a + n + 1);
      }
    }
  }
}

// The orthonormal pair across a direction.
void MeshGenAcross(const Vector3& dir, Vector3& a, Vector3& b) {
  // A dir near the z axis would make the cross product with z vanish, so x takes its place: dir
  // (0, 0, 1) gives a = (0, -1, 0) and b = (1, 0, 0).
  Vector3 up = std::fabs(dir.z) < 0.9f ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
  Normalize(Cross(up, dir), a);
  Normalize(Cross(dir, a), b);
}

// A ring of sides + 1 vertices (the seam doubled for its UVs) about z at height z.
int MeshGenRing(GenMesh& m, float r, float z, float nz, int sides, float v) {
  int base = int(m.verts.size());
  for (int i = 0; i <= sides; i++) {
    float a = 2 * kMeshGenPi * i / sides;
    float c = std::cos(a), s = std::sin(a);
    AddVert(m, Vector3(r * c, r * s, z), Vector3(c, s, nz), float(i) / sides, v);
  }
  return base;
}

// Both rings need sides + 1 vertices in the same angular order. upper must lie further along the
// axis than lower, or the faces turn inward. The doubled seam vertex is why i + 1 needs no wrap.
void MeshGenJoinRings(GenMesh& m, int lower, int upper, int sides) {
  for (int i = 0; i < sides; i++) AddQuad(m, lower + i, lower + i + 1, upper + i + 1, upper + i);
}

// A flat cap of a ring about z: a fan from its centre, facing up or down.
void MeshGenCap(GenMesh& m, float r, float z, int sides, bool up) {
  Vector3 n(0, 0, up ? 1.f : -1.f);
  int centre = AddVert(m, Vector3(0, 0, z), n, 0.5f, 0.5f);
  for (int i = 0; i < sides; i++) {
    float a = 2 * kMeshGenPi * i / sides;
    AddVert(m, Vector3(r * std::cos(a), r * std::sin(a), z), n, 0.5f + 0.5f * std::cos(a), 0.5f - 0.5f * std::sin(a));
  }
  for (int i = 0; i < sides; i++) {
    int a = centre + 1 + i, b = centre + 1 + (i + 1) % sides;
    if (up) AddFace(m, centre, a, b);
    else AddFace(m, centre, b, a);
  }
}

// Twice the signed area of o, a, b: above zero when they turn counter-clockwise, zero when they
// lie on a line. (0,0), (1,0), (0,1) gives 1.
float MeshGenCross2(const Vector2& o, const Vector2& a, const Vector2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Needs a counter-clockwise triangle. Points on an edge count as inside, so an outline point that
// touches a would-be ear blocks it.
bool MeshGenInTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
  return MeshGenCross2(a, b, p) >= 0 && MeshGenCross2(b, c, p) >= 0 && MeshGenCross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise outline: n - 2 triangles as index triples.
std::vector<int> MeshGenTriangulate(const std::vector<Vector2>& pts) {
  std::vector<int> left(pts.size()), tris;
  for (size_t i = 0; i < pts.size(); i++) left[i] = int(i);
  while (left.size() > 3) {
    size_t n = left.size();
    bool clipped = false;
    for (size_t i = 0; i < n && !clipped; i++) {
      int a = left[(i + n - 1) % n], b = left[i], c = left[(i + 1) % n];
      // Skips corners that turn inward and those on a straight line, whose triangle would have no
      // area.
      if (MeshGenCross2(pts[a], pts[b], pts[c]) <= 0) continue;
      bool inside = false;
      for (int k : left) {
        if (k != a && k != b && k != c && MeshGenInTriangle(pts[k], pts[a], pts[b], pts[c])) inside = true;
      }
      if (inside) continue;
      tris.insert(tris.end(), {a, b, c});
      left.erase(left.begin() + long(i));
      clipped = true;
    }
    // A degenerate outline: the rest as a fan.
    if (!clipped) {
      // m remaining points give m - 2 triangles, so the total is still n - 2, and the loop cannot
      // run forever when no ear is found.
      for (size_t i = 1; i + 1 < left.size(); i++) tris.insert(tris.end(), {left[0], left[i], left[i + 1]});
      return tris;
    }
  }
  if (left.size() == 3) tris.insert(tris.end(), {left[0], left[1], left[2]});
  return tris;
}
}  // namespace

void GenMesh::Bounds(Vector3& lo, Vector3& hi) const {
  // Starting from the first vertex keeps the origin out of the bounds of a mesh that lies away
  // from it. An empty mesh gives two equal corners.
  lo = hi = verts.empty() ? Vector3() : verts[0].pos;
  for (const RndMesh::Vert& v : verts) {
    for (int a = 0; a < 3; a++) {
      lo[a] = std::min(lo[a], v.pos[a]);
      hi[a] = std::max(hi[a], v.pos[a]);
    }
  }
}

// Centred on the origin, w along x, d along y and h along z. A grid of one cell per face makes 24
// vertices and 12 triangles, with hard edges because each face has its own normals.
void GenBox(float w, float d, float h, GenMesh& out) {
  Vector3 half(w / 2, d / 2, h / 2);
  MeshGenBoxGrid(half, 1, out, [](const Vector3& p, const MeshGenFace& f, Vector3& pos, Vector3& norm) {
    pos = p;
    norm.Zero();
    norm[f.n] = f.sign;
  });
}

// Pulls each grid point back to an inner box smaller by r on every side, then pushes it out by r
// along that direction. For a cube of side 2 with r = 0.5, the corner (1, 1, 1) goes back to (0.5,
// 0.5, 0.5) and out to about 0.79 on each axis, while the face centre (1, 0, 0) stays put.
void GenRoundedBox(float w, float d, float h, float r, int n, GenMesh& out) {
  Vector3 half(w / 2, d / 2, h / 2);
  // The radius is held between 0 and the smallest half size; beyond that the inner box would have
  // negative sizes and the clamps below would get crossed limits.
  r = std::max(0.f, std::min({r, half.x, half.y, half.z}));
  Vector3 inner(half.x - r, half.y - r, half.z - r);
  MeshGenBoxGrid(half, std::max(n, 1), out, [&](const Vector3& p, const MeshGenFace& f, Vector3& pos, Vector3& norm) {
    Vector3 core(std::clamp(p.x, -inner.x, inner.x), std::clamp(p.y, -inner.y, inner.y), std::clamp(p.z, -inner.z, inner.z));
    Vector3 dir = p - core;
    // With r = 0 the inner box is the box itself and there is no direction to push along, so the
    // face's own normal is used.
    if (LengthSquared(dir) == 0) dir[f.n] = f.sign;
    Normalize(dir, norm);
    pos = core + norm * r;
  });
}

// Centred on the origin, r0 at the bottom and r1 at the top. With r0 = 2, r1 = 1 and h = 2 the
// wall's normal has nz = 0.5, at right angles to a side that goes in 1 while rising 2.
void GenCylinder(float r0, float r1, float h, int sides, GenMesh& out) {
  sides = std::max(sides, 3);
  // The wall's normal leans by the slope of its side.
  float nz = h != 0 ? (r0 - r1) / h : 0;
  int lower = MeshGenRing(out, r0, -h / 2, nz, sides, 1);
  int upper = MeshGenRing(out, r1, h / 2, nz, sides, 0);
  MeshGenJoinRings(out, lower, upper, sides);
  // A radius of zero is a cone's tip, where a cap would be triangles without area.
  if (r0 > 0) MeshGenCap(out, r0, -h / 2, sides, false);
  if (r1 > 0) MeshGenCap(out, r1, h / 2, sides, true);
}

// Rows run from the +z pole to the -z pole. Each pole is a whole row of vertices at one point, so
// that every column keeps its own u there.
void GenSphere(float r, int rings, int sides, GenMesh& out) {
  rings = std::max(rings, 2);
  sides = std::max(sides, 3);
  int base = int(out.verts.size());
  for (int j = 0; j <= rings; j++) {
    float phi = kMeshGenPi * j / rings;
    for (int i = 0; i <= sides; i++) {
      float a = 2 * kMeshGenPi * i / sides;
      Vector3 n(std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi));
      AddVert(out, n * r, n, float(i) / sides, float(j) / rings);
    }
  }
  // From the top down; the poles' rows are triangles.
  for (int j = 0; j < rings; j++) {
    for (int i = 0; i < sides; i++) {
      int a = base + j * (sides + 1) + i, b = a + sides + 1;
      // At the top row a and a + 1 coincide, and at the bottom row b and b + 1 do, so the triangle
      // holding that pair is left out. This leaves 2 * sides * (rings - 1) triangles.
      if (j > 0) AddFace(out, a, b, a + 1);
      if (j < rings - 1) AddFace(out, a + 1, b, b + 1);
    }
  }
}

// A profile point is (radius, height). It should run from bottom to top: the normals and the faces
// both point to the right of its direction, which is outward only then. No caps are added, so an
// end is closed only where the profile reaches radius 0. Fewer than two points add nothing.
void GenLathe(const std::vector<Vector2>& profile, int sides, GenMesh& out) {
  sides = std::max(sides, 3);
  int n = int(profile.size());
  if (n < 2) return;
  std::vector<int> rings;
  for (int k = 0; k < n; k++) {
    // The profile's normal at a point: across the mean of its neighbouring edges.
    const Vector2& prev = profile[size_t(std::max(k - 1, 0))];
    const Vector2& next = profile[size_t(std::min(k + 1, n - 1))];
    // The ends have one neighbouring edge and use that alone. For (2,0), (2,1), (1,1) the middle
    // point has dr = -1 and dz = 1, so its normal leans out and up equally and the corner shades
    // smoothly.
    float dr = next.x - prev.x, dz = next.y - prev.y;
    float len = std::sqrt(dr * dr + dz * dz);
    // Neighbours at the same place give no direction, so the normal points straight out.
    float nr = len > 0 ? dz / len : 1, nz = len > 0 ? -dr / len : 0;
    int base = int(out.verts.size());
    for (int i = 0; i <= sides; i++) {
      float a = 2 * kMeshGenPi * i / sides;
      float c = std::cos(a), s = std::sin(a);
      AddVert(out, Vector3(profile[size_t(k)].x * c, profile[size_t(k)].x * s, profile[size_t(k)].y),
              Vector3(nr * c, nr * s, nz), float(i) / sides, float(k) / (n - 1));
    }
    rings.push_back(base);
  }
  for (int k = 0; k + 1 < n; k++) MeshGenJoinRings(out, rings[size_t(k)], rings[size_t(k) + 1], sides);
}

// The outline must be counter-clockwise seen from +z: the wall normals, the ear clipping and the
// cap winding all rely on it. The solid reaches from z = 0 to depth, and each wall has its own
// vertices, which keeps the edges hard.
void GenExtrude(const std::vector<Vector2>& outline, float depth, GenMesh& out) {
  int n = int(outline.size());
  if (n < 3) return;
  for (int i = 0; i < n; i++) {
    const Vector2& a = outline[size_t(i)];
    const Vector2& b = outline[size_t((i + 1) % n)];
    AddFlatQuad(out, Vector3(a.x, a.y, 0), Vector3(b.x, b.y, 0), Vector3(b.x, b.y, depth), Vector3(a.x, a.y, depth));
  }
  std::vector<int> tris = MeshGenTriangulate(outline);
  Vector2 lo = outline[0], hi = outline[0];
  for (const Vector2& p : outline) {
    lo = Vector2(std::min(lo.x, p.x), std::min(lo.y, p.y));
    hi = Vector2(std::max(hi.x, p.x), std::max(hi.y, p.y));
  }
  for (int cap = 0; cap < 2; cap++) {
    int base = int(out.verts.size());
    float z = cap ? depth : 0;
    for (const Vector2& p : outline) {
      // The caps' UVs span the outline's bounding box, with v turned over; an outline with no
      // extent on an axis gets 0 there instead of a division by zero.
      float u = hi.x > lo.x ? (p.x - lo.x) / (hi.x - lo.x) : 0, v = hi.y > lo.y ? (hi.y - p.y) / (hi.y - lo.y) : 0;
      AddVert(out, Vector3(p.x, p.y, z), Vector3(0, 0, cap ? 1.f : -1.f), u, v);
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      // The lower cap faces down, so its triangles are wound the other way.
      if (cap) AddFace(out, base + tris[t], base + tris[t + 1], base + tris[t + 2]);
      else AddFace(out, base + tris[t], base + tris[t + 2], base + tris[t + 1]);
    }
  }
}

// Lies at z = 0 facing up, centred in x, with y from 0 to l rather than centred.
void GenPlane(float w, float l, int cols, int rows, float vRepeat, GenMesh& out) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  int base = int(out.verts.size());
  for (int j = 0; j <= rows; j++) {
    for (int i = 0; i <= cols; i++) {
      float u = float(i) / cols, t = float(j) / rows;
      // The sign of vRepeat sets the direction: 2 runs v from 0 at y = 0 to 2 at the far end, -2
      // runs it from 2 down to 0.
      AddVert(out, Vector3((u - 0.5f) * w, t * l, 0), Vector3(0, 0, 1), u, vRepeat < 0 ? (1 - t) * -vRepeat : t * vRepeat);
    }
  }
  for (int j = 0; j < rows; j++) {
    for (int i = 0; i < cols; i++) {
      int a = base + j * (cols + 1) + i;
      AddQuad(out, a, a + 1, a + cols + 2, a + cols + 1);
    }
  }
}

// Facets share no vertices, so each is flat shaded. Every side of the gem takes 18 vertices and 8
// triangles.
void GenGem(float r, float h, int sides, GenMesh& out) {
  sides = std::max(sides, 3);
  // Crown, bevel, girdle and pavilion from the top: each band a ring of flat facets.
  const Vector2 profile[] = {{0, h / 2}, {0.62f * r, h / 2}, {r, 0.12f * h}, {r, -0.12f * h}, {0.55f * r, -h / 2}, {0, -h / 2}};
  const int n = int(std::size(profile));
  for (int k = 0; k + 1 < n; k++) {
    for (int i = 0; i < sides; i++) {
      float a0 = 2 * kMeshGenPi * i / sides, a1 = 2 * kMeshGenPi * (i + 1) / sides;
      auto at = [](const Vector2& p, float a) { return Vector3(p.x * std::cos(a), p.x * std::sin(a), p.y); };
      const Vector2& top = profile[k];
      const Vector2& bottom = profile[k + 1];
      // The first and last profile points are on the axis, where a quad would have two equal
      // corners; those bands are triangles and make the flat top and bottom.
      if (top.x == 0) {
        AddFlatTri(out, at(top, a0), at(bottom, a0), at(bottom, a1));
      } else if (bottom.x == 0) {
        AddFlatTri(out, at(top, a1), at(top, a0), at(bottom, a0));
      } else {
        AddFlatQuad(out, at(top, a1), at(top, a0), at(bottom, a0), at(bottom, a1));
      }
    }
  }
}

// An open tube through the joints. bones needs at least one name per segment, in the joints'
// order, because the vertices refer to bones by segment number.
void GenSkinned(const std::vector<Vector3>& joints, const std::vector<std::string>& bones, float r, int sides,
                int rings, GenMesh& out) {
  int segments = int(joints.size()) - 1;
  if (segments < 1) return;
  sides = std::max(sides, 3);
  rings = std::max(rings, 1);
  // The driving bones: one per segment (the last joint is only the chain's end).
  out.bones.assign(bones.begin(), bones.begin() + segments);
  int prevRing = -1;
  for (int s = 0; s < segments; s++) {
    Vector3 dir;
    Normalize(joints[size_t(s) + 1] - joints[size_t(s)], dir);
    Vector3 a, b;
    MeshGenAcross(dir, a, b);
    // The segment's first ring is the previous one's last.
    for (int k = s == 0 ? 0 : 1; k <= rings; k++) {
      float t = float(k) / rings;
      Vector3 centre = joints[size_t(s)] + (joints[size_t(s) + 1] - joints[size_t(s)]) * t;
      // Half and half at a joint, all on the segment's bone at its middle.
      int other = s;
      float own = 1;
      // The weights meet without a jump at a joint. With 4 rings, t = 0.75 keeps 0.75 on its own
      // bone, t = 1 gives 0.5 to each, and t = 0.25 of the next segment is back to 0.75 on that
      // one.
      if (t < 0.5f && s > 0) other = s - 1, own = 0.5f + t;
      if (t > 0.5f && s + 1 < segments) other = s + 1, own = 1.5f - t;
      int ring = int(out.verts.size());
      for (int i = 0; i <= sides; i++) {
        float ang = 2 * kMeshGenPi * i / sides;
        Vector3 n = a * std::cos(ang) + b * std::sin(ang);
        int v = AddVert(out, centre + n * r, n, float(i) / sides, (s + t) / segments);
        RndMesh::Vert& vert = out.verts[size_t(v)];
        // A skinned vertex keeps its weights in its colour, so this is cleared before SetWeight;
        // the two unused influences stay at zero.
        vert.color = Cvn::Color(0, 0, 0, 0);
        vert.boneIndices[0] = int16_t(s);
        vert.boneIndices[1] = int16_t(other);
        vert.boneIndices[2] = 0;
        vert.boneIndices[3] = 0;
        vert.SetWeight(0, other == s ? 1 : own);
        vert.SetWeight(1, other == s ? 0 : 1 - own);
      }
      if (prevRing >= 0) MeshGenJoinRings(out, prevRing, ring, sides);
      prevRing = ring;
    }
  }
}

// ---- Descriptions -------------------------------------------------------------------------------

namespace {
// Accepts literal ints and floats only. out may be partly written when this returns false, so
// callers must not use it then.
bool MeshGenNumbers(DataArray* a, int from, int count, float* out, const char* where) {
  if (a->Size() < from + count) {
    TheDebug.Notify(kNoticeScene, "%s: (%s) needs %d numbers", where, a->Sym(0).Str(), count);
    return false;
  }
  for (int i = 0; i < count; i++) {
    DataType t = a->Type(from + i);
    if (t != kDataInt && t != kDataFloat) {
      TheDebug.Notify(kNoticeScene, "%s: (%s) takes numbers", where, a->Sym(0).Str());
      return false;
    }
    out[i] = a->Float(from + i);
  }
  return true;
}

// Points given as (X Y) lists from index from on.
bool MeshGenPoints(DataArray* a, int from, std::vector<Vector2>& pts, const char* where) {
  for (int i = from; i < a->Size(); i++) {
    DataArray* p = a->Type(i) == kDataArray ? a->Array(i) : nullptr;
    float xy[2];
    if (!p || p->Size() != 2 || p->Type(0) == kDataSymbol || !MeshGenNumbers(p, 0, 2, xy, where)) {
      TheDebug.Notify(kNoticeScene, "%s: (%s) takes its points as (x y)", where, a->Sym(0).Str());
      return false;
    }
    pts.emplace_back(xy[0], xy[1]);
  }
  return true;
}

bool MeshGenCount(float f, int lo, int hi, const char* what, const char* where) {
  // The comparison with floor also refuses NaN, which passes both range tests. Callers can then
  // cast to int without loss.
  if (f < lo || f > hi || f != std::floor(f)) {
    TheDebug.Notify(kNoticeScene, "%s: %s must be a whole number from %d to %d", where, what, lo, hi);
    return false;
  }
  return true;
}

bool MeshGenPositive(std::initializer_list<float> sizes, const char* where) {
  for (float f : sizes) {
    // Written as a negation so that NaN is refused too.
    if (!(f > 0) || !std::isfinite(f)) {
      TheDebug.Notify(kNoticeScene, "%s: the shape's sizes must be above zero", where);
      return false;
    }
  }
  return true;
}
}  // namespace

// out is emptied first, but can hold a partial or refused shape when this returns false; use it
// only on true. dir is needed just for the skinned shape's bones.
bool GenFromDescription(DataArray* spec, ObjectDir* dir, GenMesh& out, const char* where) {
  out = GenMesh();
  DataArray* shape = spec && spec->Size() >= 2 && spec->Type(1) == kDataArray ? spec->Array(1) : nullptr;
  if (!shape || shape->Size() < 1 || shape->Type(0) != kDataSymbol) {
    TheDebug.Notify(kNoticeScene, "%s: (mesh (SHAPE ...)) names its shape", where);
    return false;
  }
  const std::string kind = shape->Sym(0).Str();
  float v[6] = {};
  bool ok = false;
  if (kind == "box") {
    ok = MeshGenNumbers(shape, 1, 3, v, where) && MeshGenPositive({v[0], v[1], v[2]}, where);
    if (ok) GenBox(v[0], v[1], v[2], out);
  } else if (kind == "rounded_box") {
    // The corner radius v[3] is not range-checked here, since GenRoundedBox clamps it.
    ok = MeshGenNumbers(shape, 1, 5, v, where) && MeshGenPositive({v[0], v[1], v[2]}, where) &&
         MeshGenCount(v[4], 1, 32, "its grid", where);
    if (ok) GenRoundedBox(v[0], v[1], v[2], v[3], int(v[4]), out);
  } else if (kind == "cylinder") {
    // Testing the sum of the radii lets one end be a point, such as 0 and 2, but not both.
    ok = MeshGenNumbers(shape, 1, 4, v, where) && MeshGenPositive({v[2], v[0] + v[1]}, where) &&
         MeshGenCount(v[3], 3, 256, "its sides", where) && v[0] >= 0 && v[1] >= 0;
    if (ok) GenCylinder(v[0], v[1], v[2], int(v[3]), out);
  } else if (kind == "sphere") {
    ok = MeshGenNumbers(shape, 1, 3, v, where) && MeshGenPositive({v[0]}, where) &&
         MeshGenCount(v[1], 2, 128, "its rings", where) && MeshGenCount(v[2], 3, 256, "its sides", where);
    if (ok) GenSphere(v[0], int(v[1]), int(v[2]), out);
  } else if (kind == "lathe") {
    std::vector<Vector2> profile;
    ok = MeshGenNumbers(shape, 1, 1, v, where) && MeshGenCount(v[0], 3, 256, "its sides", where) &&
         MeshGenPoints(shape, 2, profile, where);
    if (ok && profile.size() < 2) {
      TheDebug.Notify(kNoticeScene, "%s: a lathe's profile has two points or more", where);
      ok = false;
    }
    if (ok) GenLathe(profile, int(v[0]), out);
  } else if (kind == "extrude") {
    std::vector<Vector2> outline;
    ok = MeshGenNumbers(shape, 1, 1, v, where) && MeshGenPositive({v[0]}, where) && MeshGenPoints(shape, 2, outline, where);
    if (ok && outline.size() < 3) {
      TheDebug.Notify(kNoticeScene, "%s: an outline has three points or more", where);
      ok = false;
    }
    if (ok) GenExtrude(outline, v[0], out);
  } else if (kind == "plane") {
    // The texture repeat is optional, so its default is set before reading. The size counts the
    // shape's name too: (plane W L COLS ROWS REPEAT) has 6 entries.
    v[4] = 1;
    ok = MeshGenNumbers(shape, 1, shape->Size() > 5 ? 5 : 4, v, where) && MeshGenPositive({v[0], v[1]}, where) &&
         MeshGenCount(v[2], 1, 250, "its columns", where) && MeshGenCount(v[3], 1, 250, "its rows", where);
    if (ok) GenPlane(v[0], v[1], int(v[2]), int(v[3]), v[4], out);
  } else if (kind == "gem") {
    ok = MeshGenNumbers(shape, 1, 3, v, where) && MeshGenPositive({v[0], v[1]}, where) &&
         MeshGenCount(v[2], 3, 64, "its sides", where);
    if (ok) GenGem(v[0], v[1], int(v[2]), out);
  } else if (kind == "skinned") {
    DataArray* names = shape->Size() > 1 && shape->Type(1) == kDataArray ? shape->Array(1) : nullptr;
    std::vector<std::string> bones;
    std::vector<Vector3> joints;
    for (int i = 0; names && i < names->Size(); i++) {
      auto* t = dir && names->Type(i) == kDataSymbol ? dir->Find<RndTransformable>(names->Str(i), false) : nullptr;
      if (!t) {
        TheDebug.Notify(kNoticeScene, "%s: the bone %s is no transform of the directory", where,
                        names->Type(i) == kDataSymbol ? names->Str(i) : "?");
        return false;
      }
      bones.emplace_back(names->Str(i));
      // The joints are where the bones stand at this moment, so the skeleton must be in its rest
      // pose when the mesh is made.
      joints.push_back(t->WorldXfm().v);
    }
    ok = names && MeshGenNumbers(shape, 2, 3, v, where) && MeshGenPositive({v[0]}, where) &&
         MeshGenCount(v[1], 3, 64, "its sides", where) && MeshGenCount(v[2], 1, 32, "its rings", where);
    if (ok && bones.size() < 2) {
      TheDebug.Notify(kNoticeScene, "%s: a skinned chain has two bones or more", where);
      ok = false;
    }
    if (ok) GenSkinned(joints, bones, v[0], int(v[1]), int(v[2]), out);
  } else {
    TheDebug.Notify(kNoticeScene, "%s: no shape %s", where, kind.c_str());
    return false;
  }
  if (!ok) return false;
  // The limits on single counts don't bound each shape: a lathe of 256 sides has 257 vertices per
  // profile point, so 255 points just fit and 256 do not.
  if (int(out.verts.size()) > kMeshGenMaxVerts) {
    TheDebug.Notify(kNoticeScene, "%s: the shape has %d vertices, more than a mesh holds", where, int(out.verts.size()));
    return false;
  }
  if (DataArray* offset = spec->FindArray(Symbol("offset"), false)) {
    float o[3];
    if (offset->Size() != 4) {
      TheDebug.Notify(kNoticeScene, "%s: (offset) takes three numbers", where);
      return false;
    }
    if (!MeshGenNumbers(offset, 1, 3, o, where)) return false;
    // A shift leaves the normals as they are.
    for (RndMesh::Vert& vert : out.verts) vert.pos += Vector3(o[0], o[1], o[2]);
  }
  if (DataArray* color = spec->FindArray(Symbol("color"), false)) {
    float c[4] = {1, 1, 1, 1};
    // Three numbers are required and a fourth is read when given; otherwise alpha stays 1.
    if (!MeshGenNumbers(color, 1, color->Size() > 4 ? 4 : 3, c, where)) return false;
    if (!out.bones.empty()) {
      TheDebug.Notify(kNoticeScene, "%s: a skinned mesh's colours are its weights; (color) is refused", where);
      return false;
    }
    for (RndMesh::Vert& vert : out.verts) vert.color = Cvn::Color(c[0], c[1], c[2], c[3]);
  }
  return true;
}

// Replaces the mesh's vertices, faces and bones. The bones must keep the order of gen.bones, since
// the vertices' bone indices count into it.
void GenApply(const GenMesh& gen, ObjectDir* dir, RndMesh* mesh) {
  mesh->Verts().resize(int(gen.verts.size()), true);
  for (size_t i = 0; i < gen.verts.size(); i++) mesh->Verts()[int(i)] = gen.verts[i];
  mesh->Faces() = gen.faces;
  mesh->Bones().resize(gen.bones.size());
  for (size_t i = 0; i < gen.bones.size(); i++) {
    mesh->SetBone(int(i), dir ? dir->Find<RndTransformable>(gen.bones[i].c_str(), false) : nullptr, true);
  }
  // Comes last, so that the sync sees the vertices, faces and bones together.
  mesh->Sync(RndMesh::kSyncAll);
}
