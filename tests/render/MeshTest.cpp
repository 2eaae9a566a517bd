// Meshes: the vertex array, skinning, copying, collision volumes and tests, bounds, and the
// script interface.
#include <gtest/gtest.h>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "math/BSP.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "script/DataContext.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/StringStream.h"
#include "util/TextStream.h"

namespace {
using MeshFace = RndMesh::Face;

// The twelve triangles of the cube [0, 1]³, facing out.
void MakeCube(RndMesh* m) {
  // Resizing keeps the vertices already there, so the array is emptied first; otherwise a mesh
  // used before would carry its old normals, weights and uvs into the cube.
  m->Verts().resize(0, true);
  m->Verts().resize(8, true);
  // The bits of the index are the coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Vertex 5 is 101
  // in binary and so lies at (1, 0, 1).
  for (int i = 0; i < 8; i++) m->Verts()[i].pos.Set(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
  // The sides come in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1, each wound so that its
  // normal points out: for 0, 2, 3 the cross product of the edges is (0, 0, -1). Tests rely on
  // both the winding and the order; VolumesBuildTheirTrees removes faces 2 and 3 to open the z = 1
  // side.
  const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  m->Faces().clear();
  for (const auto& q : quads) {
    // Each side is cut along the diagonal from its first corner to its third, so side k gives
    // faces 2k and 2k + 1.
    m->Faces().push_back(MeshFace{{q[0], q[1], q[2]}});
    m->Faces().push_back(MeshFace{{q[0], q[2], q[3]}});
  }
}

class MeshTest : public SceneTest {
 protected:
  // Declares the type that AConfigurableMeshSetsItsFourCorners gives its mesh. The config is a
  // member, so it stays in force for the whole body of each test.
  MeshTest() : mConfig("(objects (Mesh (types (configurable_mesh))))") {}
  ScopedConfig mConfig;
};
}  // namespace

TEST(MeshVertsTest, ResizingKeepsTheFirstVerticesAndDefaultsTheRest) {
  RndMesh::VertVector v;
  v.resize(2, true);
  v[0].pos.Set(1, 2, 3);
  v[1].uv.Set(4, 5);
  // Kept to show that a resize to the present count leaves the storage where it is, so that
  // pointers into it stay good.
  RndMesh::Vert* block = v.begin();
  v.resize(2, true);
  EXPECT_EQ(v.begin(), block) << "the same count changes nothing";
  v.resize(5, false);
  ASSERT_EQ(v.size(), 5);
  EXPECT_EQ(v[0].pos, Vector3(1, 2, 3));
  EXPECT_EQ(v[1].uv, Vector2(4, 5));
  // Growing from 2 to 5 adds vertices 2 to 4, so the last one has never been written and shows the
  // defaults.
  const RndMesh::Vert& fresh = v[4];
  EXPECT_EQ(fresh.norm, Vector3(0, 1, 0));
  EXPECT_EQ(fresh.color, Cvn::Color(1, 1, 1, 1));
  EXPECT_EQ((std::vector<int16_t>(fresh.boneIndices, fresh.boneIndices + 4)), (std::vector<int16_t>{0, 1, 2, 3}));
  // The block must start on a 16-byte boundary; with vertices of 64 bytes every later vertex then
  // does too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.begin()) % 16, 0u);
  static_assert(sizeof(RndMesh::Vert) == 64 && sizeof(RndMesh::Face) == 6);
  RndMesh::VertVector copy;
  copy = v;
  EXPECT_EQ(copy.size(), 5);
  EXPECT_EQ(copy[0].pos, Vector3(1, 2, 3));
  NoticeCatcher notices;
  v.resize(-1, true);
  EXPECT_EQ(v.size(), 5) << "a negative count is refused";
  v.resize(0, true);
  EXPECT_TRUE(v.empty());
}

// ---- Skinning ---------------------------------------------------------------------------------

TEST_F(MeshTest, SkinnedVerticesBlendTheirBones) {
  RndMesh* m = Make<RndMesh>("m");
  RndTransformable* a = Make<RndTransformable>("a");
  RndTransformable* b = Make<RndTransformable>("b");
  a->SetLocalXfm(At(2, 0, 0));
  b->SetLocalXfm(At(0, 2, 0));
  RndMesh::Vert v;
  // The colour holds the bone weights: red goes with the first of the four bone indices, green
  // with the second. Here each of the two bones gets half.
  v.color.Set(0.5f, 0.5f, 0, 0);
  // Without bones: the world transform, the normal through its inverse transposed.
  m->SetLocalXfm(Turned(0, 0, 5));
  // The quarter turn takes (1, 0, 0) to (0, 1, 0) and the move adds 5 in z. The normal gets the
  // turn but not the move.
  v.pos.Set(1, 0, 0);
  v.norm.Set(1, 0, 0);
  Vector3 n;
  ExpectVec(m->SkinVertex(v, &n), 0, 1, 5);
  ExpectVec(n, 0, 1, 0);

  m->Bones().resize(2);
  // With false the offset is not worked out from the current pose, so the bone's own transform
  // acts on the vertex directly.
  m->SetBone(0, a, false);
  m->SetBone(1, b, false);
  v.pos.Zero();
  // Half of (2, 0, 0) plus half of (0, 2, 0) is (1, 1, 0). The mesh's own move of 5 in z does not
  // appear: once there are bones, they alone place the vertex.
  ExpectVec(m->SkinVertex(v, nullptr), 1, 1, 0);
  // An index read back as negative (40,000 in the file), or a bone without its transform, is
  // passed over: the weights are not made up to 1.
  v.boneIndices[1] = int16_t(uint16_t(40000));
  ExpectVec(m->SkinVertex(v, nullptr), 1, 0, 0);
  // The index is put right again, so that the missing half below can only come from the deleted
  // bone.
  v.boneIndices[1] = 1;
  // Deleting the transform empties the bone's reference to it while the bone itself stays in the
  // list, leaving only a's half, (1, 0, 0).
  delete b;
  ExpectVec(m->SkinVertex(v, nullptr), 1, 0, 0);

  // Bound in the current pose, a bone carries the mesh along as it moves.
  RndMesh* bound = Make<RndMesh>("bound");
  bound->SetLocalXfm(Turned(3, 0, 0));
  bound->Bones().resize(1);
  // With true the offset is chosen so that offset and bone together give the mesh's present
  // transform: a quarter turn and a move of 3 - 2 = 1 in x. The vertex therefore stays at (3, 1,
  // 0) until the bone moves, and then follows it by 4 in z.
  bound->SetBone(0, a, true);
  RndMesh::Vert w;
  w.pos.Set(1, 0, 0);
  w.color.Set(1, 0, 0, 0);
  ExpectVec(bound->SkinVertex(w, nullptr), 3, 1, 0);
  a->SetLocalXfm(At(2, 0, 4));
  ExpectVec(bound->SkinVertex(w, nullptr), 3, 1, 4);
  bound->ScaleBones(2);
  // After the scaling the offset's matrix is still the plain quarter turn, with rows of unit
  // length.
  EXPECT_EQ(bound->Bones()[0].offset.m, Turned(0, 0, 0).m) << "only the positions scale";
}

TEST_F(MeshTest, ZeroWeightsPointAtTheFirstBoneOnlyWithTwoBonesOrMore) {
  RndMesh* m = Make<RndMesh>("m");
  m->Verts().resize(1, true);
  m->Verts()[0].color.Set(0.5f, 0, 0.5f, 0);
  // Seven differs from all the default indices 0 to 3, so a slot that copied the first one can be
  // told from a slot left alone.
  m->Verts()[0].boneIndices[0] = 7;
  m->Bones().resize(1);
  // With a single bone the call changes nothing, and the second slot keeps its default 1.
  m->SetZeroWeightBones();
  EXPECT_EQ(m->Verts()[0].boneIndices[1], 1);
  m->Bones().resize(2);
  m->SetZeroWeightBones();
  const int16_t* idx = m->Verts()[0].boneIndices;
  // Slots 1 and 3 have weight zero and take the first slot's index, 7. Slot 2 has weight 0.5 and
  // keeps its 2.
  EXPECT_EQ((std::vector<int16_t>(idx, idx + 4)), (std::vector<int16_t>{7, 7, 2, 7}));
}

TEST_F(MeshTest, BurningTheTransformKeepsTheChildrenInPlace) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 1, 1);
  Transform t = Turned(1, 0, 0);
  // The three rows are scaled alike, so the transform doubles sizes before it turns and moves
  // them.
  t.m.x *= 2;
  t.m.y *= 2;
  t.m.z *= 2;
  m->SetLocalXfm(t);
  RndTransformable* child = Make<RndTransformable>("child");
  child->SetTransParent(m, false);
  child->SetLocalXfm(At(1, 0, 0));
  // Held by value, because the burn changes the transforms it was computed from. It is (1, 2, 0):
  // the child's (1, 0, 0) doubled, turned to (0, 2, 0) and moved by 1 in x.
  const Vector3 before = child->WorldXfm().v;
  Send(m, {S("burn_xfm")});
  EXPECT_EQ(m->LocalXfm(), At(0, 0, 0));
  // (1, 1, 0) scaled by 2, turned, moved.
  ExpectVec(m->Verts()[3].pos, -1, 2, 0);
  // The normal stays at length 1 although the positions doubled.
  ExpectVec(m->Verts()[3].norm, 0, 0, 1);
  // The parent's transform is now the identity, so the child's local transform must have taken
  // over what the parent lost.
  ExpectVec(child->WorldXfm().v, before.x, before.y, before.z);
}

