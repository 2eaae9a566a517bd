#include <gtest/gtest.h>

#include <cmath>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "render/Mesh.h"
#include "render/MeshDeform.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Keeps count of what it is told; holds the meshes it is asked to.
class MeshCache : public SyncMeshCB {
 public:
  void SyncMesh(RndMesh* mesh, int bits) override {
    mSyncs++;
    mBits = bits;
  }
  bool HasMesh(RndMesh* mesh) override { return mHolds; }
  int mSyncs = 0;
  int mBits = 0;
  bool mHolds = false;
};

// A mesh of two vertices bent by two bones: a moved one, and an "exo_" one under an "exo_"
// parent, whose local placements count.
class MeshDeformTest : public SceneTest {
 protected:
  MeshDeformTest() {
    mMesh = Make<RndMesh>("mesh");
    mMesh->Verts().resize(2, true);
    mMesh->Verts()[0].pos.Set(1, 0, 0);
    mMesh->Verts()[1].pos.Set(0, 1, 0);
    mMesh->Verts()[1].norm.Set(0, 0, 1);
    mBone = Make<RndTransformable>("bone");
    mExoParent = Make<RndTransformable>("EXO_arm");
    mExo = Make<RndTransformable>("exo_hand");
    mExo->SetTransParent(mExoParent, false);
    mExo->SetLocalXfm(At(0, 0, 1));
    mExoParent->SetLocalXfm(Turned(0, 0, 0));
    mDeform = Make<RndMeshDeform>("deform");
    mDeform->SetMesh(mMesh);
    mDeform->SetNumBones(2);
    mDeform->Bones()[0].bone = mBone;
    mDeform->Bones()[0].exportBase = At(10, 0, 0);
    mDeform->Bones()[1].bone = mExo;
    // Vertex 0 follows the first bone, vertex 1 the second.
    mDeform->SetWeights(2, {1, 0, 0, 1});
  }

  RndMesh* mMesh;
  RndTransformable* mBone;
  RndTransformable* mExoParent;
  RndTransformable* mExo;
  RndMeshDeform* mDeform;
};
}  // namespace

TEST_F(MeshDeformTest, ExoBonesCarryTheirChainsAndOrdinaryBonesTheirExportBase) {
  EXPECT_TRUE(RndMeshDeform::IsExoBone(mExoParent)) << "the prefix in capitals counts";
  EXPECT_FALSE(RndMeshDeform::IsExoBone(mBone));
  Transform out;
  EXPECT_EQ(mDeform->Bones()[0].ExportWorldXfm(out), At(10, 0, 0));
  // The hand's own placement, then its parent's turn, then the (identity) export base.
  mDeform->Bones()[1].ExportWorldXfm(out);
  ExpectVec(out.v, 0, 0, 1);
  ExpectVec(out.m.x, 0, 1, 0);

  MeshCache cache;
  mDeform->Reskin(&cache, false);
  EXPECT_EQ(cache.mSyncs, 1);
  EXPECT_EQ(cache.mBits, 0x05);
  ExpectVec(mMesh->Verts()[0].pos, 11, 0, 0);
  ExpectVec(mMesh->Verts()[1].pos, -1, 0, 1);
  // A turn about z leaves +z as it was.
  ExpectVec(mMesh->Verts()[1].norm, 0, 0, 1);
}

TEST_F(MeshDeformTest, ADeformerRunsOnceUnlessForcedOrStillHeld) {
  MeshCache cache;
  mDeform->Reskin(&cache, false);
  mDeform->Reskin(&cache, false);
  EXPECT_EQ(cache.mSyncs, 1);
  ExpectVec(mMesh->Verts()[0].pos, 11, 0, 0);
  mDeform->Reskin(&cache, true);
  ExpectVec(mMesh->Verts()[0].pos, 21, 0, 0);
  cache.mHolds = true;
  mDeform->Reskin(&cache, false);
  ExpectVec(mMesh->Verts()[0].pos, 31, 0, 0);

  // A vertex count that does not match skips it; none deforms nothing and still counts as run.
  mMesh->Verts().resize(3, true);
  mDeform->Reskin(&cache, true);
  EXPECT_EQ(cache.mSyncs, 3);
  RndMeshDeform* empty = Make<RndMeshDeform>("empty");
  empty->SetMesh(mMesh);
  empty->Reskin(nullptr, false);
  EXPECT_TRUE(empty->Deformed());
  EXPECT_EQ(Send(mDeform, {S("num_bones")}).Int(), 2);
}

