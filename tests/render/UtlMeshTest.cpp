// The mesh utilities: bounds of meshes and animation paths, normals, baking, random points, a
// mesh from a BSP volume and vertex reordering.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "math/BSP.h"
#include "render/Mesh.h"
#include "render/TransAnim.h"
#include "render/UtlMesh.h"
#include "support/Messages.h"

namespace {
using UtlMeshFace = RndMesh::Face;

// Normals as the rule reads: every vertex against every face, welded positions by the first
// earlier vertex within 0.001 on each axis.
std::vector<Vector3> WalkNormals(RndMesh& m) {
  const RndMesh::VertVector& v = m.Verts();
  const int n = v.size();
  std::vector<int> same(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    same[size_t(i)] = i;
    for (int j = 0; j < i; j++) {
      Vector3 d = v[j].pos - v[i].pos;
      if (std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f) {
        same[size_t(i)] = j;
        break;
      }
    }
  }
  const Cvn::Matrix3& w = m.WorldXfm().m;
  bool flip = Dot(Cross(w.x, w.y), w.z) < 0;
  std::vector<Vector3> out;
  for (int i = 0; i < n; i++) {
    Vector3 sum;
    for (const UtlMeshFace& f : m.Faces()) {
      int k = 0;
      while (k < 3 && same[f.idx[k]] != same[size_t(i)]) k++;
      if (k == 3) continue;
      Vector3 e1 = v[f.idx[(k + 1) % 3]].pos - v[f.idx[k]].pos, e2 = v[f.idx[(k + 2) % 3]].pos - v[f.idx[k]].pos;
      if (e1 == Vector3() || e2 == Vector3() || e1 == e2) continue;
      Vector3 c, a, b;
      Normalize(Cross(e1, e2), c);
      Normalize(e1, a);
      Normalize(e2, b);
      sum += c * std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f));
    }
    Normalize(sum, sum);
    out.push_back(flip ? -sum : sum);
  }
  return out;
}
}  // namespace

TEST_F(SceneTest, BoundsOfAMeshAndOfAnAnimationsPath) {
  RndMesh* m = Make<RndMesh>("m");
  Box box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
  CalcBox(m, box);
  EXPECT_EQ(box, Box(Vector3(-1, -1, -1), Vector3(1, 1, 1))) << "no vertices, no change";
  MakeGrid(m, 2, 1);
  m->SetLocalXfm(Turned(10, 0, 0));
  CalcBox(m, box);
  EXPECT_EQ(box, Box(Vector3(9, 0, 0), Vector3(10, 2, 0)));

  RndTransformable* parent = Make<RndTransformable>("parent");
  parent->SetLocalXfm(At(0, 0, 5));
  RndTransformable* t = Make<RndTransformable>("t");
  t->SetTransParent(parent, false);
  RndTransAnim* anim = Make<RndTransAnim>("anim");
  anim->SetTrans(t);
  Sphere s;
  CalcSphere(anim, s);
  EXPECT_EQ(s, Sphere());
  anim->TransKeys().push_back({Vector3(1, 1, 1), 0});
  CalcSphere(anim, s);
  EXPECT_EQ(s, Sphere(Vector3(1, 1, 6), 0)) << "one key: its point in the parent's world";
  anim->TransKeys().push_back({Vector3(3, 5, 1), 10});
  CalcSphere(anim, s);
  EXPECT_EQ(s, Sphere(Vector3(2, 3, 6), 2)) << "the largest half-extent, not the half-diagonal";

  // The motion of the transform and of its parents widens a world sphere.
  t->SetLocalXfm(At(1, 1, 1));
  Sphere world(t->WorldXfm().v, 1);
  AddMotionSphere(t, world);
  EXPECT_EQ(world, Sphere(Vector3(2, 3, 6), 3));
  RndTransAnim* still = Make<RndTransAnim>("still");
  still->SetTrans(parent);
  still->TransKeys().push_back({Vector3(0, 0, 5), 0});
  Sphere unmoved(Vector3(4, 4, 4), 2);
  AddMotionSphere(parent, unmoved);
  EXPECT_EQ(unmoved, Sphere(Vector3(4, 4, 4), 2)) << "a path of one point changes nothing";
  Sphere none;
  AddMotionSphere(t, none);
  EXPECT_EQ(none, Sphere(Vector3(2, 3, 6), 2)) << "a sphere of radius 0 becomes the path's";
  // The keys of a keys owner are the ones read.
  RndTransAnim* sharing = Make<RndTransAnim>("sharing");
  sharing->SetKeysOwner(anim);
  EXPECT_EQ(&sharing->TransKeys(), &anim->TransKeys());
  delete anim;
  EXPECT_EQ(sharing->KeysOwner(), sharing);
}

