// RndMesh's patches: the faces cut into runs within the back-end's vertex and face budget, in
// face order (ordered patching) or regrown face by face around a spatially compact centre
// (compact patching), and the triangle strips of a run.
//
// Compact patching takes, at each step, the remaining face that adds the fewest corners not yet
// in the patch, the one nearest the patch centre among those, and the earliest in face order
// among equals: a walk over every remaining face would make that quadratic. Only faces touching
// the patch's vertices can add fewer than three corners, so those are kept as the candidates;
// when there are none, every remaining face adds three and the nearest centre is found through
// a grid of face centres. Both give exactly the choice of the full walk, ties and all; data
// with non-finite or huge positions falls back to the walk itself.
#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "render/Mesh.h"
#include "sdk/striper/Striper.h"

namespace {
// The patch being built, its vertices (16-bit indices).
std::vector<uint16_t> gPatchVerts;

constexpr int kMaxPatchFaces = 255;  // a patch's face count is one byte

// Positions beyond this make squared distances overflow; such data takes the plain walk.
constexpr float kHugePos = 1e18f;

bool Tame(const Vector3& p) {
  return std::fabs(p.x) <= kHugePos && std::fabs(p.y) <= kHugePos && std::fabs(p.z) <= kHugePos;
}

// Appends faces to the patch list, a run of more than one byte's count split with a notice.
class PatchList {
 public:
  explicit PatchList(std::vector<uint8_t>& patches) : mPatches(patches) {}
  void Close(int n) { mPatches.push_back(uint8_t(n)); }
  // A run too long for one entry, in entries of 255 faces.
  void CloseLong(int n, const RndMesh* mesh) {
    if (n > kMaxPatchFaces) {
      TheDebug.Notify(kNoticeRnd, "%s: a patch of %d faces is cut into patches of %d", Cvn::PathName(mesh), n,
                      kMaxPatchFaces);
    }
    while (n > kMaxPatchFaces) {
      Close(kMaxPatchFaces);
      n -= kMaxPatchFaces;
    }
    Close(n);
  }

 private:
  std::vector<uint8_t>& mPatches;
};
}  // namespace

bool RndMesh::PatchOkay(int verts, int faces) { return 4.31 * verts + 0.25 * faces < 329.0; }

void RndMesh::OnSync(int bits) {
  if (!OwnsGeometry() || (bits & kSyncKeepPatches) || !(bits & kSyncFaces)) return;
  mPatches.clear();
  if (PatchOkay(mVerts.size(), int(mFaces.size()))) {
    PatchList(mPatches).CloseLong(int(mFaces.size()), this);
  } else if (bits & kSyncOrderedPatches) {
    OrderedPatches();
  } else {
    CompactPatches();
  }
}

void RndMesh::OrderedPatches() {
  PatchList list(mPatches);
  uint16_t hi = 0, lo = 0xffff;
  int n = 0;
  for (const Face& f : mFaces) {
    uint16_t fhi = std::max({f.idx[0], f.idx[1], f.idx[2]});
    uint16_t flo = std::min({f.idx[0], f.idx[1], f.idx[2]});
    hi = std::max(hi, fhi);
    lo = std::min(lo, flo);
    if (n < kMaxPatchFaces && PatchOkay(hi - lo + 1, n + 1)) {
      n++;
    } else {
      list.Close(n);
      hi = fhi;
      lo = flo;
      n = 1;
    }
  }
  list.Close(n);
}

namespace {

// The mean of a face's corners; a corner naming no vertex counts as the origin.
Vector3 FaceCenter(const RndMesh::Face& f, const RndMesh::VertVector& verts) {
  Vector3 sum;
  for (int k = 0; k < 3; k++) {
    if (f.idx[k] < verts.size()) sum += verts[f.idx[k]].pos;
  }
  return sum * (1.0f / 3.0f);
}

// The faces' centres in cells, each cell's faces in face order, for the nearest centre to a
// point. Made again once half its faces are gone, so that empty cells stay few.
class CentreGrid {
 public:
  void Build(const std::vector<Vector3>& centres, const std::vector<char>& alive, int count) {
    mCells.clear();
    mBuiltCount = count;
    mAlive = count;
    bool first = true;
    for (size_t i = 0; i < centres.size(); i++) {
      if (!alive[i]) continue;
      mBox.GrowToContain(centres[i], first);
      first = false;
    }
    mScale = 0;
    for (int a = 0; a < 3; a++) mScale = std::max({mScale, std::fabs(double(mBox.min[a])), std::fabs(double(mBox.max[a]))});
    int perAxis = std::max(1, int(std::cbrt(double(count))));
    for (int a = 0; a < 3; a++) {
      double extent = double(mBox.max[a]) - double(mBox.min[a]);
      mDims[a] = extent > 0 ? perAxis : 1;
      mSize[a] = extent > 0 ? extent / mDims[a] : 1.0;
    }
    mCells.resize(size_t(mDims[0]) * mDims[1] * mDims[2]);
    mCellOf.assign(centres.size(), -1);
    for (size_t i = 0; i < centres.size(); i++) {
      if (!alive[i]) continue;
      int c = CellIndex(centres[i]);
      mCells[size_t(c)].push_back(int(i));
      mCellOf[i] = c;
    }
  }

