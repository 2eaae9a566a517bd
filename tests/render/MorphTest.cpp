#include <gtest/gtest.h>

#include "MeshTestUtil.h"
#include "RenderTestUtil.h"
#include "render/Mesh.h"
#include "render/Morph.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// A target and three poses of two vertices: the base at x = 0, a pose at x = 10, one at y = 4.
class MorphTest : public SceneTest {
 protected:
  MorphTest() {
    mTarget = Pose("target", Vector3(7, 7, 7));
    mBase = Pose("base", Vector3(0, 0, 0));
    mWide = Pose("wide", Vector3(10, 0, 0));
    mTall = Pose("tall", Vector3(0, 4, 0));
    mMorph = Make<RndMorph>("morph");
    Send(mMorph, {S("set_target"), DataNode(static_cast<Cvn::Object*>(mTarget))});
    Send(mMorph, {S("set_num_poses"), 3});
    const RndMesh* poses[] = {mBase, mWide, mTall};
    for (int i = 0; i < 3; i++) {
      Send(mMorph, {S("set_pose_mesh"), i, DataNode(static_cast<Cvn::Object*>(const_cast<RndMesh*>(poses[i])))});
    }
    Send(mMorph, {S("set_pose_weight"), 1, 0.0f, 0.0f});
    Send(mMorph, {S("set_pose_weight"), 1, 10.0f, 1.0f});
  }

  RndMesh* Pose(const char* name, const Vector3& at) {
    RndMesh* m = Make<RndMesh>(name);
    m->Verts().resize(2, true);
    for (RndMesh::Vert& v : m->Verts()) v.pos = at;
    m->Verts()[1].pos.z += 1;
    return m;
  }

  RndMesh* mTarget;
  RndMesh* mBase;
  RndMesh* mWide;
  RndMesh* mTall;
  RndMorph* mMorph;
};
}  // namespace

TEST_F(MorphTest, PosesBlendByTheirWeightsAndTheBaseTakesTheRest) {
  mMorph->SetFrame(5, 1);
  EXPECT_EQ(mMorph->GetFrame(), 5);
  ExpectVec(mTarget->Verts()[0].pos, 5, 0, 0);
  ExpectVec(mTarget->Verts()[1].pos, 5, 0, 1);
  // Past the last key the weight stays 1 and the base gets none.
  mMorph->SetFrame(30, 1);
  ExpectVec(mTarget->Verts()[0].pos, 10, 0, 0);
  // Two poses at full weight push the base's below zero: weights are not clamped.
  Send(mMorph, {S("set_pose_weight"), 2, 0.0f, 1.0f});
  mMorph->SetFrame(30, 1);
  // z: 1 from each pose, −1 from the base (clamped at 0 it would be 2).
  ExpectVec(mTarget->Verts()[1].pos, 10, 4, 1);
  // All the others at 0: the base shape.
  mMorph->SetFrame(0, 1);
  Send(mMorph, {S("set_pose_weight"), 2, 0.0f, 0.0f});
  mMorph->SetFrame(0, 1);
  ExpectVec(mTarget->Verts()[0].pos, 0, 0, 0);
  // The intensity scales every weight but the base's.
  mMorph->SetProperty(Symbol("intensity"), DataNode(0.5f));
  mMorph->SetFrame(10, 1);
  ExpectVec(mTarget->Verts()[0].pos, 5, 0, 0);
}

TEST_F(MorphTest, ABlendKeepsWhatTheTargetHeld) {
  mMorph->SetFrame(10, 0.25f);
  ExpectVec(mTarget->Verts()[0].pos, 7 * 0.75f + 10 * 0.25f, 7 * 0.75f, 7 * 0.75f);
}

TEST_F(MorphTest, WeightCurvesAreLinearOrEased) {
  const Keys<float, float>& keys = mMorph->Poses()[1].weightKeys;
  EXPECT_FLOAT_EQ(mMorph->InterpWeight(keys, 5), 0.5f);
  EXPECT_FLOAT_EQ(mMorph->InterpWeight(keys, -5), 0);
  EXPECT_FLOAT_EQ(mMorph->InterpWeight(keys, 10), 1);
  mMorph->SetProperty(Symbol("spline"), DataNode(1));
  EXPECT_FLOAT_EQ(mMorph->InterpWeight(keys, 2.5f), 0.15625f);
  EXPECT_FLOAT_EQ(mMorph->InterpWeight(Keys<float, float>(), 3), 0);
  // A key at an existing frame takes the new weight; others go in frame order.
  Send(mMorph, {S("set_pose_weight"), 1, 10.0f, 0.5f});
  Send(mMorph, {S("set_pose_weight"), 1, 4.0f, 0.25f});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].frame, 4);
  EXPECT_EQ(keys[2].value, 0.5f);
  EXPECT_EQ(mMorph->EndFrame(), 10);
  RndMorph none;
  EXPECT_EQ(none.EndFrame(), 0);
}