// ---- Copying ----------------------------------------------------------------------------------

TEST_F(MeshTest, CopiesShareOrDuplicateTheGeometryByType) {
  RndMat* mat = Make<RndMat>("mat");
  RndMesh* from = Make<RndMesh>("from");
  MakeCube(from);
  from->SetMat(mat);
  from->SetMutable(RndMesh::kSyncFaces);
  from->SetVolume(RndMesh::kVolumeBox);
  from->Bones().resize(1);

  RndMesh* full = Make<RndMesh>("full");
  full->Copy(from, Cvn::Object::kCopyFull);
  EXPECT_TRUE(full->OwnsGeometry());
  EXPECT_EQ(full->Faces(), from->Faces());
  EXPECT_NE(full->GetBSPTree(), nullptr) << "its own volume is built";
  EXPECT_EQ(full->Mat(), mat);
  EXPECT_EQ(full->NumBones(), 1);

  RndMesh* shared = Make<RndMesh>("shared");
  shared->Copy(from, Cvn::Object::kCopyShared);
  EXPECT_EQ(shared->GeomOwner(), from);
  // The shared copy holds no vertices itself and reads those of its owner, so it depends on that
  // owner's lifetime.
  EXPECT_TRUE(shared->OwnVerts().empty());

  // The restricted copy adds the mutable bits and shares what its source shares.
  RndMesh* content = Make<RndMesh>("content");
  content->SetMutable(RndMesh::kSyncVertPos);
  // The source here is itself a sharer. The copy takes the source's owner and not the source, so
  // no chain of owners forms.
  content->Copy(shared, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(content->GeomOwner(), from);
  EXPECT_EQ(content->Mutable(), RndMesh::kSyncVertPos | RndMesh::kSyncFaces);
  RndMesh* own = Make<RndMesh>("own");
  own->Copy(from, Cvn::Object::kCopyContentOnly);
  EXPECT_TRUE(own->OwnsGeometry());
  EXPECT_EQ(own->GetBSPTree(), nullptr) << "the restricted copy keeps its volume as it was";

  // An owner that goes, or is replaced by something that is no mesh, leaves the mesh its own.
  delete from;
  EXPECT_TRUE(shared->OwnsGeometry());
  RndMesh* other = Make<RndMesh>("other");
  shared->SetGeomOwner(other);
  shared->Replace(other, mat);
  EXPECT_TRUE(shared->OwnsGeometry());
  // The replacement above made the mesh its own owner, so the owner has to be set again before a
  // replacement by a real mesh can be tried.
  shared->SetGeomOwner(other);
  shared->Replace(other, full);
  EXPECT_EQ(shared->GeomOwner(), full);
}

// ---- Collision and bounds ---------------------------------------------------------------------

TEST_F(MeshTest, VolumesBuildTheirTrees) {
  RndMesh* m = Make<RndMesh>("m");
  MakeCube(m);
  // Asks the mesh through its script message whether a world point is inside. It reads the mesh at
  // the time of the call, so the same helper serves after each change of volume or transform.
  auto inside = [&](float x, float y, float z) {
    return Send(m, {S("point_collide"), DataNode(x), DataNode(y), DataNode(z)}).Int();
  };
  m->SetVolume(RndMesh::kVolumeBox);
  // NumNodes reports through these two arguments, which start at zero.
  int nodes = 0, depth = 0;
  NumNodes(m->GetBSPTree(), nodes, depth);
  EXPECT_EQ(nodes, 6);
  EXPECT_EQ(depth, 6) << "a chain of six planes";
  EXPECT_EQ(inside(0.5f, 0.5f, 0.5f), 1);
  EXPECT_EQ(inside(2, 0, 0), 0);
  // The point is taken into the mesh's space.
  m->SetLocalXfm(At(10, 0, 0));
  EXPECT_EQ(inside(10.5f, 0.5f, 0.5f), 1);
  m->SetLocalXfm(At(0, 0, 0));

  // Replaces the box's planes by a tree made from the faces. For a closed cube the two must agree
  // on what is inside.
  m->SetVolume(RndMesh::kVolumeBSP);
  EXPECT_EQ(m->GetVolume(), RndMesh::kVolumeBSP);
  EXPECT_EQ(inside(0.25f, 0.75f, 0.5f), 1);
  EXPECT_EQ(inside(0.5f, 0.5f, 1.5f), 0);

  m->SetVolume(RndMesh::kVolumeTriangles);
  // Choosing triangles also drops the tree the previous volume had built.
  EXPECT_EQ(m->GetBSPTree(), nullptr);
  EXPECT_EQ(inside(0.5f, 0.5f, 0.5f), 0) << "no tree, nothing inside";

  // An open box's solid leaks out through its open side: the check fails and the volume is
  // Empty.
  RndMesh* sheet = Make<RndMesh>("sheet");
  MakeCube(sheet);
  // Faces 2 and 3 are the two halves of the z = 1 side, so ten faces and a hole remain.
  sheet->Faces().erase(sheet->Faces().begin() + 2, sheet->Faces().begin() + 4);
  sheet->SetVolume(RndMesh::kVolumeBSP);
  EXPECT_EQ(sheet->GetVolume(), RndMesh::kVolumeEmpty);
  EXPECT_EQ(sheet->GetBSPTree(), nullptr);
  // Without faces nothing is built and the volume stays.
  RndMesh* none = Make<RndMesh>("none");
  none->SetVolume(RndMesh::kVolumeBSP);
  EXPECT_EQ(none->GetVolume(), RndMesh::kVolumeBSP);
  // A mesh sharing geometry sets its owner's.
  RndMesh* shared = Make<RndMesh>("shared");
  shared->SetGeomOwner(m);
  shared->SetVolume(RndMesh::kVolumeBox);
  // The volume set through the sharer ends up on m, replacing the triangles chosen above, and the
  // sharer's property reads the same value back.
  EXPECT_EQ(m->GetVolume(), RndMesh::kVolumeBox);
  EXPECT_EQ(shared->Property(Symbol("volume"), true)->Int(), RndMesh::kVolumeBox);
}

TEST_F(MeshTest, SegmentsHitTheNearestFaceOrTheTree) {
  RndMesh* m = Make<RndMesh>("m");
  MakeCube(m);
  m->SetLocalXfm(At(0, 0, 10));
  // The cube now spans z = 10 to 11, so the segment meets the top after 4 of its 10 units, at 0.4.
  // It passes through the middle of the top side, exactly on the diagonal its two triangles share,
  // so a hit on an edge has to count.
  const Segment down{{0.5f, 0.5f, 15}, {0.5f, 0.5f, 5}};
  struct Case {
    RndMesh::Volume volume;
    float dist;  // of the hit along the segment; 0 for none
  } cases[] = {{RndMesh::kVolumeTriangles, 0.4f}, {RndMesh::kVolumeBSP, 0.4f}, {RndMesh::kVolumeBox, 0.4f},
               {RndMesh::kVolumeEmpty, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(VolumeName(c.volume));
    m->SetVolume(c.volume);
    // Reset in each round, so that a distance left over from the previous volume cannot pass for
    // this one's.
    float dist = -1;
    Plane plane;
    RndDrawable* hit = m->CollideShowing(down, dist, plane);
    EXPECT_EQ(hit != nullptr, c.dist != 0);
    // Without a hit there is no distance or plane to look at; this is the way out for the Empty
    // volume.
    if (!hit) continue;
    EXPECT_NEAR(dist, c.dist, 1e-5);
    EXPECT_NEAR(plane.Dot(Vector3(0.5f, 0.5f, 11)), 0, 1e-4) << "the top face, in world space";
    // The normal must point up, out of the cube, and not merely lie on the right line.
    EXPECT_GT(plane.c, 0);
  }
  // Back faces do not count: from inside, the triangles are not hit.
  m->SetVolume(RndMesh::kVolumeTriangles);
  float dist = 0;
  Plane plane;
  // The segment starts in the middle of the cube and leaves through the top, which it meets from
  // behind.
  EXPECT_EQ(m->CollideShowing(Segment{{0.5f, 0.5f, 10.5f}, {0.5f, 0.5f, 20}}, dist, plane), nullptr);
  // Starting on the tree's surface is no hit.
  m->SetVolume(RndMesh::kVolumeBox);
  // The start, z = 11, lies exactly on the top and the segment runs inwards from there.
  EXPECT_EQ(m->CollideShowing(Segment{{0.5f, 0.5f, 11}, {0.5f, 0.5f, 10.5f}}, dist, plane), nullptr);
}

TEST_F(MeshTest, PlanesAreTestedAgainstTheSphereThenTheFaces) {
  RndMesh* m = Make<RndMesh>("m");
  MakeCube(m);
  // The smallest sphere round the cube's corners has its centre in the middle and a radius of √(3
  // × 0.5²) = √0.75, about 0.866.
  m->UpdateSphere();
  EXPECT_NEAR(m->GetSphere().radius, std::sqrt(0.75f), 1e-5);
  ExpectVec(m->GetSphere().center, 0.5f, 0.5f, 0.5f);
  // The sphere reaches past z = 1.05 but the faces do not.
  EXPECT_EQ(m->CollidePlane(Plane(0, 0, 1, -1.05f)), -1);
  // The centre is 1.5 in front, more than the radius, so the sphere is enough.
  EXPECT_EQ(m->CollidePlane(Plane(0, 0, 1, 1.0f)), 1);
  // The plane runs through the middle of the cube, with vertices on both sides, hence 0.
  EXPECT_EQ(m->CollidePlane(Plane(0, 0, 1, -0.5f)), 0);
  // The three corners all lie in z = 0, at distance zero from the plane.
  EXPECT_EQ(m->CollidePlane(MeshFace{{0, 1, 2}}, Plane(0, 0, 1, 0)), 1) << "on the plane counts as in front";
  m->SetVolume(RndMesh::kVolumeBSP);
  // The same plane gave -1 with triangles. Here the sphere is still cut by it and the faces are
  // not consulted, so the answer stays at 0, undecided.
  EXPECT_EQ(m->CollidePlane(Plane(0, 0, 1, -1.05f)), 0) << "other volumes cannot tell";
  m->SetVolume(RndMesh::kVolumeTriangles);
  m->Faces().clear();
  // With no face reaching the front side, a mesh whose sphere is cut counts as behind.
  EXPECT_EQ(m->CollidePlane(Plane(0, 0, 1, -1.05f)), -1);

  // Unforced, the local sphere goes to world space unscaled; a mesh with bones has none.
  Transform big;
  big.Reset();
  big.m.x *= 2, big.m.y *= 2, big.m.z *= 2;
  m->SetLocalXfm(big);
  Sphere s;
  ASSERT_TRUE(m->MakeWorldSphere(s, false));
  // Doubling the mesh moves the centre from 0.5 to 1 but leaves the radius at 0.866, so this
  // sphere does not cover the scaled cube.
  EXPECT_NEAR(s.radius, std::sqrt(0.75f), 1e-5);
  ExpectVec(s.center, 1, 1, 1);
  m->Bones().resize(1);
  m->UpdateSphere();
  EXPECT_FALSE(m->MakeWorldSphere(s, false));
}

// ---- The script interface ---------------------------------------------------------------------

TEST_F(MeshTest, VertexAndFaceMessagesCheckTheirIndices) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 2, 1);  // six vertices, four faces
  DataNode a, b, c;
  Send(m, {S("set_vert_pos"), 5, 1.0f, 2.0f, 3.0f});
  // The pointers let the handler write its results into a, b and c; the message itself returns
  // none of them.
  Send(m, {S("get_vert_pos"), 5, DataNode(&a), DataNode(&b), DataNode(&c)});
  EXPECT_EQ(Vector3(a.Float(), b.Float(), c.Float()), Vector3(1, 2, 3));
  Send(m, {S("set_vert_uv"), 0, 0.25f, 0.5f});
  Send(m, {S("get_vert_uv"), 0, DataNode(&a), DataNode(&b)});
  EXPECT_EQ(Vector2(a.Float(), b.Float()), Vector2(0.25f, 0.5f));
  Send(m, {S("set_face"), 3, 5, 4, 3});
  Send(m, {S("get_face"), 3, DataNode(&a), DataNode(&b), DataNode(&c)});
  EXPECT_EQ((std::vector<int>{a.Int(), b.Int(), c.Int()}), (std::vector<int>{5, 4, 3}));
  EXPECT_EQ(Send(m, {S("num_bones")}).Int(), 0);

  // A copy, not a reference, since it is compared with the list after the refused messages.
  const std::vector<MeshFace> faces = m->Faces();
  struct Bad {
    const char* what;
    // The list only refers to its nodes. They live as long as the array below because it is
    // initialised in place; a Bad copied out of it would be left pointing at nothing.
    std::initializer_list<DataNode> msg;
  } bad[] = {
      {"a face past the list", {S("set_face"), 4, 0, 1, 2}},
      {"a negative face", {S("get_face"), -1, DataNode(&a), DataNode(&b), DataNode(&c)}},
      {"a corner past the vertices", {S("set_face"), 0, 0, 1, 6}},
      {"a corner that no index holds", {S("set_face"), 0, 0, 1, 70000}},
      {"a vertex past the array", {S("set_vert_pos"), 6, 0.0f, 0.0f, 0.0f}},
      {"a negative vertex", {S("get_vert_uv"), -3, DataNode(&a), DataNode(&b)}},
  };
  for (const Bad& x : bad) {
    // A new catcher for each message, so that the count of one belongs to that message alone.
    NoticeCatcher notices;
    Send(m, x.msg);
    EXPECT_EQ(notices.Count(), 1) << x.what;
    EXPECT_TRUE(notices.Saw("is outside a mesh of")) << x.what << ": " << notices.Last();
  }
  EXPECT_EQ(m->Faces(), faces) << "nothing was written";

  Send(m, {S("unitize_normals")});
  // The length is 5, so the unit normal is (0, 0.6, 0.8).
  m->Verts()[0].norm.Set(0, 3, 4);
  Send(m, {S("unitize_normals")});
  ExpectVec(m->Verts()[0].norm, 0, 0.6f, 0.8f);
  EXPECT_EQ(Send(m, {S("compare_edge_verts"), DataNode(DataArrayPtr())}).Int(), 0);
}

