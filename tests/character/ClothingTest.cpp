// What keeps clothes on the body: collision shapes and their world radius, sleeves that swing
// below the arm, and cuffs that tuck an outfit's meshes into their ring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SecondaryMotionTestUtil.h"
#include "character/CharCuff.h"
#include "character/CharSleeve.h"
#include "character/OutfitLoader.h"
#include "render/MeshDeform.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ObjectParts.h"
#include "util/MemStream.h"

namespace {
using ClothingTest = SecondaryMotionTest;

// ---- Collision shapes ----------------------------------------------------------------------------

TEST_F(ClothingTest, AShapesWorldRadiusFollowsTheScaleOfItsYRow) {
  RndTransformable* parent = MakeBone("scaled", Vector3(0, 0, 0));
  parent->DirtyLocalXfm().m.y.Set(0, 3, 0);
  CharCollide* c = MakeShape("c.coll", CharCollide::kCollideSphere, Vector3(), 2);
  c->SetTransParent(parent, false);
  EXPECT_EQ(c->Radius(), 2) << "until it is computed, the radius as set";
  EXPECT_EQ(Send(c, {S("compute_radius")}).Int(), 0);
  EXPECT_FLOAT_EQ(c->Radius(), 6);
  c->SetProperty(Symbol("radius"), DataNode(4.0f));
  EXPECT_EQ(c->Radius(), 4);
  EXPECT_EQ(c->Property(Symbol("radius"), true)->Float(), 4);
}

TEST_F(ClothingTest, AShapesStoredFormAndItsOlderRevisions) {
  CharCollide* c = MakeShape("c.coll", CharCollide::kCollideInsideCigar, Vector3(1, 2, 3), 2, 6);
  c->SetLength(-1, 5);
  const std::string bytes = SavedPart(c);
  MemStream x;
  c->RndTransformable::Save(x);
  MemStream want;
  want << uint32_t(5);
  ObjectPart(want);
  want.Write(x.Buffer(), x.BufferSize());
  want << int32_t(4) << 2.0f << -1.0f << 5.0f << int32_t(6) << 2.0f;
  EXPECT_EQ(bytes, Bytes(want));
  CharCollide* back = Make<CharCollide>("back.coll");
  LoadPart(back, bytes);
  EXPECT_EQ(SavedPart(back), bytes);

  struct Case {
    int rev;
    float minLength, maxLength;
    int flags;
    float worldRadius;
  } cases[] = {{1, 0, 0, 0, 1.5f}, {2, 0, 0, 7, 1.5f}, {3, 0, 9, 7, 1.5f}, {4, 0, 9, 7, 8}, {5, -2, 9, 7, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rev);
    MemStream s;
    s << uint32_t(k.rev);
    ObjectPart(s);
    s.Write(x.Buffer(), x.BufferSize());
    s << int32_t(1) << 1.5f;
    if (k.rev >= 5) s << -2.0f;
    if (k.rev >= 3) s << 9.0f;
    if (k.rev >= 2) s << int32_t(7);
    if (k.rev >= 4) s << 8.0f;
    CharCollide* old = Make<CharCollide>("old.coll");
    LoadPart(old, Bytes(s));
    EXPECT_EQ(old->GetShape(), CharCollide::kCollideSphere);
    EXPECT_EQ(old->LocalRadius(), 1.5f);
    EXPECT_EQ(old->MinLength(), k.minLength);
    EXPECT_EQ(old->MaxLength(), k.maxLength);
    EXPECT_EQ(old->Flags(), k.flags);
    EXPECT_EQ(old->Radius(), k.worldRadius);
    delete old;
  }
}

// ---- Sleeves -------------------------------------------------------------------------------------

// An arm along world x at (0, 0, 10), turned about x, with the sleeve bone 2 below it.
class SleeveTest : public SecondaryMotionTest {
 protected:
  SleeveTest() {
    mArm = MakeTurned("arm", Vector3(0, 0, 10), Vector3(1, 0, 0), 0.3f);
    mBone = MakeBone("sleeve", Vector3(0, 0, -2), mArm);
    mTop = MakeBone("top_sleeve", Vector3(0, 0, -1), mArm);
    mSleeve = Make<CharSleeve>("arm.sleeve");
    mSleeve->SetBones(mBone, mTop);
  }
  Vector3 Offset() { return mBone->WorldXfm().v - mArm->WorldXfm().v; }
  RndTransformable* mArm;
  RndTransformable* mBone;
  RndTransformable* mTop;
  CharSleeve* mSleeve;
};

TEST_F(SleeveTest, WithoutSwingTheSleeveRestsAtItsDistanceInTheArmsPlanePointingAtIt) {
  mSleeve->SetFactors(0, 0, 1);
  mSleeve->SetLimits(0, 0, 0);
  // Pushed along the arm and away from it: one poll brings it back.
  mBone->SetLocalPos(Vector3(1.5f, 0.5f, -2));
  mSleeve->Poll();
  const Vector3 e = Offset();
  const Vector3 px = mArm->WorldXfm().m.x;
  EXPECT_NEAR(Length(e), 2, 1e-4f);
  EXPECT_NEAR(Dot(e, px), 0, 1e-4f);
  Vector3 in;
  Normalize(-e, in);
  ExpectNear(mBone->WorldXfm().m.z, in);
  EXPECT_NEAR(Dot(mBone->WorldXfm().m.y, px), 0, 1e-4f);
  // The top sleeve takes the same swing without the along-arm part.
  ExpectNear(mTop->WorldXfm().v, mArm->WorldXfm().v + e);
}

TEST_F(SleeveTest, ThePullIsFrameRateFreeAndTheLimitsHold) {
  struct Case {
    const char* what;
    float dt, gravity, negLength, posLength, range;
    float distance;  // wanted after one poll from the teleported start, < 0: only within limits
  } cases[] = {
      {"60 frames a second: k is the stiffness", 1.0f / 60, 0, 5, 1, 0, 2 + 1 * (1 - 0.1f)},
      {"30 frames a second: k = 1 - (1 - stiffness)^4", 1.0f / 30, 0, 5, 1, 0, 2 + 1 * 0.9f * 0.9f * 0.9f * 0.9f},
      {"no slack: exactly its rest distance whatever the gravity", 1.0f / 60, 50, 0, 0, 0, 2},
      {"a frame of no time: only the clamps", 0, 50, 5, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFrame(c.dt, 0);
    mSleeve->SetFactors(0.5f, c.gravity, 0.1f);
    mSleeve->SetLimits(c.range, c.negLength, c.posLength);
    mChar->SetTeleported(true);
    mSleeve->Poll();
    mChar->SetTeleported(false);
    EXPECT_NEAR(Length(Offset()), c.distance, 1e-4f);
  }
  // Swinging on, the distance limits hold every frame, and the top sleeve never moves along the
  // arm.
  SetFrame(1.0f / 60, 0);
  mSleeve->SetFactors(0.9f, 3, 0.02f);
  mSleeve->SetLimits(0.5f, 0.25f, 0.5f);
  for (int i = 0; i < 120; i++) {
    Transform arm = mArm->LocalXfm();
    arm.v.Set(std::sin(i * 0.2f) * 3, 0, 10 + std::cos(i * 0.3f));
    mArm->SetLocalXfm(arm);
    mSleeve->Poll();
    const Vector3 px = mArm->WorldXfm().m.x;
    const Vector3 e = Offset();
    ASSERT_GE(Length(e), 1.75f - 1e-4f) << i;
    ASSERT_LE(Length(e), 2.5f + 1e-4f) << i;
    ASSERT_NEAR(Dot(mTop->WorldXfm().v - mArm->WorldXfm().v, px), 0, 1e-4f) << i;
  }
}

// Under a scaled parent (a band drawn in its own units) the sleeve swings as it does unscaled,
// measured in the arm's units, and its bone carries the scale of the arm.
TEST_F(SleeveTest, UnderAScaledParentItSwingsInTheArmsUnits) {
  SetFrame(1.0f / 60, 0);
  std::vector<Vector3> paths[2];
  const float scales[] = {1, 0.0254f};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(scales[k]);
    RndTransformable* space = MakeBone(k ? "space_b" : "space_a", Vector3(0, 0, 0));
    space->DirtyLocalXfm().m.x.x = space->DirtyLocalXfm().m.y.y = space->DirtyLocalXfm().m.z.z = scales[k];
    mArm->SetTransParent(space, false);
    mSleeve->SetFactors(0.9f, 3, 0.02f);
    mSleeve->SetLimits(0.5f, 0.25f, 0.5f);
    mArm->SetLocalPos(Vector3(0, 0, 10));
    mChar->SetTeleported(true);
    for (int i = 0; i < 60; i++) {
      mArm->SetLocalPos(Vector3(std::sin(i * 0.2f) * 3, 0, 10));
      mSleeve->Poll();
      mChar->SetTeleported(false);
      paths[k].push_back(Offset() * (1 / scales[k]));
    }
    EXPECT_NEAR(Length(mBone->WorldXfm().m.z), scales[k], scales[k] * 1e-4f);
    EXPECT_NEAR(Length(mTop->WorldXfm().m.y), scales[k], scales[k] * 1e-4f);
  }
  for (size_t i = 0; i < paths[0].size(); i++) {
    ASSERT_LT(Length(paths[0][i] - paths[1][i]), 1e-3f) << i;
    ASSERT_GE(Length(paths[1][i]), 1.75f - 1e-3f) << i;
    ASSERT_LE(Length(paths[1][i]), 2.5f + 1e-3f) << i;
  }
}

TEST_F(SleeveTest, ATeleportStartsItAtRest) {
  mSleeve->SetFactors(1, 1, 0.02f);
  mSleeve->SetLimits(0, 1, 1);
  for (int i = 0; i < 30; i++) {
    mArm->SetLocalPos(Vector3(0, float(i), 10));
    mSleeve->Poll();
  }
  // Teleported far away: it hangs from there, with nothing carried over.
  mArm->SetLocalPos(Vector3(100, 0, 10));
  mChar->SetTeleported(true);
  mSleeve->Poll();
  const Vector3 first = mBone->WorldXfm().v;
  mChar->SetTeleported(false);
  mSleeve->Poll();
  EXPECT_LT(Distance(mBone->WorldXfm().v, first), 0.1f);
  EXPECT_NEAR(mBone->WorldXfm().v.x, 100, 1e-4f);
}

TEST_F(SleeveTest, ItReadsTheArmAndWritesBothSleeves) {
  std::list<Cvn::Object*> reads, writes;
  mSleeve->PollDeps(reads, writes);
  EXPECT_EQ(reads, std::list<Cvn::Object*>{mArm});
  EXPECT_EQ(writes, (std::list<Cvn::Object*>{mBone, mTop}));
  // Without a sleeve nothing moves and nothing is reported.
  CharSleeve* none = Make<CharSleeve>("none.sleeve");
  reads.clear(), writes.clear();
  none->PollDeps(reads, writes);
  none->Poll();
  EXPECT_TRUE(reads.empty());
  EXPECT_TRUE(writes.empty());
}

TEST_F(SleeveTest, TheStoredFormHoldsTheBonesAndTheSixNumbers) {
  mSleeve->SetFactors(0.25f, 2, 0.5f);
  mSleeve->SetLimits(1, 2, 3);
  MemStream want;
  want << uint32_t(0);
  ObjectPart(want);
  want << "sleeve" << "top_sleeve" << 0.25f << 2.0f << 0.5f << 1.0f << 2.0f << 3.0f;
  const std::string bytes = SavedPart(mSleeve);
  EXPECT_EQ(bytes, Bytes(want));
  CharSleeve* back = Make<CharSleeve>("back.sleeve");
  LoadPart(back, bytes);
  EXPECT_EQ(SavedPart(back), bytes);
  CharSleeve* copy = Make<CharSleeve>("copy.sleeve");
  copy->Copy(mSleeve, Cvn::Object::kCopyFull);
  EXPECT_EQ(SavedPart(copy), bytes);
}

// ---- Cuffs ---------------------------------------------------------------------------------------

// Counts the meshes it is told of.
class CountingSync : public SyncMeshCB {
 public:
  void SyncMesh(RndMesh* mesh, int bits) override {
    mMeshes.push_back(mesh);
    mBits = bits;
  }
  bool HasMesh(RndMesh* mesh) override { return false; }
  std::vector<RndMesh*> mMeshes;
  int mBits = 0;
};

// A bone chain "bone_arm" > "bone_hand" > "finger" (not a bone name), and meshes bound to them.
class CuffTest : public SecondaryMotionTest {
 protected:
  CuffTest() : mObjects(nullptr) {
    mArm = MakeBone("bone_arm", Vector3());
    mHand = MakeBone("bone_hand", Vector3(0, 0, -3), mArm);
    mFinger = MakeBone("finger", Vector3(0, 0, -1), mHand);
    mOther = MakeBone("bone_leg", Vector3());
  }
  // Vertices at the positions, each bound to slot 'slot'; slots 0 arm, 1 hand, 2 finger, 3 leg.
  RndMesh* MakeMesh(const char* name, const std::vector<Vector3>& at, const std::vector<int>& slots,
                    const std::vector<RndMesh::Face>& faces = {}) {
    RndMesh* m = Make<RndMesh>(name);
    m->Bones().resize(4);
    m->SetBone(0, mArm, false);
    m->SetBone(1, mHand, false);
    m->SetBone(2, mFinger, false);
    m->SetBone(3, mOther, false);
    m->SetNumVerts(int(at.size()));
    for (size_t i = 0; i < at.size(); i++) {
      RndMesh::Vert& v = m->Verts()[int(i)];
      v.pos = at[i];
      for (int16_t& b : v.boneIndices) b = int16_t(slots[i]);
    }
    m->SetNumFaces(int(faces.size()));
    for (size_t i = 0; i < faces.size(); i++) m->Faces()[i] = faces[i];
    mObjects.push_back(m);
    return m;
  }
  CharCuff* MakeCuff(const char* name) {
    CharCuff* c = Make<CharCuff>(name);
    c->SetBone(mArm);
    return c;
  }
  static std::vector<Vector3> Positions(RndMesh* m) {
    std::vector<Vector3> out;
    for (const RndMesh::Vert& v : m->Verts()) out.push_back(v.pos);
    return out;
  }
  static void ExpectTable(RndMesh* m, const std::vector<Vector3>& want) {
    ASSERT_EQ(m->Verts().size(), int(want.size()));
    for (size_t i = 0; i < want.size(); i++) {
      SCOPED_TRACE(i);
      ExpectNear(m->Verts()[int(i)].pos, want[i], 1e-4f);
    }
  }

