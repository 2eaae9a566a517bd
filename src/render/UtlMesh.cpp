// UtlMesh: mesh bounds and animation paths, normals, attaching and baking, random surface points
// (first half); a mesh rebuilt from its BSP volume and vertex reordering (second half).
#include "render/UtlMesh.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

#include "math/BSP.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "render/TransAnim.h"
#include "render/Utl.h"

// ---- Bounds -----------------------------------------------------------------------------------

void CalcBox(RndMesh* m, Box& box) {
  const Transform& w = m->WorldXfm();
  const RndMesh::VertVector& verts = m->Verts();
  for (int i = 0; i < verts.size(); i++) {
    Vector3 p;
    Multiply(verts[i].pos, w, p);
    box.GrowToContain(p, i == 0);
  }
}

void CalcSphere(RndTransAnim* a, Sphere& s) {
  s = Sphere();
  const Keys<Vector3, Vector3>& keys = a->TransKeys();
  if (keys.empty()) return;
  RndTransformable* target = a->Trans();
  RndTransformable* parent = target ? target->TransParent() : nullptr;
  Box box;
  for (size_t i = 0; i < keys.size(); i++) {
    Vector3 p = keys[i].value;
    if (parent) Multiply(p, parent->WorldXfm(), p);
    box.GrowToContain(p, i == 0);
  }
  s.center = (box.min + box.max) * 0.5f;
  Vector3 half = box.max - s.center;
  s.radius = std::max({half.x, half.y, half.z});
}

void AddMotionSphere(RndTransformable* t, Sphere& s) {
  for (; t; t = t->TransParent()) {
    RndTransAnim* anim = dynamic_cast<RndTransAnim*>(AnimController(t));
    if (!anim) continue;
    Sphere m;
    CalcSphere(anim, m);
    if (m.radius == 0) continue;
    if (s.radius != 0) {
      s.radius += m.radius;
      s.center = s.center - t->WorldXfm().v + m.center;
    } else {
      s = m;
    }
  }
}

// ---- Normals ----------------------------------------------------------------------------------

namespace {
constexpr float kWeldTol = 0.001f;

bool Welded(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) <= kWeldTol && std::fabs(a.y - b.y) <= kWeldTol && std::fabs(a.z - b.z) <= kWeldTol;
}

// For every vertex, the first earlier vertex within the tolerance on each axis (itself when
// none), found through cells a little larger than the tolerance, so that welded positions lie
// in the same or neighbouring cells.
std::vector<int> WeldTargets(const RndMesh::VertVector& verts) {
  constexpr double kCell = 0.0011;
  constexpr double kLimit = double(1LL << 40);
  struct Key {
    int64_t c[3];
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return size_t(uint64_t(k.c[0]) * 73856093u ^ uint64_t(k.c[1]) * 19349663u ^ uint64_t(k.c[2]) * 83492791u);
    }
  };
  auto cellOf = [&](const Vector3& p, Key& k) {
    for (int a = 0; a < 3; a++) {
      if (!std::isfinite(p[a])) return false;
      k.c[a] = int64_t(std::clamp(std::floor(double(p[a]) / kCell), -kLimit, kLimit));
    }
    return true;
  };
  std::unordered_map<Key, std::vector<int>, Hash> cells;
  const int n = verts.size();
  for (int i = 0; i < n; i++) {
    Key k;
    if (cellOf(verts[i].pos, k)) cells[k].push_back(i);
  }
  std::vector<int> same(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    same[size_t(i)] = i;
    Key k;
    if (!cellOf(verts[i].pos, k)) continue;
    for (int dx = -1; dx <= 1; dx++) {
      for (int dy = -1; dy <= 1; dy++) {
        for (int dz = -1; dz <= 1; dz++) {
          auto it = cells.find(Key{{k.c[0] + dx, k.c[1] + dy, k.c[2] + dz}});
          if (it == cells.end()) continue;
          // Each cell lists its vertices in order: the first that welds is that cell's answer.
          for (int j : it->second) {
            if (j >= same[size_t(i)]) break;
            if (Welded(verts[j].pos, verts[i].pos)) {
              same[size_t(i)] = j;
              break;
            }
          }
        }
      }
    }
  }
  return same;
}
}  // namespace

