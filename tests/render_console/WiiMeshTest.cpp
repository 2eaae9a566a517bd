// The console mesh: the arrays and display lists a sync makes (byte for byte), the bounds of the
// 16-bit counts, the skinning members and their chunking, and what a draw sends: matrices, fur
// shells and their alpha thresholds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "render/Env.h"
#include "render/Fur.h"
#include "render/Mat.h"
#include "render/MeshTestUtil.h"
#include "render/Trans.h"
#include "render_console/GPUQueue.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiMultiMesh.h"
#include "sdk/gx/GXInternal.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedUnseen.h"

namespace {

constexpr float kWiiMeshPi = 3.14159265f;

class WiiMeshTest : public RndTest, protected OwnedObjects {
 protected:
  void TearDown() override {
    DeleteOwned();
    RndTest::TearDown();
  }

  // n vertices along x and the faces given, their indices as they come.
  WiiMesh* Mesh(int verts, const std::vector<RndMesh::Face>& faces, int mutableBits) {
    auto* m = Own(new WiiMesh);
    m->SetMutable(mutableBits);
    m->Verts().resize(verts, false);  // the main heap: the fast one is small in tests
    for (int i = 0; i < verts; i++) m->Verts()[i].pos.Set(float(i), 0, 0);
    m->Faces() = faces;
    // The neutral mesh's patching of many faces is slow under the sanitizers; the console
    // draws mutable faces as a list without it.
    m->Sync(RndMesh::kSyncAll | RndMesh::kSyncKeepPatches);
    return m;
  }

};

RndMesh::Face F(uint16_t a, uint16_t b, uint16_t c) {
  RndMesh::Face f;
  f.Set(a, b, c);
  return f;
}

// The state a mesh's display list is drawn with: vertex format 0, every attribute indexed.
gx::State ListState(uint32_t type) {
  gx::State s;
  gx::DefaultState(s);
  for (int a : {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0}) s.vcd[a] = uint8_t(type);
  s.vat[0][GX_VA_POS] = {GX_POS_XYZ, GX_F32, 0, 0};
  s.vat[0][GX_VA_NRM] = {GX_NRM_XYZ, GX_S8, 6, 0};
  s.vat[0][GX_VA_CLR0] = {GX_CLR_RGBA, GX_RGBA8, 0, 0};
  s.vat[0][GX_VA_TEX0] = {GX_TEX_ST, GX_S16, 9, 0};
  return s;
}

// Each primitive's byte and vertex count.
std::vector<std::pair<uint32_t, uint32_t>> Primitives(const DisplayList& dl) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  bool whole = gx::ForEachListPrimitive(ListState(dl.Type()), dl.Data(), dl.Size(),
                                        [&](uint32_t prim, uint32_t fmt, uint32_t n, const uint8_t*, uint32_t) {
                                          out.emplace_back(prim | fmt, n);
                                        });
  EXPECT_TRUE(whole);
  return out;
}

// The records of the frame so far, replayed: at each display-list call, what `at` makes of the
// state then.
template <class F>
void ForEachCall(F at) {
  GXFlush();
  GXHostStepGpu();
  std::vector<uint8_t> kept = GXHostKeptCurrent();
  gx::State s;
  gx::DefaultState(s);
  gx::RecordReader reader(kept.data(), kept.size());
  gx::Record r;
  while (reader.Next(r)) {
    if (r.op == gx::kOpState) gx::ApplyState(s, r);
    if (r.op == gx::kOpCallList || r.op == gx::kOpDraw) at(s, r);
  }
}