  RndTransformable* mArm;
  RndTransformable* mHand;
  RndTransformable* mFinger;
  RndTransformable* mOther;
  ObjPtrList<Cvn::Object> mObjects;
  CountingSync mSync;
};

TEST_F(CuffTest, VerticesArePulledOntoTheRingAndTheNarrowEndCollapsedWithItsFacesDeleted) {
  // Along the cuff's z axis: t = 1 far out, t = 1 inside, t = -3 (beyond the narrow end), t = 3
  // (beyond the wide end), one on the axis, one of the finger (a child without a bone name),
  // one of the leg, and t = -2.9 exactly on the narrow ring's plane.
  RndMesh* m = MakeMesh("sleeve.mesh",
                        {{5, 0, 1}, {1, 1, 1}, {4, 0, -3}, {9, 0, 3}, {0, 0, 0.5f}, {9, 0, 1}, {9, 0, 1}, {0, 6, -2.9f}},
                        {0, 0, 1, 0, 0, 2, 3, 1},
                        {{0, 1, 4}, {2, 7, 2}, {2, 3, 7}, {7, 2, 7}, {6, 5, 2}});
  CharCuff* cuff = MakeCuff("wrist.cuff");
  cuff->DeformObjects(mObjects, &mSync);
  ExpectTable(m, {{3.05f, 0, 1}, {1, 1, 1}, {1.9f, 0, -2.9f}, {9, 0, 3}, {0, 0, 0.5f}, {9, 0, 1}, {9, 0, 1},
                  {0, 1.9f, -2.9f}});
  // The faces whose three corners are all at the narrow end go: {2 7 2} and {7 2 7}; the last
  // face takes the place of each, so the order changes.
  const std::vector<RndMesh::Face> faces = m->Faces();
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0], (RndMesh::Face{{0, 1, 4}}));
  EXPECT_EQ(faces[1], (RndMesh::Face{{6, 5, 2}}));
  EXPECT_EQ(faces[2], (RndMesh::Face{{2, 3, 7}}));
  // Told once, before the first change.
  EXPECT_EQ(mSync.mMeshes, std::vector<RndMesh*>{m});
  EXPECT_EQ(mSync.mBits, 0xA1);
}