// Each welded position sums, over the faces in order, the angle-weighted normal at the face's
// first corner of that position: the same sums, in the same order, as visiting every vertex
// against every face.
void MakeNormals(RndMesh* m) {
  if (!m || !m->OwnsGeometry() || m->Verts().empty()) return;
  RndMesh::VertVector& verts = m->Verts();
  const Cvn::Matrix3& w = m->WorldXfm().m;
  const bool flip = Dot(Cross(w.x, w.y), w.z) < 0;
  const std::vector<int> same = WeldTargets(verts);
  std::vector<Vector3> sums(static_cast<size_t>(verts.size()));
  for (const RndMesh::Face& f : m->Faces()) {
    if (!m->FaceInRange(f)) continue;
    for (int k = 0; k < 3; k++) {
      int key = same[f.idx[k]];
      bool earlier = false;
      for (int j = 0; j < k; j++) earlier = earlier || same[f.idx[j]] == key;
      if (earlier) continue;
      const Vector3& p = verts[f.idx[k]].pos;
      Vector3 e1 = verts[f.idx[(k + 1) % 3]].pos - p;
      Vector3 e2 = verts[f.idx[(k + 2) % 3]].pos - p;
      if (e1 == Vector3() || e2 == Vector3() || e1 == e2) continue;
      Vector3 c, n1, n2;
      Normalize(Cross(e1, e2), c);
      Normalize(e1, n1);
      Normalize(e2, n2);
      // Rounding can take the cosine of nearly parallel edges past 1.
      float theta = std::acos(std::clamp(Dot(n1, n2), -1.0f, 1.0f));
      sums[size_t(key)] += c * theta;
    }
  }
  for (int i = 0; i < verts.size(); i++) {
    Vector3& n = verts[i].norm;
    Normalize(sums[size_t(same[size_t(i)])], n);
    if (flip) n = -n;
  }
  m->Sync(RndMesh::kSyncVertNorm);
}

void MakeTangentsLate(RndMesh*) {}

// ---- Edits ------------------------------------------------------------------------------------

bool AttachMesh(RndMesh* dst, RndMesh* src) {
  RndMesh::VertVector& verts = dst->Verts();
  std::vector<RndMesh::Face>& faces = dst->Faces();
  const int V = verts.size();
  const int F = int(faces.size());
  // The source is read before the destination grows: they may share their arrays.
  const std::vector<RndMesh::Face> srcFaces = src->Faces();
  std::vector<RndMesh::Vert> srcVerts(src->Verts().begin(), src->Verts().end());
  if (V + int(srcVerts.size()) > 0x10000) {
    TheDebug.Notify(kNoticeRnd, "%s: %s would take it past 65,536 vertices; it is not attached", Cvn::PathName(dst),
                    Cvn::PathName(src));
    return false;
  }
  faces.resize(size_t(F) + srcFaces.size());
  for (size_t i = 0; i < srcFaces.size(); i++) {
    const RndMesh::Face& f = srcFaces[i];
    faces[size_t(F) + i].Set(uint16_t(f.idx[0] + V), uint16_t(f.idx[1] + V), uint16_t(f.idx[2] + V));
  }
  Transform inv, m;
  FastInvert(dst->WorldXfm(), inv);
  Multiply(src->WorldXfm(), inv, m);
  verts.resize(V + int(srcVerts.size()), true);
  for (size_t i = 0; i < srcVerts.size(); i++) {
    RndMesh::Vert& v = verts[V + int(i)];
    Multiply(srcVerts[i].pos, m, v.pos);
    v.norm = srcVerts[i].norm;
    v.color = srcVerts[i].color;
    v.uv = srcVerts[i].uv;
  }
  dst->Sync(RndMesh::kSyncAll);
  return true;
}