TEST_F(WiiMeshTest, DisplayListsRecordByteIndicesBelow256VerticesAndBigEndianShortsFrom256) {
  struct Case {
    int verts;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {255, {0x90, 0x00, 0x06, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 254, 254, 254, 254, 253, 253, 253, 253, 3, 3, 3, 3}},
      {256,
       {0x90, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0, 2, 0, 2, 0, 2,
        0, 255, 0, 255, 0, 255, 0, 255, 0, 254, 0, 254, 0, 254, 0, 254, 0, 3, 0, 3, 0, 3, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verts);
    WiiMesh* m = Mesh(c.verts, {F(0, 1, 2), F(uint16_t(c.verts - 1), uint16_t(c.verts - 2), 3)}, RndMesh::kSyncFaces);
    const DisplayList& dl = m->GetDisplayList();
    ASSERT_FALSE(dl.Empty());
    EXPECT_EQ(dl.Type(), uint32_t(c.verts < 256 ? GX_INDEX8 : GX_INDEX16));
    EXPECT_EQ(dl.NumVerts(), uint32_t(c.verts));
    EXPECT_EQ(dl.Size(), (c.bytes.size() + 31) & ~size_t(31));
    std::vector<uint8_t> want = c.bytes;
    want.resize(dl.Size(), 0);
    EXPECT_EQ(std::vector<uint8_t>(dl.Data(), dl.Data() + dl.Size()), want);
    // Mutable faces stay for the next sync.
    EXPECT_EQ(m->Faces().size(), 2u);
  }
}

TEST_F(WiiMeshTest, StaticMeshesDrawStripsAndDropTheirProcessorCopies) {
  auto* m = Own(new WiiMesh);
  MakeGrid(m, 4, 4);
  // Each face with its smallest index first: the same triangle, the same winding.
  auto key = [](uint16_t a, uint16_t b, uint16_t c) {
    while (a > b || a > c) std::tie(a, b, c) = std::make_tuple(b, c, a);
    return std::array<uint16_t, 3>{a, b, c};
  };
  std::set<std::array<uint16_t, 3>> want;
  for (const RndMesh::Face& f : m->Faces()) want.insert(key(f[0], f[1], f[2]));
  m->Sync(RndMesh::kSyncAll);
  EXPECT_EQ(m->NumVerts(), 25);
  EXPECT_EQ(m->NumFaces(), 32);
  EXPECT_TRUE(m->Verts().empty());
  EXPECT_TRUE(m->Faces().empty());
  // The strips hold the faces and no others, each winding as it was (every other triangle of a
  // strip turns round); degenerate joins are not faces.
  std::set<std::array<uint16_t, 3>> got;
  const DisplayList& dl = m->GetDisplayList();
  ASSERT_EQ(dl.Type(), uint32_t(GX_INDEX8));
  gx::ForEachListPrimitive(ListState(dl.Type()), dl.Data(), dl.Size(),
                           [&](uint32_t prim, uint32_t, uint32_t n, const uint8_t* v, uint32_t) {
                             EXPECT_EQ(prim, uint32_t(GX_TRIANGLESTRIP));
                             for (uint32_t i = 0; i + 2 < n; i++) {
                               uint16_t a = v[4 * i], b = v[4 * (i + 1)], c = v[4 * (i + 2)];
                               if (a == b || b == c || a == c) continue;
                               got.insert(i % 2 ? key(b, a, c) : key(a, b, c));
                             }
                           });
  EXPECT_EQ(got, want);

  // keep_mesh_data keeps both.
  auto* kept = Own(new WiiMesh);
  MakeGrid(kept, 4, 4);
  kept->SetKeepMeshData(true);
  EXPECT_EQ(kept->Verts().size(), 25);
  EXPECT_EQ(kept->Faces().size(), 32u);
}

TEST_F(WiiMeshTest, VerticesArePackedInTheConsolesLayout) {
  auto* m = Own(new WiiMesh);
  m->SetMutable(RndMesh::kSyncVerts);
  m->Verts().resize(2, true);
  RndMesh::Vert& v = m->Verts()[0];
  v.pos.Set(1.5f, -2, 0.25f);
  v.norm.Set(0.5f, -1, 3);  // 3 saturates
  v.uv.Set(0.5f, -0.25f);
  v.color = Cvn::Color(1, 0.5f, 0.25f, 0);
  m->Verts()[1].color.r = std::nanf("");  // stores 0, as the quantised store does
  m->Faces() = {F(0, 1, 0)};
  m->Sync(RndMesh::kSyncAll);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(m->PosNrm());
  const uint8_t pos[12] = {0x3F, 0xC0, 0, 0, 0xC0, 0, 0, 0, 0x3E, 0x80, 0, 0};
  EXPECT_EQ(std::memcmp(p, pos, 12), 0);
  EXPECT_EQ(int(int8_t(p[12])), 32);
  EXPECT_EQ(int(int8_t(p[13])), -64);
  EXPECT_EQ(int(int8_t(p[14])), 127);
  const uint8_t* c = m->ColorUV();
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 128);
  EXPECT_EQ(c[2], 64);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(c[8], 0);
  EXPECT_EQ(int16_t(c[4] << 8 | c[5]), 256);
  EXPECT_EQ(int16_t(c[6] << 8 | c[7]), -127);
  EXPECT_EQ(m->Weights(), nullptr);
  // Mutable vertices stay.
  EXPECT_EQ(m->Verts().size(), 2);

  // With bones the colour is white and the weights go to their own array.
  auto* bone = Own(new RndTransformable);
  m->Bones().resize(2);
  m->SetBone(0, bone, true);
  m->SetBone(1, bone, true);
  m->Verts()[0].color = Cvn::Color(0.7f, 0.3f, 0, 0);
  m->Sync(RndMesh::kSyncVerts);
  EXPECT_EQ(std::vector<uint8_t>(m->ColorUV(), m->ColorUV() + 4), std::vector<uint8_t>(4, 255));
  ASSERT_NE(m->Weights(), nullptr);
  EXPECT_FLOAT_EQ(m->Weights()[0], 0.7f);
  EXPECT_FLOAT_EQ(m->Weights()[1], 0.3f);
}

