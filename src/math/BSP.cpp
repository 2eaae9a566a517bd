// BSP: building solid trees from faces, and point, segment and polygon queries.
#include "math/BSP.h"

#include <cmath>

#include "math/MathConfig.h"
#include "platform/Debug.h"
#include "util/BinStream.h"
#include "util/MemMgr.h"

namespace {
// Builds solid BSP trees from faces and tests points, segments and polygons against them. Builder
// and queries share one convention: a missing front child is empty space and a missing back child
// is solid. BSPFace::Set gives a triangle its frame, area and candidate planes; MakeBSPTree then
// picks a plane, partitions the faces and recurses on both sides. The tolerances and limits are
// globals, so SetBSPParams must run before the build it is meant for.
constexpr MathConfig kDefaults;
}  // namespace

// Initialised from a constexpr object, so these values are in place before any dynamic initialiser
// runs.
float gBSPPosTol = kDefaults.mBSPPosTol;
float gBSPDirTol = kDefaults.mBSPDirTol;
int gBSPMaxDepth = kDefaults.mBSPMaxDepth;
int gBSPMaxCandidates = kDefaults.mBSPMaxCandidates;
float gBSPCheckScale = kDefaults.mBSPCheckScale;

void SetBSPParams(float posTol, float dirTol, int maxDepth, int maxCandidates, float checkScale) {
  gBSPPosTol = posTol;
  gBSPDirTol = dirTol;
  gBSPMaxDepth = maxDepth;
  gBSPMaxCandidates = maxCandidates;
  gBSPCheckScale = checkScale;
}

void* BSPNode::operator new(size_t size) { return MemOrPoolAlloc(int(size)); }
// Gives back sizeof(BSPNode), not the size asked for, so the pair matches just for objects of
// exactly this type.
void BSPNode::operator delete(void* p) { MemOrPoolFree(int(sizeof(BSPNode)), p); }

namespace {

// The world position of a point of a face's frame.
Vector3 FramePoint(const Transform& t, const Vector2& p) { return t.m.x * p.x + t.m.y * p.y + t.v; }

}  // namespace

// The frame has a as origin, x along a to b and z as the normal, which puts the points
// counterclockwise. For (0,0,0), (2,0,0), (0,3,0) the normal is (0,0,1), the 2-D points are (0,0),
// (2,0), (0,3) and the area is 3.
void BSPFace::Set(const Vector3& a, const Vector3& b, const Vector3& c) {
  Normalize(b - a, t.m.x);
  Normalize(Cross(t.m.x, c - a), t.m.z);
  t.m.y = Cross(t.m.z, t.m.x);
  t.v = a;
  p.points.clear();
  for (const Vector3* q : {&a, &b, &c}) {
    Vector3 r = *q - a;
    p.points.push_back(Vector2(Dot(r, t.m.x), Dot(r, t.m.y)));
  }
  Update();
}

// Must run again after a change to the points or the frame, since area and planes are derived from
// them. The face's own plane comes first, then one plane per edge.
void BSPFace::Update() {
  const std::vector<Vector2>& pts = p.points;
  int n = int(pts.size());
  area = 0;
  for (int i = 2; i < n; i++) {
    Vector2 e1 = pts[i - 1] - pts[0], e2 = pts[i] - pts[0];
    area += 0.5f * (e1.x * e2.y - e1.y * e2.x);
  }
  planes.clear();
  planes.push_back(Plane(t.v, t.m.z));
  for (int i = 0; i < n; i++) {
    const Vector2& prev = pts[i == 0 ? n - 1 : i - 1];
    Vector2 e = pts[i] - prev;
    Vector3 edge = t.m.x * e.x + t.m.y * e.y;
    // Two equal neighbouring points make an edge with no direction, hence no plane.
    if (LengthSquared(edge) == 0) continue;
    Vector3 normal;
    // For counterclockwise points this normal points out of the polygon, so the face lies behind
    // its own edge planes.
    Normalize(Cross(edge, t.m.z), normal);
    planes.push_back(Plane(FramePoint(t, pts[i]), normal));
  }
}

