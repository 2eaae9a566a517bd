// Mesh animations: positions, texture coordinates and colours blended into the geometry owner's
// vertices, only on mutable geometry, the sync bits, arrays of other lengths than the mesh, the
// print, copying and keys owners, and the stored record of both revisions.
#include <gtest/gtest.h>

#include <string>

#include "AnimTestUtil.h"
#include "render/MeshAnim.h"

namespace {
using V3 = std::vector<Vector3>;

// A mesh that remembers what it was told to sync.
class SyncMesh : public RndMesh {
 public:
  // The base method is still called, so the mesh syncs as usual and the list only records the
  // calls.
  void OnSync(int bits) override {
    mSyncs.push_back(bits);
    RndMesh::OnSync(bits);
  }
  std::vector<int> mSyncs;
};

class MeshAnimTest : public AnimSceneTest {
 protected:
  MeshAnimTest() {
    mMesh = Make<SyncMesh>("mesh");
    mMesh->Verts().resize(3, true);
    for (int i = 0; i < 3; i++) mMesh->Verts()[i].pos.Set(float(i), 0, 0);
    // The animation writes vertices only if the geometry has mutable bits, so without this call
    // the tests would see nothing move.
    mMesh->SetMutable(RndMesh::kSyncVerts);
    // Syncs made during the setup are dropped, so that a test sees only those caused by playing
    // the animation.
    mMesh->mSyncs.clear();
    mAnim = Make<RndMeshAnim>("mesh.anim");
    mAnim->SetMesh(mMesh);
  }
  Vector3 Pos(int i) const { return mMesh->Verts()[i].pos; }

  SyncMesh* mMesh;
  RndMeshAnim* mAnim;
};

// The size is passed explicitly, since the stream holds zero bytes that would otherwise end the
// string early.
std::string MeshAnimBytes(MemStream& s) { return std::string(s.Buffer(), size_t(s.BufferSize())); }
}  // namespace

// Two blends follow each other: first between the keys around the frame, then from the mesh's
// current positions towards that result. At frame 5 vertex 0 lies halfway between 0 and 10, at 5.
// At frame 10 with blend 0.5 it goes from (0, 8, 0) halfway to (10, 0, 0), which gives (5, 4, 0).
// Frame 25 holds the last key.
TEST_F(MeshAnimTest, PositionsBlendBetweenTheKeysAndOverTheMesh) {
  mAnim->VertPointsKeys().Add(V3{{0, 0, 0}, {2, 0, 0}, {4, 4, 4}}, 0, false);
  mAnim->VertPointsKeys().Add(V3{{10, 0, 0}, {2, 10, 0}, {0, 0, 0}}, 10, false);
  struct Case {
    float frame, blend;
    Vector3 start, want0, want2;
  } cases[] = {
      {5, 1, {9, 9, 9}, {5, 0, 0}, {2, 2, 2}},
      {0, 1, {9, 9, 9}, {0, 0, 0}, {4, 4, 4}},
      {10, 1, {9, 9, 9}, {10, 0, 0}, {0, 0, 0}},
      {25, 1, {9, 9, 9}, {10, 0, 0}, {0, 0, 0}},
      {10, 0.5f, {0, 8, 0}, {5, 4, 0}, {0, 4, 0}},
      {5, 0, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " blend " << c.blend);
    // The starting positions are set anew for each case because a blend below 1 mixes with
    // whatever the vertices hold.
    mMesh->Verts()[0].pos = c.start;
    mMesh->Verts()[2].pos = c.start;
    mMesh->mSyncs.clear();
    mAnim->SetFrame(c.frame, c.blend);
    EXPECT_EQ(Pos(0), c.want0);
    EXPECT_EQ(Pos(2), c.want2);
    // The sync is sent even at blend 0, where no position changes.
    EXPECT_EQ(mMesh->mSyncs, std::vector<int>{RndMesh::kSyncVertPos});
  }
  EXPECT_EQ(mAnim->GetFrame(), 5);
  EXPECT_EQ(mAnim->EndFrame(), 10);
}

TEST_F(MeshAnimTest, OnlyMutableGeometryMovesAndTheTargetIsSynced) {
  mAnim->VertPointsKeys().Add(V3{{5, 5, 5}}, 0, false);
  mMesh->SetMutable(0);
  mAnim->SetFrame(0, 1);
  EXPECT_EQ(Pos(0), Vector3(0, 0, 0));
  EXPECT_TRUE(mMesh->mSyncs.empty());
  // The frame is stored although the geometry was not touched.
  EXPECT_EQ(mAnim->GetFrame(), 0);

  // A mesh sharing another's geometry: the owner's bits count, its vertices move, the mesh
  // played is the one synced.
  auto* owner = Make<SyncMesh>("owner");
  owner->Verts().resize(1, true);
  owner->mSyncs.clear();
  mMesh->SetGeomOwner(owner);
  mMesh->SetMutable(RndMesh::kSyncVerts);
  mAnim->SetFrame(0, 1);
  EXPECT_TRUE(mMesh->mSyncs.empty()) << "the owner's bits are clear";
  // The texture coordinate bit is enough to let positions move: what counts is that the owner has
  // a mutable bit at all, not which one.
  owner->SetMutable(RndMesh::kSyncVertUV);
  mAnim->SetFrame(0, 1);
  EXPECT_EQ(owner->Verts()[0].pos, Vector3(5, 5, 5));
  EXPECT_EQ(mMesh->mSyncs, std::vector<int>{RndMesh::kSyncVertPos});
  EXPECT_TRUE(owner->mSyncs.empty());
  mMesh->SetGeomOwner(nullptr);
  // Back on its own geometry, the mesh has its old positions, so the animation wrote to the
  // owner's vertices only.
  EXPECT_EQ(Pos(0), Vector3(0, 0, 0));

  mAnim->SetMesh(nullptr);
  // Playing without a mesh must still record the frame.
  mAnim->SetFrame(3, 1);
  EXPECT_EQ(mAnim->GetFrame(), 3);
}