TEST_F(WiiMeshTest, BigMeshesDrawInSeveralPrimitivesAndTooBigOnesAreRefused) {
  // 20,000 mutable faces outgrow the 256 KB scratch (near 10,900) and one primitive's count.
  std::vector<RndMesh::Face> faces(20000, F(0, 299, 150));
  WiiMesh* m = Mesh(300, faces, RndMesh::kSyncFaces);
  EXPECT_GT(DisplayList::ScratchSize(), 0x40000);
  auto prims = Primitives(m->GetDisplayList());
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].second, 60000u);
  // And it draws: the list called walks whole under the state it is called with.
  GXHostKeepCommands(true);
  Own(new WiiCam)->Select();
  m->DrawShowing();
  uint32_t drawn = 0;
  ForEachCall([&](const gx::State& s, const gx::Record& r) {
    if (r.op != gx::kOpCallList) return;
    const uint8_t* list = gx::ReadPayload<const uint8_t*>(r.payload);
    EXPECT_TRUE(gx::ForEachListPrimitive(s, list, gx::ReadPayload<uint32_t>(r.payload + 8),
                                         [&](uint32_t, uint32_t, uint32_t n, const uint8_t*, uint32_t) { drawn += n; }));
  });
  EXPECT_EQ(drawn, 60000u);
  GXHostKeepCommands(false);

  faces.resize(30000, F(0, 299, 150));
  m->Faces() = faces;
  m->Sync(RndMesh::kSyncFaces | RndMesh::kSyncKeepPatches);
  prims = Primitives(m->GetDisplayList());
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_EQ(prims[0].second, 3u * 21845);
  EXPECT_EQ(prims[1].second, 3u * (30000 - 21845));

  {
    NoticeCatcher notices;
    WiiMesh* big = Mesh(65536, {F(0, 1, 2)}, RndMesh::kSyncVerts);
    EXPECT_TRUE(notices.Saw("65536 vertices and 1 faces are more than the console draws"));
    EXPECT_TRUE(big->GetDisplayList().Empty());
    EXPECT_EQ(big->NumVerts(), 0);
    EXPECT_EQ(big->PosNrm(), nullptr);
  }
  {
    NoticeCatcher notices;
    WiiMesh* many = Mesh(3, std::vector<RndMesh::Face>(65536, F(0, 1, 2)), RndMesh::kSyncFaces);
    EXPECT_TRUE(notices.Saw("3 vertices and 65536 faces are more than the console draws"));
    EXPECT_TRUE(many->GetDisplayList().Empty());
  }
  {
    // A corner past the vertices is drawn as vertex 0, never read from past the arrays.
    NoticeCatcher notices;
    WiiMesh* bad = Mesh(3, {F(0, 1, 7)}, RndMesh::kSyncFaces);
    EXPECT_TRUE(notices.Saw("faces name vertices past its 3"));
    EXPECT_EQ(bad->GetDisplayList().Data()[3 + 8], 0);
  }
}

// Positions and normals of a VPosNrm record as numbers.
struct Skinned {
  Vector3 pos, nrm;
};
Skinned Read(const VPosNrm& v) { return {v.Pos(), v.Normal()}; }