void BSPFace::OnSide(const Plane& plane, bool& front, bool& back) const {
  // The plane's value as a function of the frame's 2-D coordinates.
  Vector3 n = plane.Normal();
  float kx = Dot(n, t.m.x), ky = Dot(n, t.m.y), k0 = plane.Dot(t.v);
  // Both flags left false mean that the face lies in the plane within the tolerance; both true
  // mean that it straddles it.
  front = back = false;
  for (const Vector2& q : p.points) {
    float d = kx * q.x + ky * q.y + k0;
    if (d > gBSPPosTol) front = true;
    else if (d < -gBSPPosTol) back = true;
  }
}

namespace {

// Chooses the splitting plane for the faces (sorted largest first); false when none is
// acceptable.
bool ChoosePlane(const std::list<BSPFace>& faces, Plane& chosen) {
  int count = int(faces.size());
  float best = -1;
  int limit = gBSPMaxCandidates, examined = 0;
  for (const BSPFace& face : faces) {
    if (examined++ >= limit) break;
    for (const Plane& cand : face.planes) {
      // A lone face is cut by its own plane, the first in its list. Partition then drops it, and
      // the node is left with empty space in front and solid behind.
      if (count == 1) {
        chosen = cand;
        best = 0;
        break;
      }
      float frontArea = 0, backArea = 0;
      int frontCount = 0, backCount = 0, splits = 0;
      bool rejected = false;
      Vector3 n = cand.Normal();
      for (const BSPFace& g : faces) {
        bool front, back;
        g.OnSide(cand, front, back);
        if (!front && !back) {
          // It lies in the plane: only if it faces along it.
          if (std::fabs(Dot(n, g.t.m.z)) < gBSPDirTol) {
            // A face this thin, standing across the plane, would be dropped by Partition as if the
            // plane represented it.
            rejected = true;
            break;
          }
        } else if (!back) {
          frontArea += g.area, frontCount++;
        } else if (!front) {
          backArea += g.area, backCount++;
        } else {
          frontArea += g.area, backArea += g.area;
          frontCount++, backCount++, splits++;
        }
      }
      if (rejected) {
        limit++;  // each rejected candidate lets one more face be looked at
        continue;
      }
      // Lower is better; a split face counts twice on each side, and faces in the plane cost
      // nothing. Four faces of area 1 parted 2 and 2 score about 6.06, parted 1 and 3 about 6.80.
      float score = frontArea * std::pow(float(frontCount + splits), 0.6f) +
                    backArea * std::pow(float(backCount + splits), 0.6f);
      // Both sides must hold fewer faces than the whole, so the lists shrink at each level and the
      // recursion ends.
      if (frontCount < count && backCount < count && (best < 0 || score < best)) {
        best = score;
        chosen = cand;
      }
    }
  }
  return best >= 0;
}

// Splits the faces by the plane into the two lists; faces lying in the plane are dropped.
void Partition(std::list<BSPFace>& faces, const Plane& plane, std::list<BSPFace>& frontList,
               std::list<BSPFace>& backList) {
  while (!faces.empty()) {
    auto it = faces.begin();
    BSPFace& f = *it;
    bool front, back;
    f.OnSide(plane, front, back);
    if (front && back) {
      Cvn::Ray ray;
      // The ray is the line where the plane cuts the face's frame, in 2-D. Clipping by it gives
      // the front part, and by its reverse the back part.
      Intersect(f.t, plane, ray);
      BSPFace part;
      part.t = f.t;
      Clip(f.p, ray, part.p);
      if (part.p.points.size() > 2) {
        part.Update();
        frontList.push_back(std::move(part));
      }
      ray.dir = -ray.dir;
      // Clips the face in place, so it has to follow the front clip, which needs the whole
      // polygon.
      Clip(f.p, ray, f.p);
      if (f.p.points.size() > 2) {
        f.Update();
        backList.splice(backList.end(), faces, it);
        continue;
      }
      // Too little was left behind to be a face: classify what remains (a sliver still
      // straddling is dropped).
      f.OnSide(plane, front, back);
      if (front && back) front = back = false;
    }
    if (front) frontList.splice(frontList.end(), faces, it);
    else if (back) backList.splice(backList.end(), faces, it);
    else faces.erase(it);
  }
}

}  // namespace

