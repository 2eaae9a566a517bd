// Patches: the budget, when they are made, ordered and compact patching against the walk over
// every remaining face, runs too long for one byte, and the strips of a patch.
#include <gtest/gtest.h>

#include <algorithm>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "render/Mesh.h"
#include "sdk/striper/Striper.h"
#include "support/NoticeCatcher.h"

namespace {
using MeshPatchFace = RndMesh::Face;

// Compact patching as its rule reads: at every step the whole remaining list is walked.
struct Walked {
  std::vector<uint8_t> patches;
  std::vector<MeshPatchFace> faces;
};
Walked WalkCompact(const RndMesh::VertVector& verts, std::vector<MeshPatchFace> remaining) {
  Walked out;
  std::vector<uint16_t> patch;
  Vector3 c;
  int n = 0;
  auto centre = [&](const MeshPatchFace& f) {
    Vector3 sum;
    for (int k = 0; k < 3; k++) {
      if (f.idx[k] < verts.size()) sum += verts[f.idx[k]].pos;
    }
    return sum * (1.0f / 3.0f);
  };
  auto inPatch = [&](uint16_t v) { return std::find(patch.rbegin(), patch.rend(), v) != patch.rend(); };
  while (!remaining.empty()) {
    size_t best = 0;
    int bestK = 4;
    float bestD = 0;
    for (size_t i = 0; i < remaining.size(); i++) {
      const MeshPatchFace& f = remaining[i];
      int k = int(!inPatch(f.idx[0])) + int(!inPatch(f.idx[1])) + int(!inPatch(f.idx[2]));
      if (k < bestK) {
        best = i, bestK = k, bestD = Length(centre(f) - c);
      } else if (k == bestK) {
        float d = Length(centre(f) - c);
        if (d < bestD) best = i, bestD = d;
      }
    }
    if (n >= 255 || !RndMesh::PatchOkay(int(patch.size()) + bestK, n + 1)) {
      out.patches.push_back(uint8_t(n));
      patch.clear();
      n = 0;
    }
    const MeshPatchFace f = remaining[best];
    for (int k = 0; k < 3; k++) {
      if (inPatch(f.idx[k])) continue;
      patch.push_back(f.idx[k]);
      Vector3 sum;
      for (uint16_t v : patch) {
        if (v < verts.size()) sum += verts[v].pos;
      }
      float count = float(patch.size());
      c.Set(sum.x / count, sum.y / count, sum.z / count);
    }
    out.faces.push_back(f);
    remaining.erase(remaining.begin() + long(best));
    n++;
  }
  out.patches.push_back(uint8_t(n));
  return out;
}

int Sum(const std::vector<uint8_t>& p) {
  int s = 0;
  for (uint8_t n : p) s += n;
  return s;
}

// Each patch stays within the budget over the vertices it uses.
void ExpectWithinBudget(RndMesh& m) {
  size_t first = 0;
  for (uint8_t n : m.Patches()) {
    std::vector<uint16_t> used;
    for (size_t i = first; i < first + n; i++) {
      for (uint16_t v : m.Faces()[i].idx) used.push_back(v);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    EXPECT_TRUE(RndMesh::PatchOkay(int(used.size()), n)) << used.size() << " vertices, " << int(n) << " faces";
    first += n;
  }
}

std::vector<MeshPatchFace> Sorted(std::vector<MeshPatchFace> f) {
  std::sort(f.begin(), f.end(), [](const MeshPatchFace& a, const MeshPatchFace& b) {
    return std::lexicographical_compare(a.idx, a.idx + 3, b.idx, b.idx + 3);
  });
  return f;
}
}  // namespace

TEST(MeshPatchTest, TheBudgetOfOnePatch) {
  struct Case {
    int verts, faces;
    bool okay;
  } cases[] = {{76, 0, true}, {77, 0, false}, {3, 1263, true}, {3, 1265, false}, {68, 136, true}, {0, 1315, true}};
  for (const Case& c : cases) EXPECT_EQ(RndMesh::PatchOkay(c.verts, c.faces), c.okay) << c.verts << ", " << c.faces;
}

TEST_F(SceneTest, PatchesAreMadeOnlyWhenTheFacesChangeAndMayBeMadeAgain) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 1, 1);
  m->Faces().resize(1);
  m->Sync(RndMesh::kSyncAll);
  EXPECT_EQ(m->Patches(), std::vector<uint8_t>{1}) << "three vertices, one face: one patch";

  MakeGrid(m, 20, 20);
  m->Patches() = {9};
  for (int bits : {int(RndMesh::kSyncAll | RndMesh::kSyncKeepPatches), int(RndMesh::kSyncVerts)}) {
    m->Sync(bits);
    EXPECT_EQ(m->Patches(), std::vector<uint8_t>{9}) << bits;
  }
  const std::vector<MeshPatchFace> before = m->Faces();
  m->Sync(RndMesh::kSyncAll);
  EXPECT_EQ(Sum(m->Patches()), 800);
  EXPECT_NE(m->Faces(), before) << "compact patching reorders the faces";
  EXPECT_EQ(Sorted(m->Faces()), Sorted(before)) << "the same triangles";

  // A mesh sharing another's geometry leaves the owner's patches alone.
  RndMesh* shared = Make<RndMesh>("shared");
  shared->SetGeomOwner(m);
  m->Patches() = {9};
  shared->Sync(RndMesh::kSyncAll);
  EXPECT_EQ(m->Patches(), std::vector<uint8_t>{9});
}

