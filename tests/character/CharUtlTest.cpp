// The character utilities: bone contexts merged from one skeleton into another (also from a
// file, by script), the angle wrap, the mesh cache that puts deformed geometry back, and the
// predictions of a clip's root motion and of its pose.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharCollide.h"
#include "character/CharUtl.h"
#include "math/Trig.h"
#include "platform/File.h"
#include "render/Mesh.h"
#include "script/DataRead.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {
class CharUtlTest : public ClipTest {
 protected:
  CharUtlTest() { CharUtlInit(); }

  // pos, scale and rotCtx are bit masks of the contexts in which that channel animates, 0 for
  // none. rot is the kind of rotation channel, kNone for a bone without one.
  CharBone* Bone(const char* name, ObjectDir* in, int pos, int scale, CharBones::Type rot, int rotCtx) {
    auto* b = Make<CharBone>(name, in);
    b->SetPositionContext(pos);
    b->SetScaleContext(scale);
    b->SetRotation(rot, rotCtx);
    return b;
  }
  CharBoneDir* Skeleton(const char* name) {
    auto* d = new CharBoneDir;
    d->SetName(name, d);
    return d;
  }
  // A clip of two samples over beats 0 to 1; each channel is set at both samples.
  CharClipSamples* TwoSampleClip(const char* name, const std::vector<std::pair<const char*, Vector3>>& positions,
                                 const std::vector<std::pair<const char*, float>>& angles) {
    CharClipBuilder b(2);
    // Sample 0 is zero in each channel and sample 1 holds the given value, one beat later. A
    // position of (0, 0, 4) therefore stands at (0, 0, 2) at beat 0.5.
    for (int s = 0; s < 2; s++) {
      for (auto& [channel, v] : positions) b.Set(Sym(channel), s, s == 0 ? Vector3(0, 0, 0) : v);
      for (auto& [channel, a] : angles) b.Set(Sym(channel), s, s == 0 ? 0.0f : a);
    }
    CharClipSamples* c = Make<CharClipSamples>(name);
    c->SetStart(0);
    c->SetEnd(1);
    b.Build(*c, CharBones::kCompressionOff);
    return c;
  }
};

// The count of the channel types is not itself a type; it stands for a bone with no rotation
// channel.
constexpr CharBones::Type kNone = CharBones::kNumTypes;

// Merges with context 4. A channel gains that bit only if the source's context for it is not 0:
// position 1 becomes 1 | 4 = 5, and the source's own 2 is not carried over. A rotation type is
// taken by a bone without one, gains the bit where both types agree (2 | 4 = 6), and stays as it
// is where they differ or the source's rotation context is 0.
TEST_F(CharUtlTest, MergingAddsTheContextOnlyWhereTheSourceAnimates) {
  struct Row {
    const char* name;
    int srcPos, srcScale;
    CharBones::Type srcRot;
    int srcRotCtx;
    int dstPos, dstScale;
    CharBones::Type dstRot;
    int dstRotCtx;
    int wantPos, wantScale;
    CharBones::Type wantRot;
    int wantRotCtx;
  } rows[] = {
      {"pos_ored", 2, 0, kNone, 0, 1, 0, kNone, 0, 5, 0, kNone, 0},
      {"untouched", 0, 0, kNone, 0, 1, 8, kNone, 0, 1, 8, kNone, 0},
      {"scale_ored", 0, 1, kNone, 0, 0, 2, kNone, 0, 0, 6, kNone, 0},
      {"rot_taken", 0, 0, CharBones::kQuat, 1, 0, 0, kNone, 0, 0, 0, CharBones::kQuat, 4},
      {"rot_same", 0, 0, CharBones::kRotZ, 1, 0, 0, CharBones::kRotZ, 2, 0, 0, CharBones::kRotZ, 6},
      {"rot_differs", 0, 0, CharBones::kRotX, 1, 0, 0, CharBones::kQuat, 2, 0, 0, CharBones::kQuat, 2},
      {"rot_no_context", 0, 0, CharBones::kQuat, 0, 0, 0, kNone, 0, 0, 0, kNone, 0},
  };
  CharBoneDir* src = Skeleton("src");
  CharBoneDir* dst = Skeleton("dst");
  for (const Row& r : rows) {
    const std::string name = std::string(r.name) + ".trans";
    Bone(name.c_str(), src, r.srcPos, r.srcScale, r.srcRot, r.srcRotCtx);
    Bone(name.c_str(), dst, r.dstPos, r.dstScale, r.dstRot, r.dstRotCtx);
  }
  // This bone animates in every channel but has no counterpart in dst; merging must pass it over
  // and not create it there.
  Bone("only_src.trans", src, 1, 1, CharBones::kQuat, 1);
  CharUtlMergeBones(src, dst, 4);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CharBone* d = dst->Find<CharBone>((std::string(r.name) + ".trans").c_str(), false);
    CharBone* s = src->Find<CharBone>((std::string(r.name) + ".trans").c_str(), false);
    EXPECT_EQ(d->PositionContext(), r.wantPos);
    EXPECT_EQ(d->ScaleContext(), r.wantScale);
    EXPECT_EQ(d->Rotation(), r.wantRot);
    EXPECT_EQ(d->RotationContext(), r.wantRotCtx);
    EXPECT_EQ(s->PositionContext(), r.srcPos) << "the source is only read";
  }
  EXPECT_EQ(dst->Find<CharBone>("only_src.trans", false), nullptr);
  delete src;
  delete dst;
}