// Consumes the faces. When it returns false, nodes made before the failure stay linked under node
// and are not freed here.
bool MakeBSPTree(BSPNode*& node, std::list<BSPFace>& faces, int depth) {
  // A degenerate triangle has no normal: its plane would make the whole cell solid.
  faces.remove_if([](const BSPFace& f) { return LengthSquared(f.t.m.z) == 0; });
  if (faces.empty()) {
    node = nullptr;
    return true;
  }
  // Tested after the empty list, so a branch may end exactly at the limit: with a limit of 2,
  // depths 0 and 1 may hold nodes, and depth 2 succeeds just without faces.
  if (depth + 1 > gBSPMaxDepth) return false;
  node = new BSPNode;
  // ChoosePlane looks at a limited number of faces from the front of the list, and clipping has
  // changed the areas since the level above.
  faces.sort([](const BSPFace& a, const BSPFace& b) { return a.area > b.area; });
  if (!ChoosePlane(faces, node->plane)) return false;
  std::list<BSPFace> frontList, backList;
  Partition(faces, node->plane, frontList, backList);
  if (!MakeBSPTree(node->front, frontList, depth + 1)) return false;
  return MakeBSPTree(node->back, backList, depth + 1);
}

// Tests the six sides of the scaled box: solid space reaching one of them means that the tree is
// not closed. A scale of 0 turns the test off. The tree must not be null.
bool CheckBSPTree(const BSPNode* n, const Box& box) {
  if (gBSPCheckScale == 0) return true;
  Box b;
  Multiply(box, gBSPCheckScale, b);
  Vector3 size = b.max - b.min;
  for (int axis = 0; axis < 3; axis++) {
    int u = (axis + 1) % 3, w = (axis + 2) % 3;
    Transform t;
    t.m.Zero();
    t.m.x[u] = 1;
    t.m.y[w] = 1;
    t.m.z[axis] = 1;
    Cvn::Polygon rect{{{0, 0}, {size[u], 0}, {size[u], size[w]}, {0, size[w]}}};
    for (float side : {b.min[axis], b.max[axis]}) {
      t.v = b.min;
      t.v[axis] = side;
      if (Intersect(t, rect, n)) return false;
    }
  }
  return true;
}

bool Intersect(const Vector3& p, const BSPNode* n) {
  while (n) {
    // A point exactly on the plane goes to the back, the solid side.
    if (n->plane.Dot(p) > 0) {
      if (!n->front) return false;
      n = n->front;
    } else {
      if (!n->back) return true;
      n = n->back;
    }
  }
  return false;
}

// On a hit, t is the fraction of s at which solid space begins. The node must not be null, and hit
// is not set when the segment starts in solid space.
bool Intersect(const Segment& s, const BSPNode* n, float& t, Plane& hit) {
  float d0 = n->plane.Dot(s.start), d1 = n->plane.Dot(s.end);
  if (d0 >= 0 && d1 >= 0) return n->front && Intersect(s, n->front, t, hit);
  if (d0 <= 0 && d1 <= 0) {
    if (n->back) return Intersect(s, n->back, t, hit);
    t = 0;
    return true;
  }
  if (d0 == d1) return false;
  bool startFront = d0 > 0;
  if (!startFront && !n->back) {
    t = 0;  // it starts in solid space
    return true;
  }
  // Distances 3 and -1 give 0.75, the fraction at which the segment crosses the plane.
  float frac = d0 / (d0 - d1);
  Vector3 mid = s.start + (s.end - s.start) * frac;
  const BSPNode* nearSide = startFront ? n->front : n->back;
  const BSPNode* farSide = startFront ? n->back : n->front;
  float sub;
  if (nearSide && Intersect(Segment{s.start, mid}, nearSide, sub, hit)) {
    t = frac * sub;
    return true;
  }
  if (farSide) {
    if (!Intersect(Segment{mid, s.end}, farSide, sub, hit)) return false;
  } else if (startFront) {
    sub = 0;  // solid behind this plane
  } else {
    return false;  // empty in front of it
  }
  // Maps the far part's fraction back to the whole segment: frac 0.75 and sub 0.5 give 0.875.
  t = frac + sub * (1 - frac);
  // With sub 0 the crossing itself enters solid space, so this plane is the one hit, turned to
  // face the segment's start.
  if (sub == 0 && t != 0) hit = startFront ? n->plane : -n->plane;
  return true;
}