Transform Xfm(float rotZ, const Vector3& at, float scale = 1) {
  float c = std::cos(rotZ) * scale, s = std::sin(rotZ) * scale;
  return {Cvn::Matrix3(Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, scale)), at};
}

TEST_F(WiiMeshTest, TheSkinningMembersBlendTheirBonesAsTheirWeightsSay) {
  VPosNrm src[2];
  src[0].SetPos(Vector3(1, 2, 3));
  src[0].SetNormal(Vector3(0, 1, 0));
  src[1] = src[0];
  const Transform b0 = Xfm(0.5f, Vector3(1, 0, 0)), b1 = Xfm(-1, Vector3(0, 4, 2), 0.5f);
  const Transform b2 = Xfm(0.2f, Vector3(0, 0, -3)), b3 = Xfm(2, Vector3(5, 5, 5), 0.8f);
  auto expect = [](const float* w, const Transform* bones, int n, const Vector3& p, const Vector3& nrm) {
    Vector3 op(0, 0, 0), on(0, 0, 0);
    for (int j = 0; j < n; j++) {
      Vector3 q, r;
      Multiply(p, bones[j], q);
      Multiply(nrm, bones[j].m, r);
      op += q * w[j];
      on += r * w[j];
    }
    return Skinned{op, on};
  };
  auto near = [](const Skinned& a, const Skinned& b) {
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR((&a.pos.x)[i], (&b.pos.x)[i], 1e-4f);
      EXPECT_NEAR((&a.nrm.x)[i], (&b.nrm.x)[i], 1.0f / 64);
    }
  };
  const Transform bones[4] = {b0, b1, b2, b3};
  VPosNrm out[2];
  // Two bones read only the second weight: (1.0, 0.3) blends as (0.7, 0.3).
  const float w2[4] = {0.7f, 0.3f, 1.0f, 0.3f};
  SkinMesh_2B(src, out, w2, 2, b0, b1);
  near(Read(out[0]), expect(w2, bones, 2, Vector3(1, 2, 3), Vector3(0, 1, 0)));
  near(Read(out[1]), Read(out[0]));
  const float w3[3] = {0.2f, 0.3f, 0.5f};
  SkinMesh_3B(src, out, w3, 1, b0, b1, b2);
  near(Read(out[0]), expect(w3, bones, 3, Vector3(1, 2, 3), Vector3(0, 1, 0)));
  const float w4[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 0};
  SkinMesh_4B(src, out, w4, 2, b0, b1, b2, b3);
  near(Read(out[0]), expect(w4, bones, 4, Vector3(1, 2, 3), Vector3(0, 1, 0)));
  // All four weights 0: the origin and a zero normal.
  near(Read(out[1]), Skinned{Vector3(0, 0, 0), Vector3(0, 0, 0)});
  EXPECT_EQ(out[1].pad, 0);
  // Normals saturate at the signed byte's ends.
  const Transform big = Xfm(0, Vector3(0, 0, 0), 3), flip = Xfm(kWiiMeshPi, Vector3(0, 0, 0), 3);
  SkinMesh_2B(src, out, w2, 1, big, big);
  SkinMesh_2B(src + 1, out + 1, w2, 1, flip, flip);
  EXPECT_EQ(int(out[0].nrm[1]), 127);
  EXPECT_EQ(int(out[1].nrm[1]), -128);
}