// Targets are matched by name, not copied as pointers: the source hand aims at the source arm, so
// the destination hand gets the destination arm. A copied pointer would tie dst to a bone of src.
TEST_F(CharUtlTest, MergingGivesATargetOnlyToABoneWithout) {
  CharBoneDir* src = Skeleton("src");
  CharBoneDir* dst = Skeleton("dst");
  CharBone* hand = Bone("hand.trans", src, 1, 0, kNone, 0);
  CharBone* arm = Bone("arm.trans", src, 1, 0, kNone, 0);
  CharBone* head = Bone("head.trans", src, 1, 0, kNone, 0);
  hand->SetTarget(arm);
  head->SetTarget(arm);
  CharBone* dHand = Bone("hand.trans", dst, 1, 0, kNone, 0);
  CharBone* dArm = Bone("arm.trans", dst, 1, 0, kNone, 0);
  CharBone* dHead = Bone("head.trans", dst, 1, 0, kNone, 0);
  dHead->SetTarget(dHand);
  CharUtlMergeBones(src, dst, 2);
  EXPECT_EQ(dHand->Target(), dArm) << "the destination's bone of the same name";
  EXPECT_EQ(dHead->Target(), dHand) << "its own target kept";
  delete src;
  delete dst;
}

TEST_F(CharUtlTest, TheScriptMergesASkeletonFileIntoADirectory) {
  TempDisc disc;
  std::filesystem::create_directories(disc.File("char") + "/gen");
  CharBoneDir* file = Skeleton("extra");
  Bone("jaw.trans", file, 0, 0, CharBones::kRotZ, 1);
  ASSERT_TRUE(DirLoader::SaveObjects("char/extra.vesk", file));
  // Deleted before the merge, so that the jaw's rotation can only come from the saved file.
  delete file;
  CharBoneDir* dst = Skeleton("face");
  CharBone* jaw = Bone("jaw.trans", dst, 0, 0, kNone, 0);
  // Parsing does not run the command. $face is looked up on evaluation, so it may be set after
  // this line but must be set before Evaluate.
  DataArray* cmd = DataReadString("{char_merge_bones \"char/extra.vesk\" $face 8}");
  *DataVariable(Symbol("face")) = DataNode(static_cast<Cvn::Object*>(dst));
  EXPECT_EQ(cmd->Node(0).Evaluate().Int(), 0);
  EXPECT_EQ(jaw->Rotation(), CharBones::kRotZ);
  EXPECT_EQ(jaw->RotationContext(), 8);
  {
    NoticeCatcher notices;
    DataArray* missing = DataReadString("{char_merge_bones \"char/none.vesk\" $face 8}");
    EXPECT_EQ(missing->Node(0).Evaluate().Int(), 0);
    EXPECT_GE(notices.Count(), 1);
    missing->Release();
  }
  cmd->Release();
  delete dst;
}