TEST_F(SceneTest, SmoothNormalsWeldNearbyPositions) {
  RndMesh* quad = Make<RndMesh>("quad");
  MakeGrid(quad, 1, 1);
  for (RndMesh::Vert& v : quad->Verts()) v.norm.Set(1, 0, 0);
  MakeNormals(quad);
  for (const RndMesh::Vert& v : quad->Verts()) ExpectVec(v.norm, 0, 0, 1);
  Transform mirror = At(0, 0, 0);
  mirror.m.x.x = -1;
  quad->SetLocalXfm(mirror);
  MakeNormals(quad);
  for (const RndMesh::Vert& v : quad->Verts()) ExpectVec(v.norm, 0, 0, -1);

  // Two faces at right angles meeting along an edge whose vertices are duplicated: welded, the
  // duplicates share the blended normal; 0.0011 apart on one axis, they do not.
  for (float gap : {0.0009f, 0.0011f}) {
    RndMesh* m = Make<RndMesh>("m");
    m->Verts().resize(6, true);
    m->Verts()[0].pos.Set(0, 0, 0);
    m->Verts()[1].pos.Set(1, 0, 0);
    m->Verts()[2].pos.Set(0, 1, 0);
    m->Verts()[3].pos.Set(gap, gap, gap);
    m->Verts()[4].pos.Set(0, 1, 0);
    m->Verts()[5].pos.Set(0, 0, 1);
    m->Faces() = {UtlMeshFace{{0, 1, 2}}, UtlMeshFace{{3, 4, 5}}};
    MakeNormals(m);
    const Vector3 n0 = m->Verts()[0].norm, n3 = m->Verts()[3].norm;
    if (gap < 0.001f) {
      EXPECT_EQ(n0, n3) << "welded";
      EXPECT_NEAR(Length(n0), 1, 1e-5);
    } else {
      EXPECT_NE(n0, n3);
    }
    EXPECT_EQ(m->Verts()[2].norm, m->Verts()[4].norm) << "the same position";
    delete m;
  }

  // Any mesh: the same normals as every vertex against every face.
  RndMesh* r = Make<RndMesh>("r");
  MakeRandomMesh(r, 500, 900, 9, 0.05f);
  std::vector<Vector3> walked = WalkNormals(*r);
  MakeNormals(r);
  for (int i = 0; i < r->Verts().size(); i++) ASSERT_EQ(r->Verts()[i].norm, walked[size_t(i)]) << i;

  // A mesh that shares another's geometry is left alone.
  RndMesh* shared = Make<RndMesh>("shared");
  shared->SetGeomOwner(quad);
  quad->Verts()[0].norm.Set(1, 0, 0);
  MakeNormals(shared);
  EXPECT_EQ(quad->Verts()[0].norm, Vector3(1, 0, 0));
}

TEST_F(SceneTest, BakingATransformIntoTheVertices) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 1, 1);
  m->SetSphere(Sphere(Vector3(0.5f, 0.5f, 0), 1));
  m->SetVolume(RndMesh::kVolumeBox);
  Transform scaled = At(0, 0, 3);
  scaled.m.x *= 2, scaled.m.y *= 2, scaled.m.z *= 2;
  m->SetLocalXfm(scaled);
  BurnXfm(m);
  ExpectVec(m->Verts()[3].pos, 2, 2, 3);
  ExpectVec(m->Verts()[3].norm, 0, 0, 1);
  EXPECT_EQ(m->LocalXfm(), At(0, 0, 0));
  EXPECT_EQ(m->GetSphere(), Sphere(Vector3(1, 1, 3), 1)) << "the radius as it was";
  // The tree moved with the vertices: its first plane now passes through x = 2.
  ASSERT_NE(m->GetBSPTree(), nullptr);
  EXPECT_NEAR(m->GetBSPTree()->plane.Dot(Vector3(2, 0, 0)), 0, 1e-5);
}

TEST_F(SceneTest, RandomPointsLieOnTheFaces) {
  RndMesh* m = Make<RndMesh>("m");
  Vector3 pos(1, 1, 1), norm(1, 1, 1);
  RandomPointOnMesh(m, pos, norm);
  EXPECT_EQ(pos, Vector3()) << "no faces, nothing to pick";
  MakeGrid(m, 4, 4);
  LookRand().Seed(7);
  for (int i = 0; i < 50; i++) {
    RandomPointOnMesh(m, pos, norm);
    EXPECT_GE(pos.x, 0);
    EXPECT_LE(pos.x, 4);
    EXPECT_GE(pos.y, 0);
    EXPECT_LE(pos.y, 4);
    EXPECT_EQ(pos.z, 0);
    ExpectVec(norm, 0, 0, 1);
  }
  for (UtlMeshFace& f : m->Faces()) f.Set(0, 1, 999);
  RandomPointOnMesh(m, pos, norm);
  EXPECT_EQ(pos, Vector3());
  EXPECT_EQ(norm, Vector3());
}