  bool Stale() const { return mAlive * 2 < mBuiltCount; }

  void Remove(int face) {
    int c = mCellOf[size_t(face)];
    if (c < 0) return;
    std::vector<int>& cell = mCells[size_t(c)];
    cell.erase(std::find(cell.begin(), cell.end(), face));
    mCellOf[size_t(face)] = -1;
    mAlive--;
  }

  // The face whose centre is nearest p (by the distance as the walk computes it), the earliest
  // among equals; -1 when none is left.
  int Nearest(const Vector3& p, const std::vector<Vector3>& centres) const {
    int at[3];
    for (int a = 0; a < 3; a++) at[a] = Coord(p, a);
    int best = -1;
    float bestD = 0;
    for (int r = 0;; r++) {
      bool any = false;  // a cell at this ring lies inside the grid
      for (int x = at[0] - r; x <= at[0] + r; x++) {
        if (x < 0 || x >= mDims[0]) continue;
        for (int y = at[1] - r; y <= at[1] + r; y++) {
          if (y < 0 || y >= mDims[1]) continue;
          bool edgeXY = x == at[0] - r || x == at[0] + r || y == at[1] - r || y == at[1] + r;
          for (int z = at[2] - r; z <= at[2] + r; z++) {
            if (z < 0 || z >= mDims[2]) continue;
            if (!edgeXY && z != at[2] - r && z != at[2] + r) {
              z = at[2] + r - 1;  // the inside of the block was seen at earlier rings
              continue;
            }
            any = true;
            for (int f : mCells[(size_t(x) * mDims[1] + y) * mDims[2] + z]) {
              float d = Length(centres[size_t(f)] - p);
              if (best < 0 || d < bestD || (d == bestD && f < best)) {
                best = f;
                bestD = d;
              }
            }
          }
        }
      }
      if (!any) return best;
      // What lies outside the block of rings 0..r is at least this far from p.
      double bound = -1;
      for (int a = 0; a < 3; a++) {
        if (at[a] - r > 0) {
          double face = double(mBox.min[a]) + (at[a] - r) * mSize[a];
          double d = double(p[a]) - face;
          if (bound < 0 || d < bound) bound = std::max(d, 0.0);
        }
        if (at[a] + r < mDims[a] - 1) {
          double face = double(mBox.min[a]) + (at[a] + r + 1) * mSize[a];
          double d = face - double(p[a]);
          if (bound < 0 || d < bound) bound = std::max(d, 0.0);
        }
      }
      if (bound < 0) return best;  // the block covers the grid
      // A margin for the distances' rounding, so that a face just as near is never passed over.
      if (best >= 0 && bound - (1e-5 * bound + 1e-9 * mScale) > double(bestD)) return best;
    }
  }

 private:
  int Coord(const Vector3& p, int a) const {
    double c = std::floor((double(p[a]) - double(mBox.min[a])) / mSize[a]);
    return int(std::clamp(c, 0.0, double(mDims[a] - 1)));
  }
  int CellIndex(const Vector3& p) const { return (Coord(p, 0) * mDims[1] + Coord(p, 1)) * mDims[2] + Coord(p, 2); }

  Box mBox;
  int mDims[3] = {1, 1, 1};
  double mSize[3] = {1, 1, 1};
  std::vector<std::vector<int>> mCells;
  std::vector<int> mCellOf;
  double mScale = 0;  // the largest coordinate magnitude of the box
  int mBuiltCount = 0;
  int mAlive = 0;
};

}  // namespace