TEST_F(MorphTest, NormalsBlendAndComeOutUnit) {
  mWide->Verts()[0].norm.Set(1, 0, 0);
  mBase->Verts()[0].norm.Set(0, 1, 0);
  mMorph->SetProperty(Symbol("normals"), DataNode(1));
  mMorph->SetFrame(5, 1);
  ExpectVec(mTarget->Verts()[0].norm, std::sqrt(0.5f), std::sqrt(0.5f), 0);
  // A pose with fewer vertices than the target reaches only as many.
  mWide->Verts().resize(1, true);
  mMorph->SetProperty(Symbol("normals"), DataNode(0));
  mMorph->SetFrame(10, 1);
  ExpectVec(mTarget->Verts()[0].pos, 10, 0, 0);
  // The base has no weight left, and the second vertex keeps what the frame before wrote.
  ExpectVec(mTarget->Verts()[1].pos, 5, 0, 1);
}

TEST_F(MorphTest, PoseIndicesAreChecked) {
  NoticeCatcher notices;
  Send(mMorph, {S("set_pose_weight"), 3, 0.0f, 1.0f});
  Send(mMorph, {S("set_pose_mesh"), -1, DataNode(static_cast<Cvn::Object*>(mBase))});
  EXPECT_EQ(Send(mMorph, {S("pose_mesh"), 7}).GetObj(), nullptr);
  Send(mMorph, {S("set_num_poses"), -2});
  EXPECT_EQ(notices.Count(), 4);
  EXPECT_EQ(Send(mMorph, {S("pose_mesh"), 2}).GetObj(), static_cast<Cvn::Object*>(mTall));
  EXPECT_EQ(mMorph->Property(Symbol("num_poses"), true)->Int(), 3);
}

TEST_F(MorphTest, SavedAndLoadedAtEveryRevision) {
  mMorph->SetProperty(Symbol("normals"), DataNode(1));
  mMorph->SetIntensity(0.75f);
  MemStream s;
  RndMorph* back = SavedAndLoaded(mMorph, mDir, "back", s);
  EXPECT_EQ(back->Target(), mTarget);
  ASSERT_EQ(back->Poses().size(), 3u);
  EXPECT_EQ(back->Poses()[2].mesh.Ptr(), mTall);
  ASSERT_EQ(back->Poses()[1].weightKeys.size(), 2u);
  EXPECT_EQ(back->Poses()[1].weightKeys[1].value, 1);
  EXPECT_TRUE(back->Normals());
  EXPECT_FALSE(back->Spline());
  EXPECT_EQ(back->Intensity(), 0.75f);
  EXPECT_TRUE(SavesAs(back, s));

  // Revision 1: no object part, keys of four floats (weight, two dropped, frame), the flags as
  // any non-zero byte, and no intensity.
  MemStream old;
  old << uint32_t(1);
  mMorph->RndAnimatable::Save(old);
  old << uint32_t(1) << "wide" << uint32_t(1) << 0.5f << 9.0f << 9.0f << 20.0f;
  old << "target" << uint8_t(2) << uint8_t(0);
  RndMorph* first = Make<RndMorph>("first");
  old.Seek(0, BinStream::kSeekBegin);
  first->Load(old);
  EXPECT_EQ(old.Tell(), old.BufferSize());
  ASSERT_EQ(first->Poses().size(), 1u);
  EXPECT_EQ(first->Poses()[0].weightKeys[0].value, 0.5f);
  EXPECT_EQ(first->Poses()[0].weightKeys[0].frame, 20);
  EXPECT_TRUE(first->Normals());
  EXPECT_EQ(first->Intensity(), 1);

  RndMorph* copy = Make<RndMorph>("copy");
  copy->Copy(mMorph, Cvn::Object::kCopyContentOnly);
  EXPECT_EQ(copy->Poses().size(), 3u);
  EXPECT_EQ(copy->Intensity(), 0.75f);
  EXPECT_EQ(copy->Poses()[0].mesh.Ptr(), mBase);
}
