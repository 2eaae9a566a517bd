// BSP: solid binary space partition trees built from faces, and the queries against them.
// Space in front of a node with no front child is empty; behind a node with no back child it is
// solid.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "math/Geo.h"

struct BSPNode {
  Plane plane;
  BSPNode* front = nullptr;
  BSPNode* back = nullptr;

  BSPNode() = default;
  BSPNode(const BSPNode&) = delete;
  BSPNode& operator=(const BSPNode&) = delete;
  // A node deletes its children with it.
  ~BSPNode() {
    delete front;
    delete back;
  }

  // Nodes come from the small-block pools.
  static void* operator new(size_t size);
  static void operator delete(void* p);
};

// A convex face while a tree is built.
struct BSPFace {
  Cvn::Polygon p;  // corners in the face's own frame
  Transform t;     // x along the first edge, z the normal; local (x, y) is (x, y, 0) × m + v
  float area = 0;
  std::vector<Plane> planes;  // candidate splitting planes: its own plane, then one per edge

  // The triangle a, b, c; its normal is (b − a) × (c − a) normalised.
  void Set(const Vector3& a, const Vector3& b, const Vector3& c);
  // Recomputes the area and the candidate planes from the polygon.
  void Update();
  // front: some corner lies more than gBSPPosTol in front; back likewise behind.
  void OnSide(const Plane& plane, bool& front, bool& back) const;
};

// Building tunables (SetBSPParams, "set_bsp_params", the "math" configuration).
extern float gBSPPosTol;     // distance within which a point counts as on a plane
extern float gBSPDirTol;     // least |cosine| between a plane and a face that lies in it
extern int gBSPMaxDepth;
extern int gBSPMaxCandidates;  // faces examined for splitting planes at each node
extern float gBSPCheckScale;   // CheckBSPTree's box enlargement; 0 skips the check

void SetBSPParams(float posTol, float dirTol, int maxDepth, int maxCandidates, float checkScale);

// Builds a solid tree from the faces (which are used up). False when the depth limit is passed
// or no plane is acceptable at some node; the caller then deletes the partial tree.
bool MakeBSPTree(BSPNode*& node, std::list<BSPFace>& faces, int depth);

// True when nothing of the tree's solid touches the faces of the box enlarged by
// gBSPCheckScale (the solid lies within it).
bool CheckBSPTree(const BSPNode* n, const Box& box);

// Stored form, in preorder: a byte 0 for a missing node or 1 for a node, then the node's plane
// and its front and back subtrees. Reading replaces nothing that the caller holds: n is set to
// the tree read (null for a failed stream). Trees deeper than kMaxStoredDepth are cut there,
// with a notice, the rest of their nodes read and dropped.
constexpr int kMaxStoredDepth = 256;
BinStream& operator<<(BinStream& s, const BSPNode* n);
BinStream& operator>>(BinStream& s, BSPNode*& n);

// Whether the point is in solid space.
bool Intersect(const Vector3& p, const BSPNode* n);
// The first entry of the segment into solid space: t is the fraction along it (0 when it
// starts inside), hit the entered plane facing the segment's start where the entry is found.
bool Intersect(const Segment& s, const BSPNode* n, float& t, Plane& hit);
// Whether the polygon, in the orthonormal frame t, touches solid space.
bool Intersect(const Transform& t, const Cvn::Polygon& poly, const BSPNode* n);

// The number of nodes and the depth of the deepest (a root alone has depth 1).
void NumNodes(const BSPNode* n, int& count, int& depth);
// Carries every plane by the transform and normalises it.
void MultiplyEq(BSPNode* n, const Transform& t);