void RandomPointOnMesh(const RndMesh* m, Vector3& pos, Vector3& norm) {
  const std::vector<RndMesh::Face>& faces = m->Faces();
  pos.Zero();
  norm.Zero();
  if (faces.empty()) return;
  const RndMesh::Face& f = faces[size_t(LookRand().Int(0, int(faces.size())))];
  if (!m->FaceInRange(f)) return;
  float a = LookRand().Float();
  float b = LookRand().Float();
  if (a + b > 1) {
    a = 1 - a;
    b = 1 - b;
  }
  float c = 1 - a - b;
  const RndMesh::VertVector& v = m->Verts();
  const RndMesh::Vert &v0 = v[f.idx[0]], &v1 = v[f.idx[1]], &v2 = v[f.idx[2]];
  pos = v0.pos * a + v1.pos * b + v2.pos * c;
  Normalize(v0.norm * a + v1.norm * b + v2.norm * c, norm);
}

void BurnXfm(RndMesh* m) {
  const Transform local = m->LocalXfm();
  Cvn::Matrix3 inv;
  FastInvert(local.m, inv);
  for (RndMesh::Vert& v : m->Verts()) {
    Multiply(v.pos, local, v.pos);
    MultiplyTranspose(v.norm, inv, v.norm);
    Normalize(v.norm, v.norm);
  }
  m->Sync(RndMesh::kSyncVertPos | RndMesh::kSyncVertNorm);
  MultiplyEq(m->GeomOwner()->GetBSPTree(), local);
  Sphere s = m->GetSphere();
  Multiply(s.center, local, s.center);
  m->SetSphere(s);
  Transform identity;
  identity.Reset();
  m->SetLocalXfm(identity);
}

// ---- A mesh from its BSP volume ---------------------------------------------------------------
//
// Each node's plane starts as a huge square in that plane, kept among the parents while its
// subtree is visited and cut by every plane there to the side the solid lies on; once the
// subtree is done it joins the finished children, which the planes above go on cutting.

namespace {
struct BuildPoly {
  Cvn::Polygon poly;
  Transform t;  // rows x, y, z (z the plane's normal); the position a point of the plane
};

std::list<BuildPoly> gParentPolys;
std::list<BuildPoly> gChildPolys;

void Clip(BuildPoly& p, const Plane& plane, bool flip) {
  if (std::fabs(Dot(p.t.m.z, plane.Normal())) > 0.9999f) return;
  Cvn::Ray ray;
  Intersect(p.t, plane, ray);
  if (flip) ray.dir = -ray.dir;
  ::Clip(p.poly, ray, p.poly);
}

void ClipAll(std::list<BuildPoly>& polys, const Plane& plane, bool flip) {
  for (BuildPoly& p : polys) Clip(p, plane, flip);
}

void BuildVisit(const BSPNode* n) {
  if (!n) return;
  BuildPoly poly;
  Transform& t = poly.t;
  t.v = n->plane.On();
  t.m.z = n->plane.Normal();
  t.m.y.Set(0, 1, 0);
  if (std::fabs(Dot(t.m.z, t.m.y)) > 0.9f) t.m.y.Set(1, 0, 0);
  Normalize(Cross(t.m.y, t.m.z), t.m.x);
  t.m.y = Cross(t.m.z, t.m.x);
  poly.poly.points = {{-10000, 10000}, {-10000, -10000}, {10000, -10000}, {10000, 10000}};
  gParentPolys.push_front(std::move(poly));

  if (!n->front) {
    ClipAll(gParentPolys, n->plane, true);
    BuildVisit(n->back);
    ClipAll(gChildPolys, n->plane, true);
  } else {
    std::list<BuildPoly> saved = gParentPolys;
    ClipAll(gParentPolys, n->plane, false);
    BuildVisit(n->front);
    ClipAll(gChildPolys, n->plane, false);
    std::list<BuildPoly> children;
    children.swap(gChildPolys);
    gParentPolys.swap(saved);  // saved now holds the parents cut to the front
    ClipAll(gParentPolys, n->plane, true);
    BuildVisit(n->back);
    ClipAll(gChildPolys, n->plane, true);
    gParentPolys.splice(gParentPolys.begin(), saved);
    gChildPolys.splice(gChildPolys.begin(), children);
  }
  const Vector3 normal = n->plane.Normal();
  for (auto it = gParentPolys.begin(); it != gParentPolys.end();) {
    auto next = std::next(it);
    if (it->t.m.z == normal) gChildPolys.splice(gChildPolys.begin(), gParentPolys, it);
    it = next;
  }
}
}  // namespace