TEST_F(MeshTest, AttachingTakesTheOtherMeshAndDeletesIt) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 1, 1);
  RndMesh* other = Make<RndMesh>("other");
  MakeGrid(other, 1, 1);
  // Moved aside, so that the vertices show whether they were carried over in place or taken as
  // they stand.
  other->SetLocalXfm(At(5, 0, 0));
  Send(m, {S("attach_mesh"), DataNode(static_cast<Cvn::Object*>(other))});
  EXPECT_EQ(mDir->FindObject("other", false), nullptr);
  ASSERT_EQ(m->Verts().size(), 8);
  // The attached vertices follow m's four, so each corner of the other mesh goes up by 4: its
  // first face, 0, 1, 3, becomes 4, 5, 7.
  EXPECT_EQ(m->Faces()[2], (MeshFace{{4, 5, 7}}));
  // Vertex 5 is the other mesh's vertex 1, at (1, 0, 0) in its own space and at (6, 0, 0) after
  // its move of 5.
  ExpectVec(m->Verts()[5].pos, 6, 0, 0);
  {
    NoticeCatcher notices;
    // Attaching deletes the mesh that was passed, so accepting m here would delete the mesh
    // receiving the message.
    Send(m, {S("attach_mesh"), DataNode(static_cast<Cvn::Object*>(m))});
    EXPECT_TRUE(notices.Saw("a mesh is not attached to itself"));
  }
  EXPECT_EQ(mDir->FindObject("m", false), m);
  // Nothing of a mesh whose vertices faces could not name is taken, and it stays.
  RndMesh* huge = Make<RndMesh>("huge");
  // Together with m's 8 vertices this makes 65543, more than 16-bit corners can name.
  huge->Verts().resize(65535, true);
  NoticeCatcher notices;
  Send(m, {S("attach_mesh"), DataNode(static_cast<Cvn::Object*>(huge))});
  EXPECT_EQ(mDir->FindObject("huge", false), huge);
  EXPECT_EQ(m->Verts().size(), 8);
}