TEST_F(CharUtlTest, AnglesWrapIntoAHalfTurnEitherWay) {
  // Whole turns are taken off until the angle fits: 1.5 pi less 2 pi is -0.5 pi, and 5 pi + 0.25
  // needs three turns, 6 pi, to reach -pi + 0.25.
  struct {
    float in, want;
  } cases[] = {{0, 0}, {1.5f * kPi, -0.5f * kPi}, {-1.5f * kPi, 0.5f * kPi}, {5 * kPi + 0.25f, -kPi + 0.25f}, {-0.3f, -0.3f}};
  for (auto c : cases) EXPECT_NEAR(CharUtlWrapAngle(c.in), c.want, 1e-5f) << c.in;
}

TEST_F(CharUtlTest, CollisionShapesAreNotAnimated) {
  CharCollide collide;
  collide.SetName("collide.trans", mDir);
  EXPECT_FALSE(CharUtlIsAnimatable(&collide));
}

TEST_F(CharUtlTest, TheMeshCachePutsBackTheGeometryOfTheFirstReports) {
  RndMesh owner;
  owner.SetName("body.mesh", mDir);
  owner.Verts().resize(3, true);
  owner.Faces().resize(1);
  for (int i = 0; i < 3; i++) owner.Verts()[i].pos.Set(float(i), 0, 0);
  owner.Faces()[0].Set(0, 1, 2);
  RndMesh shared;
  shared.SetName("sleeve.mesh", mDir);
  // From here on shared uses the geometry of owner: what is reported for shared is cached from
  // owner and put back into it.
  shared.SetGeomOwner(&owner);
  owner.SetMutable(RndMesh::kSyncAll);
  {
    // The cache works by scope: its destruction at the closing brace puts the geometry back, so
    // the checks on owner come after it.
    MeshCacheMgr cache;
    EXPECT_FALSE(cache.HasMesh(&shared));
    cache.SyncMesh(&shared, RndMesh::kSyncVertPos);
    owner.Verts()[1].pos.Set(9, 9, 9);
    // Only the position was reported, yet the normal comes back too, so whole vertices are cached.
    // The value expected below, (0, 1, 0), is the one a new vertex starts with.
    owner.Verts()[1].norm.Set(1, 0, 0);
    owner.Faces()[0].Set(2, 1, 0);
    // The second report caches the faces as they are then, and not the vertices again.
    cache.SyncMesh(&shared, 0x21);
    owner.Faces()[0].Set(1, 1, 1);
    owner.Faces().push_back(owner.Faces()[0]);
    EXPECT_TRUE(cache.HasMesh(&shared));
    EXPECT_FALSE(cache.HasMesh(&owner));
    ObjPtrList<RndMesh> meshes(nullptr);
    cache.StuffMeshes(meshes);
    ASSERT_EQ(meshes.size(), 1);
    EXPECT_EQ(*meshes.begin(), &shared);
  }
  EXPECT_EQ(owner.Mutable(), 0);
  EXPECT_EQ(owner.Verts()[1].pos, Vector3(1, 0, 0));
  EXPECT_EQ(owner.Verts()[1].norm, Vector3(0, 1, 0));
  ASSERT_EQ(owner.Faces().size(), 1u);
  EXPECT_EQ(owner.Faces()[0], (RndMesh::Face{{2, 1, 0}})) << "the faces cached at the second report";

  // A mesh deleted during the pass is passed over.
  auto* gone = new RndMesh;
  {
    MeshCacheMgr cache;
    cache.SyncMesh(gone, 0x21);
    delete gone;
  }
}