TEST_F(MeshDeformTest, TheInverseIsSkippedOnlyWhenExactlyTheIdentity) {
  Transform identity = At(0, 0, 0);
  mDeform->SetMeshInverse(identity);
  EXPECT_TRUE(mDeform->SkipInverse());
  mDeform->SetMeshInverse(At(0, 0, 1e-6f));
  EXPECT_FALSE(mDeform->SkipInverse());
  // Back into the mesh's space: one unit down.
  mDeform->SetMeshInverse(At(0, 0, -1));
  mDeform->Reskin(nullptr, true);
  ExpectVec(mMesh->Verts()[0].pos, 11, 0, -1);

  // A unit normal under a pure rotation stays unit, turned as the positions are.
  mDeform->SetMeshInverse(identity);
  mDeform->Bones()[0].exportBase = Turned(0, 0, 0);
  mDeform->SetWeights(2, {1, 0, 1, 0});
  mMesh->Verts()[1].norm.Set(1, 0, 0);
  mDeform->Reskin(nullptr, true);
  ExpectVec(mMesh->Verts()[1].norm, 0, 1, 0);
}

TEST_F(MeshDeformTest, TheDirectoryWalksReachEveryDeformer) {
  RndMesh* other = Make<RndMesh>("other");
  RndMeshDeform* second = Make<RndMeshDeform>("second");
  second->SetMesh(other);
  RndMeshDeform::SetMutableAll(mDir);
  EXPECT_EQ(mMesh->Mutable(), 0x25);
  EXPECT_EQ(other->Mutable(), 0x25);
  RndMeshDeform::ReskinAll(mDir, nullptr, false);
  EXPECT_TRUE(mDeform->Deformed());
  EXPECT_TRUE(second->Deformed());
}

TEST_F(MeshDeformTest, SavedLoadedAndCopied) {
  mDeform->SetMeshInverse(At(1, 2, 3));
  MemStream s;
  RndMeshDeform* back = SavedAndLoaded(mDeform, mDir, "back", s);
  EXPECT_EQ(back->Mesh(), mMesh);
  EXPECT_EQ(back->NumVerts(), 2);
  EXPECT_EQ(back->Weights(), (std::vector<float>{1, 0, 0, 1}));
  ASSERT_EQ(back->Bones().size(), 2u);
  EXPECT_EQ(back->Bones()[1].bone.Ptr(), mExo);
  EXPECT_EQ(back->Bones()[0].exportBase, At(10, 0, 0));
  EXPECT_EQ(back->MeshInverse(), At(1, 2, 3));
  EXPECT_FALSE(back->SkipInverse());
  EXPECT_TRUE(SavesAs(back, s));

  RndMeshDeform* copy = Make<RndMeshDeform>("copy");
  mDeform->Reskin(nullptr, false);
  copy->Copy(mDeform, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(copy->Weights(), mDeform->Weights());
  EXPECT_EQ(copy->Mesh(), mMesh);
  EXPECT_FALSE(copy->Deformed()) << "the flag is not copied";
  EXPECT_EQ(copy->Property(Symbol("num_verts"), true)->Int(), 2);
  delete mMesh;
  EXPECT_EQ(copy->Mesh(), nullptr);

  // Counts far past the stream: what arrives is read, and the table deforms nothing.
  MemStream cut;
  cut << uint32_t(0);
  mDeform->Cvn::Object::Save(cut);
  cut << "" << uint32_t(1000000) << uint32_t(1000) << 1.0f;
  cut.Seek(0, BinStream::kSeekBegin);
  NoticeCatcher notices;
  RndMeshDeform* damaged = Make<RndMeshDeform>("damaged");
  damaged->Load(cut);
  EXPECT_TRUE(notices.Saw("holds 1 of its 1000000 × 1000 weights"));
  EXPECT_EQ(damaged->Weights().size(), 1u);
}