TEST_F(CuffTest, TheRingFollowsItsEccentricityAndAnOpenEndLeavesTheNarrowEndAlone) {
  struct Case {
    const char* what;
    float eccentricity;
    bool openEnd;
    Vector3 at, want;
    size_t faces;
  } cases[] = {
      {"eccentricity 2: twice the extent along y", 2, false, {0, 9, 1}, {0, 6.1f, 1}, 0},
      {"eccentricity 2: along x as before", 2, false, {9, 0, 1}, {3.05f, 0, 1}, 0},
      {"eccentricity 2: inside along y stays", 2, false, {0, 5, 1}, {0, 5, 1}, 0},
      {"open end: beyond the narrow end untouched", 1, true, {4, 0, -3}, {4, 0, -3}, 1},
      {"open end: the ring still pulls", 1, true, {9, 0, 1}, {3.05f, 0, 1}, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mObjects.clear();
    const std::string name = "m" + std::to_string(n++);
    RndMesh* m = MakeMesh(name.c_str(), {c.at, {4, 0, -4}, {0, 4, -4}}, {0, 0, 0}, {{1, 2, 1}});
    CharCuff* cuff = MakeCuff((name + ".cuff").c_str());
    cuff->SetEccentricity(c.eccentricity);
    cuff->SetOpenEnd(c.openEnd);
    cuff->DeformObjects(mObjects, nullptr);
    ExpectNear(m->Verts()[0].pos, c.want, 1e-4f);
    EXPECT_EQ(m->Faces().size(), c.faces);
    EXPECT_NEAR(cuff->Eccentricity(Vector2(0, 1)), c.eccentricity, 1e-5f);
    EXPECT_NEAR(cuff->Eccentricity(Vector2(1, 0)), 1, 1e-5f);
    delete cuff;
  }
}

TEST_F(CuffTest, OfTwoCuffsOnOneBoneTheLargerActsSkippingWhatTheSmallerIgnores) {
  RndMesh* glove = MakeMesh("glove.mesh", {{9, 0, 1}}, {0});
  RndMesh* kept = MakeMesh("kept.mesh", {{9, 0, 1}}, {0});
  CharCuff* small = MakeCuff("b_small.cuff");
  small->SetOuterRadius(3);
  small->Ignore().push_back(kept);
  CharCuff* large = MakeCuff("a_large.cuff");
  large->SetOuterRadius(4);
  for (CharCuff* c : {small, large}) c->DeformObjects(mObjects, &mSync);
  ExpectNear(glove->Verts()[0].pos, Vector3(3.05f, 0, 1));
  ExpectNear(kept->Verts()[0].pos, Vector3(9, 0, 1));
  EXPECT_EQ(mSync.mMeshes, std::vector<RndMesh*>{glove}) << "one cuff deformed, once";
  // A cuff without a bone deforms nothing.
  large->SetBone(nullptr);
  small->SetBone(nullptr);
  RndMesh* again = MakeMesh("again.mesh", {{9, 0, 1}}, {0});
  for (CharCuff* c : {small, large}) c->DeformObjects(mObjects, &mSync);
  ExpectNear(again->Verts()[0].pos, Vector3(9, 0, 1));
  CharCuff::DeformAll(nullptr, &mSync);
}

TEST_F(CuffTest, OfEqualCuffsTheNameSortingLastActsAndAMeshListedTwiceIsDeformedOnce) {
  RndMesh* m = MakeMesh("m.mesh", {{9, 0, 1}}, {0});
  mObjects.push_back(m);
  CharCuff* first = MakeCuff("a.cuff");
  CharCuff* last = MakeCuff("b.cuff");
  last->SetRing(1, 0, 1);  // a smaller middle ring: the one that acts is seen in the result
  first->DeformObjects(mObjects, &mSync);
  ExpectNear(m->Verts()[0].pos, Vector3(9, 0, 1));  // a.cuff gives way to b.cuff
  last->DeformObjects(mObjects, &mSync);
  ExpectNear(m->Verts()[0].pos, Vector3(1 + 2.5f * 0.5f, 0, 1));
  EXPECT_EQ(mSync.mMeshes, std::vector<RndMesh*>{m});
}

TEST_F(CuffTest, UnderItsBoneTheRingIsPlacedInTheMeshsBindSpace) {
  // The cuff under the arm, the arm moved and turned: the mesh's bind space moves with it, so the
  // result is the one of the cuff at its local place.
  CharCuff* cuff = MakeCuff("wrist.cuff");
  cuff->SetTransParent(mArm, false);
  cuff->SetLocalPos(Vector3(0, 0, 1));
  Transform arm;
  arm.m = AxisRot(Vector3(0, 1, 0), 0.7f);
  arm.v.Set(5, -3, 2);
  mArm->SetLocalXfm(arm);
  RndMesh* m = MakeMesh("m.mesh", {{9, 0, 2}, {9, 0, 1}}, {0, 0});
  cuff->DeformObjects(mObjects, nullptr);
  ExpectTable(m, {{3.05f, 0, 2}, {2.6f, 0, 1}});
}

TEST_F(CuffTest, BoneSlotsPastTheMaskAreNoticedAndLeftAlone) {
  RndMesh* m = MakeMesh("big.mesh", {{9, 0, 1}, {9, 0, 1}}, {0, 40});
  m->Bones().resize(41);
  m->SetBone(40, mHand, false);
  CharCuff* cuff = MakeCuff("wrist.cuff");
  NoticeCatcher notices;
  cuff->DeformObjects(mObjects, nullptr);
  EXPECT_TRUE(notices.Saw("bone slot 40"));
  ExpectTable(m, {{3.05f, 0, 1}, {9, 0, 1}});
  // A vertex naming slot 40 with only slot 40 bound is never tucked either.
  RndMesh* only = MakeMesh("only.mesh", {{9, 0, 1}}, {40});
  only->Bones().resize(41);
  only->SetBone(0, nullptr, false);
  only->SetBone(1, nullptr, false);
  only->SetBone(40, mHand, false);
  cuff->DeformObjects(mObjects, nullptr);
  ExpectTable(only, {{9, 0, 1}});
}

TEST_F(CuffTest, TheCuffsOfADirectoryTuckTheMeshesTheirCategoryMerged) {
  RndMesh* shirt = MakeMesh("shirt.mesh", {{9, 0, 1}}, {0});
  RndMesh* jeans = MakeMesh("jeans.mesh", {{9, 0, 1}}, {0});
  CharCuff* cuff = MakeCuff("wrist.cuff");
  cuff->SetCategory(Symbol("torso"));
  // Without an outfit loader nothing changes.
  CharCuff::DeformAll(mChar, &mSync);
  ExpectNear(shirt->Verts()[0].pos, Vector3(9, 0, 1));
  EXPECT_TRUE(mSync.mMeshes.empty());

  OutfitLoader* loader = Make<OutfitLoader>("outfits");
  loader->SetType(Symbol("cuffed"));
  ASSERT_NE(loader->FindCategory(Symbol("torso"), false), nullptr);
  loader->FindCategory(Symbol("torso"), false)->mObjects.push_back(shirt);
  loader->FindCategory(Symbol("legs"), false)->mObjects.push_back(jeans);
  // A category with nothing merged, or one the loader does not have, changes nothing.
  for (const char* none : {"legs_none", ""}) {
    cuff->SetCategory(Symbol(none));
    CharCuff::DeformAll(mChar, &mSync);
  }
  EXPECT_TRUE(mSync.mMeshes.empty());
  cuff->SetCategory(Symbol("torso"));
  CharCuff::DeformAll(mChar, &mSync);
  ExpectNear(shirt->Verts()[0].pos, Vector3(3.05f, 0, 1));
  ExpectNear(jeans->Verts()[0].pos, Vector3(9, 0, 1));  // another category's mesh
  EXPECT_EQ(mSync.mMeshes, std::vector<RndMesh*>{shirt});
}

TEST_F(CuffTest, TheStoredFormAndItsOlderRevisions) {
  CharCuff* cuff = MakeCuff("wrist.cuff");
  cuff->SetTransParent(mHand, false);
  RndMesh* m = MakeMesh("m.mesh", {}, {});
  cuff->Ignore().push_back(m);
  cuff->SetCategory(Symbol("torso"));
  cuff->SetEccentricity(1.5f);
  cuff->SetOpenEnd(true);
  MemStream x;
  cuff->RndTransformable::Save(x);
  MemStream want;
  want << uint32_t(8);
  ObjectPart(want);
  want.Write(x.Buffer(), x.BufferSize());
  want << 1.9f << -2.9f << 2.6f << 0.0f << 3.5f << 2.0f << (2.6f + 0.5f) << true << "bone_arm" << 1.5f << Symbol("torso")
       << int32_t(1) << "m.mesh";
  const std::string bytes = SavedPart(cuff);
  EXPECT_EQ(bytes, Bytes(want));
  CharCuff* back = Make<CharCuff>("back.cuff");
  LoadPart(back, bytes);
  EXPECT_EQ(SavedPart(back), bytes);

  // Revision 1: no outer radius, open end, bone (the parent), eccentricity, category or ignore.
  MemStream r1;
  r1 << uint32_t(1);
  ObjectPart(r1);
  r1.Write(x.Buffer(), x.BufferSize());
  r1 << 1.0f << -2.0f << 2.0f << 0.0f << 3.0f << 1.0f;
  CharCuff* old = Make<CharCuff>("old.cuff");
  LoadPart(old, Bytes(r1));
  EXPECT_FLOAT_EQ(old->OuterRadius(), 2.5f);
  EXPECT_FALSE(old->OpenEnd());
  EXPECT_EQ(old->Bone(), mHand);
  EXPECT_EQ(old->GetEccentricity(), 1);
  EXPECT_EQ(old->Category(), Symbol());
  EXPECT_TRUE(old->Ignore().empty());
  EXPECT_EQ(old->Offset(0), -2);
  EXPECT_EQ(old->RingRadius(2), 3);
}
}  // namespace