TEST_F(WiiMeshTest, ChunkedSkinningMatchesTheMeshsOwnSkinningAcrossChunks) {
  // 119 vertices: chunks of 118 and 1; 3 bones for an odd weight stride.
  for (int bones : {2, 3, 4}) {
    SCOPED_TRACE(bones);
    auto* m = Own(new WiiMesh);
    m->SetMutable(RndMesh::kSyncVerts);
    MakeRandomMesh(m, 119, 60, bones);
    std::vector<RndTransformable*> t;
    m->Bones().resize(size_t(bones));
    for (int j = 0; j < bones; j++) {
      t.push_back(Own(new RndTransformable));
      m->SetBone(j, t.back(), true);
    }
    for (int i = 0; i < 119; i++) {
      RndMesh::Vert& v = m->Verts()[i];
      float w[4] = {0.1f + 0.003f * float(i), 0.2f, 0.3f, 0.4f};
      float sum = 0;
      for (int j = 0; j < bones; j++) sum += w[j];
      for (int j = 0; j < 4; j++) v.SetWeight(j, j < bones ? w[j] / sum : 0);
      v.norm.Set(0.6f, 0, 0.8f);
    }
    m->Sync(RndMesh::kSyncAll);
    ASSERT_NE(m->Weights(), nullptr);
    for (int j = 0; j < bones; j++) t[size_t(j)]->SetLocalXfm(Xfm(0.4f * float(j + 1), Vector3(float(j), 1, 0)));
    std::vector<Transform> pose(static_cast<size_t>(bones));
    for (int j = 0; j < bones; j++) Multiply(m->Bones()[size_t(j)].offset, t[size_t(j)]->WorldXfm(), pose[size_t(j)]);
    std::vector<VPosNrm> out(119);
    SkinChunked(m->PosNrm(), m->Weights(), 119, bones, pose.data(), out.data());
    for (int i : {0, 117, 118}) {
      // The normal goes through the blended matrix itself, not its inverse transpose.
      const RndMesh::Vert& v = m->Verts()[i];
      Vector3 p = m->SkinVertex(v, nullptr), n(0, 0, 0);
      for (int j = 0; j < bones; j++) {
        Vector3 r;
        Multiply(m->PosNrm()[i].Normal(), pose[size_t(j)].m, r);
        n += r * v.Weight(j);
      }
      Skinned s = Read(out[size_t(i)]);
      EXPECT_NEAR(s.pos.x, p.x, 1e-3f);
      EXPECT_NEAR(s.pos.y, p.y, 1e-3f);
      EXPECT_NEAR(s.pos.z, p.z, 1e-3f);
      EXPECT_NEAR(s.nrm.x, n.x, 1.01f / 64);
      EXPECT_NEAR(s.nrm.y, n.y, 1.01f / 64);
      EXPECT_NEAR(s.nrm.z, n.z, 1.01f / 64);
    }
  }
}

TEST_F(WiiMeshTest, MoreThanFourBonesDrawUnskinnedAndTwoToFourSkinIntoTheFramesMemory) {
  auto* cam = Own(new WiiCam);
  cam->Select();
  struct Case {
    int bones;
    bool skins;
  };
  for (Case c : {Case{1, false}, Case{2, true}, Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.bones);
    NoticeCatcher notices;
    auto* m = Own(new WiiMesh);
    MakeGrid(m, 2, 2);
    m->Bones().resize(size_t(c.bones));
    for (int j = 0; j < c.bones; j++) m->SetBone(j, Own(new RndTransformable), true);
    m->Sync(RndMesh::kSyncAll);
    EXPECT_EQ(notices.Saw("5 bones are more than skinning takes (4); drawn unskinned"), c.bones == 5);
    EXPECT_EQ(m->Weights() != nullptr, c.skins);
    int used = GPUMem->CurBytes();
    VPosNrm* skinned = reinterpret_cast<VPosNrm*>(1);
    m->SetTransforms(skinned);
    EXPECT_EQ(skinned != nullptr, c.skins);
    EXPECT_EQ(GPUMem->CurBytes() - used, c.skins ? 9 * 16 + 16 : 0);  // 144 bytes rounded to 32
  }
}

// Skinned vertices have only the graphics processor for a reader: while nobody reads the frames
// the memory is taken and left as it is, and once somebody does the mesh skins into it again.
TEST_F(WiiMeshTest, SkinningWaitsForAFrameSomebodyReads) {
  Own(new WiiCam)->Select();
  auto* m = Own(new WiiMesh);
  MakeGrid(m, 2, 2);
  m->Bones().resize(2);
  auto* bone = Own(new RndTransformable);
  bone->SetLocalXfm(Xfm(0.5f, Vector3(3, 1, 0)));
  m->SetBone(0, bone, true);
  m->SetBone(1, Own(new RndTransformable), true);
  m->Sync(RndMesh::kSyncAll);
  std::vector<Transform> pose(2);
  for (size_t j = 0; j < 2; j++) Multiply(m->Bones()[j].offset, m->Bones()[j].bone->WorldXfm(), pose[j]);
  std::vector<VPosNrm> want(9);
  SkinChunked(m->PosNrm(), m->Weights(), 9, 2, pose.data(), want.data());
  auto skin = [&] {
    auto* next = const_cast<uint8_t*>(GPUMem->Base()) + GPUMem->CurBytes();
    std::memset(next, 0xA5, 9 * sizeof(VPosNrm));
    VPosNrm* skinned = nullptr;
    EXPECT_TRUE(m->SetTransforms(skinned));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(skinned), next);
    return std::vector<uint8_t>(next, next + 9 * sizeof(VPosNrm));
  };
  ASSERT_TRUE(GXHostCommandsDiscarded());
  EXPECT_EQ(skin(), std::vector<uint8_t>(9 * sizeof(VPosNrm), 0xA5));
  GXHostKeepCommands(true);
  const auto* bytes = reinterpret_cast<const uint8_t*>(want.data());
  EXPECT_EQ(skin(), std::vector<uint8_t>(bytes, bytes + 9 * sizeof(VPosNrm)));
  GXHostKeepCommands(false);
  RndCam::sCurrent = nullptr;
}