TEST_F(SceneTest, OrderedPatchingKeepsTheFaceOrder) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 12, 12);
  const std::vector<MeshPatchFace> before = m->Faces();
  m->Sync(RndMesh::kSyncAll | RndMesh::kSyncOrderedPatches);
  EXPECT_EQ(m->Faces(), before);
  // Rows of 13 vertices and 24 faces: each patch spans the index range of about four rows.
  EXPECT_EQ(m->Patches(), (std::vector<uint8_t>{104, 104, 80}));
  ExpectWithinBudget(*m);

  // A first face whose own range breaks the budget gives an empty first patch.
  m->Faces()[0].Set(0, 1, 100);
  m->Sync(RndMesh::kSyncAll | RndMesh::kSyncOrderedPatches);
  ASSERT_GE(m->Patches().size(), 2u);
  EXPECT_EQ(m->Patches()[0], 0);
  EXPECT_EQ(m->Patches()[1], 1);
  EXPECT_EQ(Sum(m->Patches()), 288);
}

TEST_F(SceneTest, CompactPatchingOfAFixedMesh) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 12, 12);
  Walked walked = WalkCompact(m->Verts(), m->Faces());
  m->Sync(RndMesh::kSyncAll);
  EXPECT_EQ(m->Patches(), (std::vector<uint8_t>{109, 106, 73}));
  EXPECT_EQ(m->Patches(), walked.patches);
  EXPECT_EQ(m->Faces(), walked.faces) << "the same faces chosen in the same order";
  ExpectWithinBudget(*m);
  // The grid's symmetry leaves ties at every turn; the earlier face wins them.
  EXPECT_EQ(m->Faces()[0], (MeshPatchFace{{0, 1, 14}}));
  EXPECT_EQ(m->Faces()[1], (MeshPatchFace{{0, 14, 13}}));
}

TEST_F(SceneTest, CompactPatchingChoosesAsTheWalkDoes) {
  struct Case {
    const char* what;
    int verts, faces, seed;
    float size;
  } cases[] = {
      {"shared corners in no order", 400, 600, 1, 10.0f},
      {"a coarse box: many equal distances", 300, 600, 2, 0.001f},
      {"few vertices, many faces", 90, 900, 3, 5.0f},
      {"a larger mesh", 1200, 1200, 4, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RndMesh* m = Make<RndMesh>("m");
    MakeRandomMesh(m, c.verts, c.faces, c.seed, c.size);
    Walked walked = WalkCompact(m->Verts(), m->Faces());
    m->Sync(RndMesh::kSyncAll);
    EXPECT_EQ(m->Patches(), walked.patches);
    EXPECT_EQ(m->Faces(), walked.faces);
    EXPECT_EQ(Sum(m->Patches()), c.faces);
    ExpectWithinBudget(*m);
    delete m;
  }

  // Triangles that share nothing, faces naming vertices past the array, and a vertex at NaN:
  // the grid of centres, the origin for missing corners, and the plain walk.
  RndMesh* m = Make<RndMesh>("soup");
  MakeRandomMesh(m, 600, 200, 5);
  for (int i = 0; i < 200; i++) m->Faces()[size_t(i)].Set(uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2));
  for (int pass = 0; pass < 3; pass++) {
    if (pass == 1) m->Faces()[7].Set(0, 1, 900);
    if (pass == 2) m->Verts()[30].pos.x = std::nanf("");
    Walked walked = WalkCompact(m->Verts(), m->Faces());
    m->Sync(RndMesh::kSyncAll);
    EXPECT_EQ(m->Patches(), walked.patches) << pass;
    EXPECT_EQ(m->Faces(), walked.faces) << pass;
  }
}

TEST_F(SceneTest, ARunTooLongForOneByteIsCut) {
  NoticeCatcher notices;
  // Three vertices fit one patch with 600 faces, but a patch counts its faces in a byte.
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 1, 1);
  m->Verts().resize(3, true);
  m->Faces().assign(600, MeshPatchFace{{0, 1, 2}});
  m->Sync(RndMesh::kSyncAll);
  EXPECT_EQ(m->Patches(), (std::vector<uint8_t>{255, 255, 90}));
  EXPECT_TRUE(notices.Saw("a patch of 600 faces is cut into patches of 255"));
  // With more vertices than one patch holds, both forms close a patch at 255 faces.
  m->Verts().resize(80, true);
  for (int bits : {int(RndMesh::kSyncAll), int(RndMesh::kSyncAll | RndMesh::kSyncOrderedPatches)}) {
    m->Sync(bits);
    EXPECT_EQ(m->Patches(), (std::vector<uint8_t>{255, 255, 90})) << bits;
  }
}

TEST_F(SceneTest, APatchsStripsEndAtRunningOffsets) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 6, 1);
  m->Faces().push_back(MeshPatchFace{{0, 7, 13}});
  Striper striper;
  STRIPERRESULT result;
  ASSERT_TRUE(m->CreateStrip(0, int(m->Faces().size()), striper, result, true));
  ASSERT_GE(result.numStrips, 2);
  for (int i = 1; i < result.numStrips; i++) EXPECT_GT(result.stripLengths[i], result.stripLengths[i - 1]);
  // The ends count every index of the strips.
  uint32_t last = result.stripLengths[result.numStrips - 1];
  EXPECT_GE(last, 3u * 2);
  EXPECT_FALSE(m->CreateStrip(10, 5, striper, result, true)) << "past the faces";
}