TEST_F(MeshAnimTest, EachListSyncsItsOwnVertexDataAndOtherLengthsAreCut) {
  mAnim->VertTexsKeys().Add({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 0, false);
  mAnim->SetFrame(0, 1);
  EXPECT_EQ(mMesh->mSyncs, std::vector<int>{RndMesh::kSyncVertUV});
  EXPECT_EQ(mMesh->Verts()[2].uv, Vector2(5, 6)) << "the key's fourth entry has no vertex";
  EXPECT_EQ(Pos(1), Vector3(1, 0, 0));
  EXPECT_EQ(mMesh->Verts()[1].color, Cvn::Color(1, 1, 1, 1));

  mAnim->VertColorsKeys().Add({Cvn::Color(0, 0.5f, 1, 0.25f)}, 4, false);
  // At frame 4, halfway between the keys, vertex 0 goes from 1 to 3 and lands on 2. The second key
  // holds a single position, so vertex 1 has nothing to blend towards and stays.
  mAnim->VertPointsKeys().Add(V3{{1, 1, 1}, {2, 2, 2}}, 0, false);
  mAnim->VertPointsKeys().Add(V3{{3, 3, 3}}, 8, false);
  mMesh->mSyncs.clear();
  mAnim->SetFrame(4, 1);
  // The three lists are synced in one call with their bits combined, not in three calls.
  EXPECT_EQ(mMesh->mSyncs,
            std::vector<int>{RndMesh::kSyncVertPos | RndMesh::kSyncVertUV | RndMesh::kSyncVertColor});
  EXPECT_EQ(mMesh->Verts()[0].color, Cvn::Color(0, 0.5f, 1, 0.25f));
  EXPECT_EQ(mMesh->Verts()[1].color, Cvn::Color(1, 1, 1, 1)) << "past the key's one colour";
  EXPECT_EQ(Pos(0), Vector3(2, 2, 2));
  EXPECT_EQ(Pos(1), Vector3(1, 0, 0)) << "only as many vertices as the shorter key holds";
  // The end is the last frame over all three lists, whose last keys lie at 0, 4 and 8.
  EXPECT_EQ(mAnim->EndFrame(), 8);

  // Setting a key adds nothing to the lists here.
  mAnim->SetKey(20);
  EXPECT_EQ(mAnim->VertPointsKeys().size(), 2u);
  EXPECT_EQ(mAnim->VertTexsKeys().size(), 1u);
  EXPECT_EQ(mAnim->VertColorsKeys().size(), 1u);
}

TEST_F(MeshAnimTest, KeysOwnersCopiesAndReplacement) {
  auto* owner = Make<RndMeshAnim>("owner.anim");
  owner->VertPointsKeys().Add(V3{{4, 4, 4}}, 2, false);
  mAnim->SetKeysOwner(owner);
  mAnim->SetFrame(2, 1);
  EXPECT_EQ(Pos(0), Vector3(4, 4, 4));
  EXPECT_EQ(mAnim->EndFrame(), 2);

  // A full copy gets keys of its own, while the other two kinds go on using the source's keys
  // owner. Both ways the copy must show the same single key.
  struct Case {
    Cvn::Object::CopyType type;
    bool shares;
  } cases[] = {{Cvn::Object::kCopyFull, false}, {Cvn::Object::kCopyShared, true}, {Cvn::Object::kCopyContentOnly, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    RndMeshAnim copy;
    copy.Copy(mAnim, c.type);
    EXPECT_EQ(copy.Mesh(), mMesh);
    EXPECT_EQ(copy.KeysOwner(), c.shares ? static_cast<RndMeshAnim*>(owner) : &copy);
    ASSERT_EQ(copy.VertPointsKeys().size(), 1u);
    EXPECT_EQ(copy.VertPointsKeys()[0].value, (V3{{4, 4, 4}}));
  }
  RndMeshAnim own;
  own.Copy(owner, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(own.KeysOwner(), &own) << "the source plays its own keys";

  auto* other = Make<RndMeshAnim>("other.anim");
  mAnim->Replace(owner, other);
  EXPECT_EQ(mAnim->KeysOwner(), other);
  mAnim->Replace(other, mMesh);
  EXPECT_EQ(mAnim->KeysOwner(), mAnim) << "replaced by a mesh, the keys are its own again";
  mAnim->SetKeysOwner(owner);
  // Deleting the owner must not leave a dangling pointer, so the animation falls back to its own
  // keys.
  delete owner;
  EXPECT_EQ(mAnim->KeysOwner(), mAnim);
  delete other;
}

TEST_F(MeshAnimTest, ThePrintShowsEveryArray) {
  mAnim->VertTexsKeys().Add({{1, 2}, {3, 4}}, 0, false);
  const std::string text = Printed(mAnim);
  // A result of 0 from rfind with start position 0 means that the text begins with this string. It
  // stops before the frame number, so the number's format is not tested.
  EXPECT_EQ(text.rfind("   mesh: mesh\n   keysOwner: mesh.anim\n   vertPointsKeys: (size:0)\n"
                       "   vertTexsKeys: (size:1)\n0\t(frame:",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("value:(size:2)\n0\t"), std::string::npos) << text;
  EXPECT_NE(text.find("   vertColorsKeys: (size:0)\n"), std::string::npos) << text;
}

TEST_F(MeshAnimTest, StoredRecordOfBothRevisions) {
  mAnim->VertPointsKeys().Add(V3{{1, 2, 3}}, 2, false);
  mAnim->VertTexsKeys().Add({{0.5f, 0.25f}, {1, 0}}, 3, false);
  mAnim->VertColorsKeys().Add({Cvn::Color(1, 0, 0, 1)}, 4, false);
  MemStream saved;
  mAnim->Save(saved);
  // The expected record is written by hand, so that a change of the stored layout shows up as a
  // difference in bytes.
  MemStream want;
  want << uint32_t(1);
  Cvn::Object().Save(want);
  want << uint32_t(4) << 0.0f << int32_t(0) << "mesh";
  // Each list is stored as a key count, then for each key its number of entries, the entries and
  // last the frame: here one key with one position (1, 2, 3) at frame 2.
  want << uint32_t(1) << uint32_t(1) << 1.0f << 2.0f << 3.0f << 2.0f;
  want << uint32_t(1) << uint32_t(2) << 0.5f << 0.25f << 1.0f << 0.0f << 3.0f;
  want << uint32_t(1) << uint32_t(1) << 1.0f << 0.0f << 0.0f << 1.0f << 4.0f;
  // The keys owner's name closes the record, and an animation with its own keys stores its own
  // name.
  want << "mesh.anim";
  EXPECT_EQ(MeshAnimBytes(saved), MeshAnimBytes(want));

  for (uint32_t rev = 0; rev <= 1; rev++) {
    SCOPED_TRACE(rev);
    MemStream s;
    s << rev;
    // Revision 0 has no base object record; the rest is the same for both.
    if (rev > 0) Cvn::Object().Save(s);
    s << uint32_t(4) << 0.0f << int32_t(0) << "mesh";
    // Two keys: one position at frame 0, then an empty key at frame 6. The empty key must be kept,
    // as it sets the end frame.
    s << uint32_t(2) << uint32_t(1) << 1.0f << 1.0f << 1.0f << 0.0f << uint32_t(0) << 6.0f;
    s << uint32_t(0) << uint32_t(0) << "nobody.anim";
    auto* b = Make<RndMeshAnim>("b.anim");
    // The reading list's arrays are read over: lengths come from the file.
    b->VertPointsKeys().Add(V3(5), 0, false);
    // Three keys of five entries each are more than the file holds in both directions, so
    // leftovers would show in the checks of size and value.
    b->VertPointsKeys().Add(V3(5), 1, false);
    b->VertPointsKeys().Add(V3(5), 2, false);
    b->Load(Rewound(s));
    EXPECT_FALSE(s.Fail());
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_EQ(b->Mesh(), mMesh);
    EXPECT_EQ(b->KeysOwner(), b) << "an unknown keys owner leaves its own";
    ASSERT_EQ(b->VertPointsKeys().size(), 2u);
    EXPECT_EQ(b->VertPointsKeys()[0].value, (V3{{1, 1, 1}}));
    EXPECT_TRUE(b->VertPointsKeys()[1].value.empty());
    EXPECT_EQ(b->EndFrame(), 6);
    delete b;
  }
}

TEST_F(MeshAnimTest, ADamagedLengthReadsNoFurtherThanTheStream) {
  MemStream s;
  s << uint32_t(1);
  Cvn::Object().Save(s);
  // The key claims 0x7fffffff positions, but only two floats follow. Loading must stop with a
  // failed stream instead of trusting the count.
  s << uint32_t(4) << 0.0f << int32_t(0) << "mesh" << uint32_t(1) << uint32_t(0x7fffffff) << 1.0f << 2.0f;
  auto* b = Make<RndMeshAnim>("b.anim");
  b->Load(Rewound(s));
  EXPECT_TRUE(s.Fail());
  EXPECT_TRUE(b->VertPointsKeys().empty()) << "the key cut short is dropped";
  // The animation can still be played after the failed load, and with no key left it moves
  // nothing.
  b->SetFrame(0, 1);
  EXPECT_EQ(Pos(0), Vector3(0, 0, 0));
}