TEST_F(CharUtlTest, RootMotionIsTurnedByTheHeadingItStartsFrom) {
  // One unit along x over the beat and no turn, so the result shows only the effect of the
  // starting heading: at a quarter turn (1, 0, 0) becomes (0, 1, 0).
  CharClip* walk = TwoSampleClip("walk", {{"bone_facing.pos", Vector3(1, 0, 0)}}, {{"bone_facing.rotz", 0.0f}});
  struct {
    float angle;
    Vector3 want;
  } cases[] = {{0, Vector3(1, 0, 0)}, {kHalfPi, Vector3(0, 1, 0)}, {kPi, Vector3(-1, 0, 0)}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << c.angle);
    ClipPredict p(walk, Vector3(0, 0, 0), c.angle);
    p.Predict(0, 1);
    // The turn takes its sines from the table.
    EXPECT_NEAR(p.Pos().x, c.want.x, 5e-3f);
    EXPECT_NEAR(p.Pos().y, c.want.y, 5e-3f);
    EXPECT_NEAR(p.Angle(), CharUtlWrapAngle(c.angle), 1e-5f);
  }
  // A turning clip keeps the heading within a half turn.
  CharClip* turn = TwoSampleClip("turn", {{"bone_facing.pos", Vector3(0, 0, 0)}}, {{"bone_facing.rotz", kHalfPi}});
  // 3 + 1.5708 = 4.5708 is past pi, so one turn comes off and leaves -1.7124.
  ClipPredict p(turn, Vector3(0, 0, 0), 3);
  p.Predict(0, 1);
  EXPECT_NEAR(p.Angle(), 3 + kHalfPi - 2 * kPi, 1e-5f);
  // Without both facing channels nothing moves.
  CharClip* still = TwoSampleClip("still", {{"bone_facing.pos", Vector3(5, 0, 0)}}, {});
  ClipPredict q(still, Vector3(1, 2, 3), 0.5f);
  q.Predict(0, 1);
  EXPECT_EQ(q.Pos(), Vector3(1, 2, 3));
  EXPECT_EQ(q.Angle(), 0.5f);
}

TEST_F(CharUtlTest, ABonePredictionPosesTheResourceAtTheBeat) {
  CharBoneDir* skel = Skeleton("skel");
  CharBone* arm = Bone("arm.trans", skel, 1, 0, kNone, 0);
  CharClip* lift = TwoSampleClip("lift", {{"arm.pos", Vector3(0, 0, 4)}}, {});
  // The list ends at the null. Names are given without .trans, and one that is not found keeps its
  // place as a null bone, so the indexes go on matching the list.
  const char* names[] = {"arm", "missing", nullptr};
  Transform base;
  base.Reset();
  base.v.Set(7, 0, 0);
  {
    ClipBonePredict predict(names, skel, 1);
    EXPECT_EQ(skel->FindObject("tmp_bones", false) != nullptr, true) << "the scratch pose lives in the resource";
    EXPECT_EQ(predict.Bone(0), arm);
    EXPECT_EQ(predict.Bone(1), nullptr);
    predict.SetBase(base);
    // Beat 0.5 is halfway from (0, 0, 0) to (0, 0, 4), so the arm itself is posed at (0, 0, 2);
    // the root is returned apart from it.
    const Transform& root = predict.Predict(lift, 0.5f);
    EXPECT_EQ(root, base) << "no facing channels: the base as it is";
    ExpectNear(arm->LocalXfm().v, Vector3(0, 0, 2));
  }
  EXPECT_EQ(skel->FindObject("tmp_bones", false), nullptr);

  // With the move context the root follows the facing channels, then the base.
  skel->SetMoveContext(1);
  CharClip* step = TwoSampleClip("step", {{"arm.pos", Vector3(0, 0, 4)}, {"bone_facing.pos", Vector3(2, 0, 0)}},
                                 {{"bone_facing.rotz", kHalfPi}});
  {
    ClipBonePredict predict(names, skel, 1);
    predict.SetBase(base);
    // At beat 1 the facing has moved 2 along x and turned a quarter. The base is not turned and
    // adds its 7, so x is 2 + 7 = 9 and the root's x axis points along y.
    const Transform& root = predict.Predict(step, 1);
    ExpectNear(root.v, Vector3(9, 0, 0));
    ExpectNear(root.m.x, Vector3(0, 1, 0), 5e-3f);
  }
  delete skel;
}
}  // namespace