TEST_F(WiiMeshTest, FurDrawsItsShellsFromTheirOwnMatrixSlotsWithRisingAlphaThresholds) {
  GXHostKeepCommands(true);
  auto* cam = Own(new WiiCam);
  cam->Select();
  auto* fur = Own(new RndFur);
  fur->SetProperty(Symbol("layers"), DataNode(25));
  fur->SetProperty(Symbol("thickness"), DataNode(50.0f));
  auto* mat = Own(new WiiMat);
  mat->SetProperty(Symbol("fur"), DataNode(static_cast<Cvn::Object*>(fur)));
  mat->SetProperty(Symbol("blend"), DataNode(1));
  auto* m = Own(new WiiMesh);
  MakeGrid(m, 2, 2);
  m->SetMat(mat);
  Transform at;
  at.Reset();
  at.v.Set(0, 10, 0);
  m->SetLocalXfm(at);
  m->Sync(RndMesh::kSyncAll);
  m->DrawShowing();
  std::vector<std::pair<int, int>> calls;  // current matrix, alpha reference
  std::vector<float> scale;
  ForEachCall([&](const gx::State& s, const gx::Record& r) {
    if (r.op != gx::kOpCallList) return;
    calls.emplace_back(int(s.curPosMtx), s.alphaComp0 == GX_GREATER ? int(s.alphaRef0) : -1);
    scale.push_back(s.xf[s.curPosMtx][0]);
  });
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[0].first, 0);
  for (int i = 1; i < 10; i++) {
    EXPECT_EQ(calls[size_t(i)], std::make_pair(3 * i, 130 + 6 * i));
    // Each shell 1 + 0.5 / 10 times the one before.
    EXPECT_NEAR(scale[size_t(i)], std::pow(1.05f, float(i)), 1e-4f);
  }
  // The material gets its own blend back.
  EXPECT_EQ(mat->GetBlend(), 1);
  EXPECT_FALSE(mat->AlphaCut());
  EXPECT_EQ(WiiMat::sCurrent, nullptr);
  RndCam::sCurrent = nullptr;
  GXHostKeepCommands(false);
}

TEST_F(WiiMeshTest, BillboardMultiMeshesDrawTenInstancesABatchAndFaceTheCamera) {
  GXHostKeepCommands(true);
  auto* cam = Own(new WiiCam);
  Transform camAt = Xfm(0.3f, Vector3(2, -20, 1));
  cam->SetWorldXfm(camAt);
  cam->Select();
  auto* mesh = Own(new WiiMesh);
  MakeGrid(mesh, 1, 1);
  mesh->Sync(RndMesh::kSyncAll);
  mesh->SetTransConstraint(RndTransformable::kFastBillboardXYZ, nullptr, false);
  auto* mm = Own(new WiiMultiMesh);
  mm->SetMesh(mesh);
  for (int i = 0; i < 23; i++) mm->mInstances.push_back(RndMultiMesh::Instance(Xfm(0.1f * float(i), Vector3(float(i), 0, 0), 2)));
  mm->DrawShowing();
  std::vector<int> slots;
  std::vector<gx::State> at;
  ForEachCall([&](const gx::State& s, const gx::Record& r) {
    if (r.op != gx::kOpCallList) return;
    slots.push_back(int(s.curPosMtx));
    at.push_back(s);
  });
  std::vector<int> want;
  for (int batch = 0; batch < 2; batch++) {
    for (int k = 0; k < 10; k++) want.push_back(3 * k);
  }
  want.insert(want.end(), {0, 0, 0});
  EXPECT_EQ(slots, want);
  // Whatever the instances' rotations and scales, each draws in the camera's orientation, at its
  // own position.
  Transform view;
  WiiViewXfm(cam, view);
  for (size_t i = 0; i < at.size(); i++) {
    const float(*xf)[4] = &at[i].xf[at[i].curPosMtx];
    Vector3 p;
    Multiply(Vector3(float(i), 0, 0), view, p);
    const float rot[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};  // camera (x, y, z) to (x, z, -y)
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) EXPECT_NEAR(xf[r][c], rot[r][c], 1e-5f) << i;
    }
    EXPECT_NEAR(xf[0][3], p.x, 1e-4f);
    EXPECT_NEAR(xf[1][3], p.y, 1e-4f);
    EXPECT_NEAR(xf[2][3], p.z, 1e-4f);
    // The normal matrix is the model-view itself.
    for (int r = 0; r < 3; r++) EXPECT_NEAR(at[i].nrm[at[i].curPosMtx][r], xf[r][0], 1e-5f);
  }
  RndCam::sCurrent = nullptr;
  GXHostKeepCommands(false);
}