bool Intersect(const Transform& t, const Cvn::Polygon& poly, const BSPNode* n) {
  bool anyFront = false, anyBack = false;
  for (const Vector2& q : poly.points) {
    float d = n->plane.Dot(FramePoint(t, q));
    if (d > 0) anyFront = true;
    else if (d < 0) anyBack = true;
  }
  // A polygon lying in the plane has no point behind it and is tested against the front alone, so
  // mere contact is no hit. A clip that leaves no points also ends here as a miss.
  if (!anyBack) return n->front && Intersect(t, poly, n->front);
  if (!anyFront) return !n->back || Intersect(t, poly, n->back);
  if (!n->back) return true;
  Cvn::Ray ray;
  Intersect(t, n->plane, ray);
  Cvn::Polygon part;
  if (n->front) {
    Clip(poly, ray, part);
    if (Intersect(t, part, n->front)) return true;
  }
  ray.dir = -ray.dir;
  Clip(poly, ray, part);
  return Intersect(t, part, n->back);
}

namespace {

void CountNodes(const BSPNode* n, int level, int& count, int& depth) {
  if (!n) return;
  count++;
  if (level > depth) depth = level;
  CountNodes(n->front, level + 1, count, depth);
  CountNodes(n->back, level + 1, count, depth);
}

}  // namespace

void NumNodes(const BSPNode* n, int& count, int& depth) {
  count = depth = 0;
  CountNodes(n, 1, count, depth);
}

void MultiplyEq(BSPNode* n, const Transform& t) {
  if (!n) return;
  Plane& p = n->plane;
  if (p.a != 0 || p.b != 0 || p.c != 0 || p.d != 0) {
    Multiply(p, t, p);
    // The transform may scale the normal, so the plane is brought back to unit length. The offset
    // is scaled too: length 2 and offset 6 become 1 and 3.
    float l = Length(p.Normal());
    if (l != 0) {
      float r = 1 / l;
      p.Set(p.a * r, p.b * r, p.c * r, p.d * r);
    }
  }
  MultiplyEq(n->front, t);
  MultiplyEq(n->back, t);
}

// Writes a marker byte, the plane, the front subtree and the back subtree; a null child is a
// single 0. ReadStoredNode depends on this order.
BinStream& operator<<(BinStream& s, const BSPNode* n) {
  if (!n) return s << uint8_t(0);
  s << uint8_t(1) << n->plane;
  return s << n->front << n->back;
}

namespace {

// Reads and drops a stored subtree whose marker byte has been read, without recursion.
void SkipStoredSubtree(BinStream& s) {
  Plane plane;
  s >> plane;
  // Each stored node closes one pending subtree and opens two. A failed read leaves the marker 0,
  // and the loop stops.
  int pending = 2;  // subtrees still to be read, in stream order
  while (pending > 0 && !s.Fail()) {
    uint8_t present = 0;
    s >> present;
    pending--;
    if (present) {
      s >> plane;
      pending += 2;
    }
  }
}

BSPNode* ReadStoredNode(BinStream& s, int depth, bool& cut) {
  uint8_t present = 0;
  s >> present;
  if (s.Fail() || !present) return nullptr;
  if (depth >= kMaxStoredDepth) {
    cut = true;
    // The subtree must still be read to its end, or the sibling and whatever follows would be read
    // from the wrong place.
    SkipStoredSubtree(s);
    return nullptr;
  }
  BSPNode* n = new BSPNode;
  s >> n->plane;
  n->front = ReadStoredNode(s, depth + 1, cut);
  n->back = ReadStoredNode(s, depth + 1, cut);
  return n;
}

}  // namespace

BinStream& operator>>(BinStream& s, BSPNode*& n) {
  bool cut = false;
  // Overwrites n without freeing a tree it already pointed to.
  n = ReadStoredNode(s, 0, cut);
  if (cut) TheDebug.Notify(kNoticeMath, "stored BSP tree deeper than 256 levels: cut there");
  return s;
}