void BuildFromBSP(RndMesh* m) {
  BuildVisit(m->GeomOwner()->GetBSPTree());
  gChildPolys.remove_if([](const BuildPoly& p) { return p.poly.points.size() < 3; });
  int numVerts = 0, numFaces = 0;
  for (const BuildPoly& p : gChildPolys) {
    numVerts += int(p.poly.points.size());
    numFaces += int(p.poly.points.size()) - 2;
  }
  if (numVerts > 0x10000) {
    TheDebug.Notify(kNoticeRnd, "%s: its volume would take %d vertices, more than faces can name; it is not rebuilt",
                    Cvn::PathName(m), numVerts);
  } else {
    RndMesh::VertVector& verts = m->Verts();
    std::vector<RndMesh::Face>& faces = m->Faces();
    verts.resize(numVerts, true);
    faces.resize(size_t(numFaces));
    int v = 0, f = 0;
    for (const BuildPoly& p : gChildPolys) {
      const int first = v;
      for (const Vector2& q : p.poly.points) Multiply(Vector3(q.x, q.y, 0), p.t, verts[v++].pos);
      for (int k = 2; k < int(p.poly.points.size()); k++) {
        faces[size_t(f++)].Set(uint16_t(first), uint16_t(first + k - 1), uint16_t(first + k));
      }
    }
    // The faces are new: the patches are made again before the normals.
    m->Sync(RndMesh::kSyncAll);
  }
  gParentPolys.clear();
  gChildPolys.clear();
  MakeNormals(m);
}

// ---- Vertex order -----------------------------------------------------------------------------

int FindVertFromUV(const RndMesh::VertVector& verts, const Vector2& uv) {
  for (int i = 0; i < verts.size(); i++) {
    if (std::fabs(verts[i].uv.x - uv.x) < 0.00001f && std::fabs(verts[i].uv.y - uv.y) < 0.00001f) return i;
  }
  return -1;
}

void SwapVertex(unsigned short a, unsigned short b, RndMesh::VertVector& verts) {
  if (a == b || a >= verts.size() || b >= verts.size()) return;
  std::swap(verts[a], verts[b]);
}

void SwapVertex(unsigned short a, unsigned short b, std::vector<RndMesh::Face>& faces) {
  if (a == b) return;
  for (RndMesh::Face& f : faces) {
    for (uint16_t& i : f.idx) {
      if (i == a) i = b;
      else if (i == b) i = a;
    }
  }
}

void FixVertOrder(const RndMesh* ref, RndMesh* m) {
  const RndMesh::VertVector& refVerts = ref->Verts();
  RndMesh::VertVector& verts = m->Verts();
  // Only indices that exist in m, and that faces can name.
  const int n = std::min({refVerts.size(), verts.size(), 0x10000});
  for (int i = 0; i < n; i++) {
    int j = FindVertFromUV(verts, refVerts[i].uv);
    if (j < 0 || j >= 0x10000) continue;
    SwapVertex(uint16_t(j), uint16_t(i), verts);
    SwapVertex(uint16_t(j), uint16_t(i), m->Faces());
  }
}

RndMesh* NewMesh() {
  static const Symbol kMesh("Mesh");
  RndMesh* mesh = nullptr;
  if (Cvn::Object::RegisteredFactory(kMesh)) {
    Cvn::Object* obj = Cvn::Object::NewObject(kMesh);
    mesh = dynamic_cast<RndMesh*>(obj);
    if (!mesh) delete obj;
  }
  return mesh ? mesh : new RndMesh;
}