TEST_F(WiiMeshTest, BillboardXYZScalesOnlyTheDiagonalForItsOwnInstanceAndOthersDrawAtTheirTransforms) {
  GXHostKeepCommands(true);
  auto* cam = Own(new WiiCam);
  cam->Select();
  auto* env = Own(new RndEnviron);
  env->SetProperty(Symbol("fade_out"), DataNode(1));
  env->SetProperty(Symbol("fade_start"), DataNode(10.0f));
  env->SetProperty(Symbol("fade_end"), DataNode(20.0f));
  RndEnviron::sCurrent = env;
  auto* mesh = Own(new WiiMesh);
  MakeGrid(mesh, 1, 1);
  mesh->Sync(RndMesh::kSyncAll);
  auto* mm = Own(new WiiMultiMesh);
  mm->SetMesh(mesh);
  Transform wide = Xfm(0, Vector3(0, 5, 0)), plain = Xfm(0, Vector3(1, 5, 0));
  wide.m.x.x = 2;
  wide.m.x.y = 0.5f;  // off the diagonal: not used
  mm->mInstances.push_back(RndMultiMesh::Instance(wide));
  mm->mInstances.push_back(RndMultiMesh::Instance(plain));
  mesh->SetTransConstraint(RndTransformable::kBillboardXYZ, nullptr, false);
  // The first column's x and z entries of the position matrix and of texture matrix 1.
  std::vector<std::array<float, 4>> rows;
  mm->DrawShowing();
  mesh->SetTransConstraint(RndTransformable::kNone, nullptr, false);
  mm->DrawShowing();
  ForEachCall([&](const gx::State& s, const gx::Record& r) {
    if (r.op != gx::kOpCallList) return;
    rows.push_back({s.xf[s.curPosMtx][0], s.xf[s.curPosMtx + 2][0], s.xf[GX_TEXMTX1][0], s.xf[GX_TEXMTX1 + 2][0]});
  });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_FLOAT_EQ(rows[0][0], 2);
  EXPECT_FLOAT_EQ(rows[0][1], 0);
  EXPECT_FLOAT_EQ(rows[1][0], 1);
  // Without a billboard the instance's whole transform, also as the fade's texture matrix.
  EXPECT_FLOAT_EQ(rows[2][0], 2);
  EXPECT_FLOAT_EQ(rows[2][1], -0.5f);
  EXPECT_FLOAT_EQ(rows[2][2], 2);
  EXPECT_FLOAT_EQ(rows[2][3], -0.5f);
  EXPECT_FLOAT_EQ(rows[3][0], 1);
  EXPECT_FLOAT_EQ(rows[3][2], 1);
  RndEnviron::sCurrent = nullptr;
  RndCam::sCurrent = nullptr;
  GXHostKeepCommands(false);
}