TEST_F(SceneTest, AMeshFromItsBSPVolume) {
  // A chain of six axis planes bounding a cube: six quads.
  RndMesh* cube = Make<RndMesh>("cube");
  MakeGrid(cube, 1, 1);
  cube->Verts()[3].pos.z = 1;
  cube->SetVolume(RndMesh::kVolumeBox);
  Send(cube, {S("build_from_bsp")});
  ASSERT_EQ(cube->Verts().size(), 24);
  ASSERT_EQ(cube->Faces().size(), 12u);
  EXPECT_EQ(cube->Patches(), std::vector<uint8_t>{12}) << "the new faces are patched";
  std::vector<Vector3> normals;
  for (int q = 0; q < 6; q++) {
    // Each quad lies in its plane, its faces wound to face out of the solid.
    for (int k = 0; k < 2; k++) {
      const UtlMeshFace& f = cube->Faces()[size_t(2 * q + k)];
      const RndMesh::VertVector& v = cube->Verts();
      Vector3 n;
      Normalize(Cross(v[f.idx[1]].pos - v[f.idx[0]].pos, v[f.idx[2]].pos - v[f.idx[0]].pos), n);
      int axis = std::fabs(n.x) > 0.99f ? 0 : std::fabs(n.y) > 0.99f ? 1 : 2;
      ASSERT_NEAR(std::fabs(n[axis]), 1, 1e-5) << q;
      for (uint16_t i : f.idx) EXPECT_NEAR(v[i].pos[axis], n[axis] > 0 ? 1 : 0, 1e-3) << q;
      if (k == 0) normals.push_back(n);
    }
  }
  EXPECT_EQ(normals.size(), 6u);
  // The smooth normals blend the three faces at each corner.
  for (const RndMesh::Vert& v : cube->Verts()) {
    Vector3 out = v.pos * 2 - Vector3(1, 1, 1);
    Normalize(out, out);
    ExpectVec(v.norm, out.x, out.y, out.z, 1e-3f);
  }
}

TEST(UtlMeshTest, ASingleNodeGivesItsWholeSquare) {
  RndMesh m;
  m.Verts().resize(3, true);
  m.Faces().resize(1);
  m.SetVolume(RndMesh::kVolumeBox);
  // Cut the chain to its first node: the plane x = max.
  BSPNode* root = m.GetBSPTree();
  ASSERT_NE(root, nullptr);
  delete root->back;
  root->back = nullptr;
  BuildFromBSP(&m);
  ASSERT_EQ(m.Verts().size(), 4);
  ASSERT_EQ(m.Faces().size(), 2u);
  Box box;
  for (int i = 0; i < 4; i++) box.GrowToContain(m.Verts()[i].pos, i == 0);
  EXPECT_EQ(box.max.y - box.min.y, 20000);
  EXPECT_EQ(box.max.z - box.min.z, 20000);
  EXPECT_EQ(box.min.x, box.max.x);
  EXPECT_EQ(m.Faces()[1], (UtlMeshFace{{0, 2, 3}}));
}

TEST_F(SceneTest, VerticesReorderedToFollowAReference) {
  RndMesh* ref = Make<RndMesh>("ref");
  MakeGrid(ref, 3, 2);
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 3, 2);
  // The same vertices backwards, the faces naming them there.
  const int n = m->Verts().size();
  for (int i = 0; i < n / 2; i++) SwapVertex(uint16_t(i), uint16_t(n - 1 - i), m->Verts());
  for (UtlMeshFace& f : m->Faces()) {
    for (uint16_t& i : f.idx) i = uint16_t(n - 1 - i);
  }
  FixVertOrder(ref, m);
  for (int i = 0; i < n; i++) EXPECT_EQ(m->Verts()[i].pos, ref->Verts()[i].pos) << i;
  EXPECT_EQ(m->Faces(), ref->Faces());
  // With a reference identical to it nothing moves, and a larger reference writes nothing past.
  FixVertOrder(ref, m);
  EXPECT_EQ(m->Faces(), ref->Faces());
  MakeGrid(ref, 5, 5);
  FixVertOrder(ref, m);
  EXPECT_EQ(m->Verts().size(), n);

  RndMesh::VertVector twins;
  twins.resize(3, true);
  twins[1].uv.Set(0.5f, 0.5f);
  twins[2].uv.Set(0.5f, 0.500009f);
  EXPECT_EQ(FindVertFromUV(twins, Vector2(0.5f, 0.5f)), 1) << "the lower of two matches";
  EXPECT_EQ(FindVertFromUV(twins, Vector2(0.5f, 0.50002f)), -1);
  std::vector<UtlMeshFace> faces = {UtlMeshFace{{0, 1, 2}}};
  SwapVertex(0, 2, faces);
  EXPECT_EQ(faces[0], (UtlMeshFace{{2, 1, 0}}));
}

TEST_F(RndTest, TheRendererReordersByMessage) {
  ObjectDir dir;
  dir.SetName("scene", &dir);
  RndMesh* ref = new RndMesh;
  ref->SetName("ref", &dir);
  MakeGrid(ref, 1, 1);
  RndMesh* m = new RndMesh;
  m->SetName("m", &dir);
  MakeGrid(m, 1, 1);
  std::swap(m->Verts()[0], m->Verts()[3]);
  Send(&mRnd, {S("fix_vert_order"), DataNode(static_cast<Cvn::Object*>(ref)), DataNode(static_cast<Cvn::Object*>(m))});
  EXPECT_EQ(m->Verts()[0].pos, ref->Verts()[0].pos);
}