void RndMesh::CompactPatches() {
  const int numFaces = int(mFaces.size());
  PatchList list(mPatches);
  std::vector<Vector3> centres(static_cast<size_t>(numFaces));
  bool tame = true;
  for (int i = 0; i < numFaces; i++) {
    centres[size_t(i)] = FaceCenter(mFaces[size_t(i)], mVerts);
    tame = tame && Tame(centres[size_t(i)]);
  }
  // The remaining faces of each vertex.
  int maxIndex = 0;
  for (const Face& f : mFaces) maxIndex = std::max({maxIndex, int(f.idx[0]), int(f.idx[1]), int(f.idx[2])});
  std::vector<int> adjStart(size_t(maxIndex) + 2, 0), adj;
  auto forCorners = [](const Face& f, auto fn) {
    fn(f.idx[0]);
    if (f.idx[1] != f.idx[0]) fn(f.idx[1]);
    if (f.idx[2] != f.idx[0] && f.idx[2] != f.idx[1]) fn(f.idx[2]);
  };
  for (const Face& f : mFaces) forCorners(f, [&](uint16_t v) { adjStart[size_t(v) + 1]++; });
  for (size_t v = 1; v < adjStart.size(); v++) adjStart[v] += adjStart[v - 1];
  adj.resize(size_t(adjStart.back()));
  {
    std::vector<int> fill(adjStart.begin(), adjStart.end() - 1);
    for (int i = 0; i < numFaces; i++) forCorners(mFaces[size_t(i)], [&](uint16_t v) { adj[size_t(fill[v]++)] = i; });
  }

  std::vector<char> alive(static_cast<size_t>(numFaces), 1);
  std::vector<char> inPatch(size_t(maxIndex) + 1, 0);
  std::vector<int> candPos(static_cast<size_t>(numFaces), -1);
  std::vector<int> cand;  // remaining faces with a corner in the patch
  int remaining = numFaces, firstAlive = 0;
  CentreGrid grid;
  bool gridBuilt = false;
  gPatchVerts.clear();
  Vector3 sum, centre;
  std::vector<Face> out;
  out.reserve(size_t(numFaces));
  int n = 0;

  auto newCorners = [&](int i) {
    const Face& f = mFaces[size_t(i)];
    return int(!inPatch[f.idx[0]]) + int(!inPatch[f.idx[1]]) + int(!inPatch[f.idx[2]]);
  };
  // The walk's rule over faces of equal new corners, in face order: the first stays unless a
  // later one is strictly nearer, so a first face at an unordered distance (NaN) is kept.
  struct Pick {
    int first = -1, best = -1;
    float firstD = 0, bestD = 0;
    void Offer(int i, float d) {
      if (first < 0 || i < first) first = i, firstD = d;
      if (d == d && (best < 0 || d < bestD || (d == bestD && i < best))) best = i, bestD = d;
    }
    int Chosen() const { return first < 0 || firstD != firstD || best < 0 ? first : best; }
  };

  while (remaining > 0) {
    int chosen = -1;
    if (!cand.empty()) {
      int kmin = 3;
      for (int i : cand) kmin = std::min(kmin, newCorners(i));
      Pick pick;
      for (int i : cand) {
        if (newCorners(i) == kmin) pick.Offer(i, Length(centres[size_t(i)] - centre));
      }
      chosen = pick.Chosen();
    } else if (tame && Tame(centre)) {
      if (!gridBuilt || grid.Stale()) {
        grid.Build(centres, alive, remaining);
        gridBuilt = true;
      }
      chosen = grid.Nearest(centre, centres);
    } else {
      Pick pick;
      for (int i = firstAlive; i < numFaces; i++) {
        if (alive[size_t(i)]) pick.Offer(i, Length(centres[size_t(i)] - centre));
      }
      chosen = pick.Chosen();
    }

    const Face f = mFaces[size_t(chosen)];
    if (n >= kMaxPatchFaces || !PatchOkay(int(gPatchVerts.size()) + newCorners(chosen), n + 1)) {
      list.Close(n);
      for (uint16_t v : gPatchVerts) inPatch[v] = 0;
      gPatchVerts.clear();
      for (int i : cand) candPos[size_t(i)] = -1;
      cand.clear();
      sum.Zero();
      n = 0;
    }
    for (int k = 0; k < 3; k++) {
      uint16_t v = f.idx[k];
      if (inPatch[v]) continue;
      inPatch[v] = 1;
      gPatchVerts.push_back(v);
      if (v < mVerts.size()) sum += mVerts[v].pos;
      float count = float(gPatchVerts.size());
      centre.Set(sum.x / count, sum.y / count, sum.z / count);
      for (int j = adjStart[v]; j < adjStart[size_t(v) + 1]; j++) {
        int g = adj[size_t(j)];
        if (alive[size_t(g)] && candPos[size_t(g)] < 0) {
          candPos[size_t(g)] = int(cand.size());
          cand.push_back(g);
        }
      }
    }
    alive[size_t(chosen)] = 0;
    remaining--;
    while (firstAlive < numFaces && !alive[size_t(firstAlive)]) firstAlive++;
    if (int p = candPos[size_t(chosen)]; p >= 0) {
      cand[size_t(p)] = cand.back();
      candPos[size_t(cand[size_t(p)])] = p;
      cand.pop_back();
      candPos[size_t(chosen)] = -1;
    }
    if (gridBuilt) grid.Remove(chosen);
    out.push_back(f);
    n++;
  }
  list.Close(n);
  mFaces.swap(out);
}

// ---- Strips -----------------------------------------------------------------------------------

bool RndMesh::CreateStrip(int first, int count, Striper& striper, STRIPERRESULT& result, bool oneSided) {
  const std::vector<Face>& faces = Faces();
  if (first < 0 || count < 0 || size_t(first) + size_t(count) > faces.size()) return false;
  std::vector<uint16_t> idx;
  idx.reserve(size_t(count) * 3);
  for (int i = first; i < first + count; i++) idx.insert(idx.end(), faces[size_t(i)].idx, faces[size_t(i)].idx + 3);
  STRIPERCREATE create;
  create.numFaces = count;
  create.faces = idx.data();
  create.wordOutput = true;
  create.oneSided = oneSided;
  create.sgiAlgorithm = false;
  create.connectStrips = false;
  if (!striper.Init(create) || !striper.Compute(result)) return false;
  for (int i = 1; i < result.numStrips; i++) result.stripLengths[i] += result.stripLengths[i - 1];
  return true;
}