TEST_F(MeshTest, AConfigurableMeshSetsItsFourCorners) {
  RndMesh* m = Make<RndMesh>("m");
  MakeGrid(m, 1, 1);
  StringTextStream out;
  TheDebug.SetReflect(&out);
  Send(m, {S("configure_mesh")});
  // The debug output must let go of the stream before this test ends, since the stream is a local
  // variable.
  TheDebug.SetReflect(nullptr);
  EXPECT_EQ(out.mText, "Can't configure nonconfigurable mesh m\n");
  EXPECT_EQ(m->Verts()[0].pos, Vector3(0, 0, 0));
  // The same message now works, because the type gives the mesh its left, right and height.
  m->SetType(Symbol("configurable_mesh"));
  m->SetProperty(Symbol("left"), DataNode(-1.0f));
  m->SetProperty(Symbol("right"), DataNode(2.0f));
  m->SetProperty(Symbol("height"), DataNode(3.0f));
  Send(m, {S("configure_mesh")});
  // The corners go round as top left, bottom left, bottom right, top right, standing in the x-z
  // plane with y at 0. This is not the row order in which MakeGrid laid them out.
  EXPECT_EQ(m->Verts()[0].pos, Vector3(-1, 0, 3));
  EXPECT_EQ(m->Verts()[1].pos, Vector3(-1, 0, 0));
  EXPECT_EQ(m->Verts()[2].pos, Vector3(2, 0, 0));
  EXPECT_EQ(m->Verts()[3].pos, Vector3(2, 0, 3));
}