// Where nobody sees, a static mesh's strips are made when they are first wanted, not at its
// sync: the same strips, the faces let go at the sync all the same, and a full copy made before
// then takes them too.
TEST_F(WiiMeshTest, WhereNobodySeesStripsAreMadeWhenFirstWantedAndAreTheSame) {
  std::vector<uint8_t> lists[2];
  for (bool unseen : {false, true}) {
    SCOPED_TRACE(unseen ? "unseen" : "watched");
    ScopedUnseen seeing(unseen);
    auto* m = Own(new WiiMesh);
    MakeGrid(m, 4, 4);
    m->Sync(RndMesh::kSyncAll);
    EXPECT_TRUE(m->Faces().empty());
    EXPECT_EQ(m->NumFaces(), 32);
    auto* copy = Own(new WiiMesh);
    copy->Copy(m, Cvn::Object::kCopyFull);
    const DisplayList& dl = m->GetDisplayList();
    ASSERT_FALSE(dl.Empty());
    lists[unseen].assign(dl.Data(), dl.Data() + dl.Size());
    const DisplayList& copied = copy->GetDisplayList();
    EXPECT_EQ(std::vector<uint8_t>(copied.Data(), copied.Data() + copied.Size()), lists[unseen]);
  }
  EXPECT_EQ(lists[0], lists[1]);
}

TEST_F(WiiMeshTest, CopiesTakeTheListAndSharersDrawTheOwnersWithTheirOwnTransformAndBones) {
  GXHostKeepCommands(true);
  auto* cam = Own(new WiiCam);
  cam->Select();
  auto* owner = Own(new WiiMesh);
  MakeGrid(owner, 3, 3);
  owner->Sync(RndMesh::kSyncAll);
  ASSERT_FALSE(owner->GetDisplayList().Empty());

  // A full copy of static faces takes a copy of the compiled list (the copy has no faces to
  // compile).
  auto* copy = Own(new WiiMesh);
  copy->Copy(owner, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy->NumFaces(), owner->NumFaces());
  ASSERT_EQ(copy->GetDisplayList().Size(), owner->GetDisplayList().Size());
  EXPECT_NE(copy->GetDisplayList().Data(), owner->GetDisplayList().Data());
  EXPECT_EQ(std::memcmp(copy->GetDisplayList().Data(), owner->GetDisplayList().Data(), copy->GetDisplayList().Size()), 0);

  // A mesh drawing the owner's geometry keeps none of its own and is not environment-mapped by
  // its own syncs.
  auto* sharer = Own(new WiiMesh);
  sharer->SetGeomOwner(owner);
  sharer->OwnVerts().resize(3, true);
  sharer->SetMat(Mat({{"tex_gen", DataNode(int(RndMat::kTexGenEnviron))}}));
  sharer->Sync(RndMesh::kSyncAll);
  EXPECT_TRUE(sharer->OwnVerts().empty());
  EXPECT_FALSE(sharer->EnvMapped());
  EXPECT_TRUE(sharer->GetDisplayList().Empty());
  Transform at = Xfm(0, Vector3(3, 7, 1));
  sharer->SetLocalXfm(at);
  sharer->DrawShowing();

  // A two-bone sharer of a one-bone owner has no weights of its count to read: it draws
  // unskinned rather than past the owner's array.
  auto* boned = Own(new WiiMesh);
  MakeGrid(boned, 1, 1);
  boned->SetMutable(RndMesh::kSyncVerts);
  auto* bone = Own(new RndTransformable);
  boned->Bones().resize(1);
  boned->SetBone(0, bone, true);
  boned->Sync(RndMesh::kSyncAll);
  auto* twoBones = Own(new WiiMesh);
  twoBones->SetGeomOwner(boned);
  twoBones->Bones().resize(2);
  twoBones->SetBone(0, bone, true);
  twoBones->SetBone(1, bone, true);
  twoBones->Sync(RndMesh::kSyncAll);
  VPosNrm* skinned = nullptr;
  twoBones->SetTransforms(skinned);
  EXPECT_EQ(skinned, nullptr);

  std::vector<std::pair<const void*, float>> calls;  // the list, the x translation drawn with
  ForEachCall([&](const gx::State& s, const gx::Record& r) {
    if (r.op == gx::kOpCallList) calls.emplace_back(gx::ReadPayload<const void*>(r.payload), s.xf[s.curPosMtx][3]);
  });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, owner->GetDisplayList().Data());
  EXPECT_FLOAT_EQ(calls[0].second, 3);
  RndCam::sCurrent = nullptr;
  GXHostKeepCommands(false);
}

}  // namespace