TEST_F(MeshTest, Properties) {
  RndMesh* m = Make<RndMesh>("m");
  RndMesh* owner = Make<RndMesh>("owner");
  MakeGrid(owner, 2, 2);
  m->SetProperty(Symbol("geom_owner"), DataNode(static_cast<Cvn::Object*>(owner)));
  // Two by two squares have 3 × 3 = 9 vertices and 2 × 4 = 8 faces, all counted in the owner.
  EXPECT_EQ(m->Property(Symbol("num_verts"), true)->Int(), 9);
  EXPECT_EQ(m->Property(Symbol("num_faces"), true)->Int(), 8);
  m->SetProperty(Symbol("geom_owner"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_TRUE(m->OwnsGeometry());
  // Set only once m owns its geometry again, so the new counts are those of its own arrays.
  m->SetProperty(Symbol("num_verts"), DataNode(4));
  m->SetProperty(Symbol("num_faces"), DataNode(2));
  EXPECT_EQ(m->Verts().size(), 4);
  EXPECT_EQ(m->Faces().size(), 2u);

  // One bit of mutable by a macro's name.
  DataArrayPtr value;
  value->Resize(1);
  value->Node(0) = DataNode(0x20);
  DataSetMacro(Symbol("kMeshFaces"), value.Ptr());
  // The prefix BIT_ followed by a macro's name selects the bits in that macro's first node, here
  // 0x20.
  DataArrayPtr bit(S("mutable"), S("BIT_kMeshFaces"));
  m->SetProperty(bit.Ptr(), DataNode(1));
  EXPECT_EQ(m->Property(bit.Ptr(), true)->Int(), 1);
  EXPECT_EQ(m->Mutable(), 0x20);
  // The bit can also be given as a plain number. Setting it leaves the other bits alone: 0x20 and
  // 1 make 0x21.
  DataArrayPtr one(S("mutable"), 1);
  m->SetProperty(one.Ptr(), DataNode(1));
  EXPECT_EQ(m->Mutable(), 0x21);
  m->SetProperty(bit.Ptr(), DataNode(0));
  EXPECT_EQ(m->Property(bit.Ptr(), true)->Int(), 0);
  EXPECT_EQ(m->Property(Symbol("mutable"), true)->Int(), 1);
  // Macros outlive the test, so this one is taken away again.
  DataSetMacro(Symbol("kMeshFaces"), nullptr);

  m->SetProperty(Symbol("keep_mesh_data"), DataNode(-1));
  // A negative value counts as false, and 2 is read back as 1: the property keeps a flag and not
  // the number.
  EXPECT_FALSE(m->KeepMeshData());
  m->SetProperty(Symbol("keep_mesh_data"), DataNode(2));
  EXPECT_EQ(m->Property(Symbol("keep_mesh_data"), true)->Int(), 1);

  RndTransformable* bone = Make<RndTransformable>("bone");
  DataArrayPtr bones;
  bones->Resize(2);
  bones->Node(0) = S("bones");
  bones->Node(1) = DataNode(0);
  // The path (bones 0) names the place to insert at, and a null object makes a bone that has no
  // transform yet.
  m->InsertProperty(bones.Ptr(), DataNode(static_cast<Cvn::Object*>(nullptr)));
  DataArrayPtr bone0(S("bones"), 0, S("bone"));
  m->SetProperty(bone0.Ptr(), DataNode(static_cast<Cvn::Object*>(bone)));
  EXPECT_EQ(m->NumBones(), 1);
  EXPECT_EQ(m->Bones()[0].bone.Ptr(), bone);
  // Paths go on into the parts of a bone, here down to one coordinate of its offset.
  DataArrayPtr offsetX(S("bones"), 0, S("offset"), S("x"));
  m->SetProperty(offsetX.Ptr(), DataNode(4.0f));
  EXPECT_EQ(m->Bones()[0].offset.v.x, 4);

  // The material gets the shader options of what draws it.
  RndMat* mat = Make<RndMat>("mat");
  m->SetProperty(Symbol("mat"), DataNode(static_cast<Cvn::Object*>(mat)));
  MatShaderOptions other;
  // A value planted to be overwritten, so that the 19 found below must come from the call to Mats.
  other.SetShaderType(3);
  mat->SetShaderOptions(other);
  std::list<RndMat*> mats;
  // Besides listing the material, this call writes the mesh's shader options into it, so a change
  // in the mesh reaches the material only at the next call.
  m->Mats(mats, false);
  EXPECT_EQ(mats, std::list<RndMat*>{mat});
  EXPECT_EQ(mat->ShaderOptions().ShaderType(), 19);
  EXPECT_TRUE(mat->ShaderOptions().Skinned()) << "the mesh has a bone";
  RndMat* unused = Make<RndMat>("unused");
  EXPECT_EQ(GetDefaultMatShaderOpts(m, unused), MatShaderOptions()) << "a material the mesh does not draw";
  m->Bones().clear();
  m->Mats(mats, false);
  EXPECT_FALSE(mat->ShaderOptions().Skinned());

  // Created only here, so that it counts just the two refusals that follow.
  NoticeCatcher notices;
  m->SetProperty(Symbol("num_faces"), DataNode(-4));
  m->SetProperty(Symbol("num_verts"), DataNode(-4));
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_EQ(m->Verts().size(), 4);
}

TEST_F(MeshTest, PrintNamesItsParts) {
  RndMesh* m = Make<RndMesh>("m");
  // The mesh has no faces to build a box from, yet the volume stays as set and is printed.
  m->SetVolume(RndMesh::kVolumeBox);
  StringTextStream out;
  TheDebug.SetReflect(&out);
  m->Print();
  TheDebug.SetReflect(nullptr);
  // A mesh that shares nothing is its own owner and so prints its own name there.
  EXPECT_EQ(out.mText, std::string("   mat: <null>\n   geomOwner: m\n   mutable: 0\n   volume: Box\n"
                                    "   bones: TODO\n   geometry: TODO\n"));
}
