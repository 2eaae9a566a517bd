// Character drawing: which level of detail and which of its parts each pass and draw mode draws,
// the self-shadow bracket, the bounding sphere and the bone it follows, the planar shadow through
// shadow bones, and the screen size for a camera.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CharTestUtil.h"
#include "character/CharWalk.h"
#include "character/Waypoint.h"
#include "render/Cam.h"

namespace {
using Log = std::vector<std::string>;

// Three levels, each with an opaque and a translucent group of one drawable; the character's own
// drawable; a shadow group of one drawable.
class LodTest : public CharTest {
 protected:
  // Only body hangs directly in the character; the other drawables sit in groups. Each has a name
  // of its own, so the log tells which part of which level was drawn.
  LodTest() {
    MakeDraw("body");
    for (int i = 0; i < 3; i++) {
      std::string n = std::to_string(i);
      RndGroup* opaque = Make<RndGroup>(("lod" + n + ".grp").c_str());
      MakeDraw(("lod" + n).c_str(), opaque);
      RndGroup* trans = Make<RndGroup>(("trans" + n + ".grp").c_str());
      MakeDraw(("trans" + n).c_str(), trans);
      Character::Lod lod(mChar);
      lod.group = opaque;
      lod.transGroup = trans;
      mChar->Lods().push_back(lod);
    }
    RndGroup* shadow = Make<RndGroup>("shadow.grp");
    MakeDraw("shadow", shadow);
    mChar->SetShadow(shadow);
    // Synced last, with levels and shadow in place: their groups must be out of the character's
    // own draw list, or they would be drawn whatever the level.
    mChar->SyncObjects();
  }
  // Draws once and returns the names in the order drawn. The pass is set back to 0 so that later
  // draws are ordinary ones; the forced level and the mode stay on the character.
  Log Drawn(int forced, Character::DrawMode mode, int pass) {
    LoggedDraw::sLog.clear();
    mChar->SetForcedLod(forced);
    mChar->SetDrawMode(mode);
    mRnd.SetDrawPass(pass);
    mChar->Draw();
    mRnd.SetDrawPass(0);
    return LoggedDraw::sLog;
  }
};

struct LodCase {
  int forced;
  Character::DrawMode mode;
  int pass;
  Log drawn;
  int lastLod;  // -1: not drawn, the last level stays
};

// Level 7 is held to the last one, 2, and -1 ends at level 0 here. The character's own drawables
// go with the opaque part, so translucent mode leaves out body. Passes 2 and 3 draw the shadow
// group instead, though not in translucent mode; pass 4 draws nothing.
TEST_F(LodTest, EachPassAndModeDrawsItsPartsOfTheClampedLevel) {
  const LodCase cases[] = {
      {7, Character::kCharDrawAll, 0, {"body", "lod2", "trans2"}, 2},
      {-1, Character::kCharDrawAll, 0, {"body", "lod0", "trans0"}, 0},
      {1, Character::kCharDrawOpaque, 0, {"body", "lod1"}, 1},
      {1, Character::kCharDrawTranslucent, 0, {"trans1"}, 1},
      {1, Character::kCharDrawAll, 2, {"shadow"}, -1},
      {1, Character::kCharDrawAll, 3, {"shadow"}, -1},
      {1, Character::kCharDrawTranslucent, 2, {}, -1},
      {1, Character::kCharDrawAll, 4, {}, -1},
  };
  for (const LodCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "forced " << c.forced << ", mode " << c.mode << ", pass " << c.pass);
    // Read before the draw, because a pass that draws no level must leave the last level as an
    // earlier row set it.
    int before = mChar->LastLod();
    EXPECT_EQ(Drawn(c.forced, c.mode, c.pass), c.drawn);
    EXPECT_EQ(mChar->LastLod(), c.lastLod < 0 ? before : c.lastLod);
  }
}

TEST_F(LodTest, LevelGroupsAndTheShadowLeaveTheDrawList) {
  std::vector<std::string> draws;
  for (const auto& e : mChar->Draws()) draws.push_back(e.obj->Name());
  EXPECT_EQ(draws, (std::vector<std::string>{"body"}));
  // Changing the shadow puts the old group back.
  mChar->SetShadow(nullptr);
  draws.clear();
  for (const auto& e : mChar->Draws()) draws.push_back(e.obj->Name());
  EXPECT_EQ(draws, (std::vector<std::string>{"body", "shadow.grp"}));
}

TEST_F(LodTest, WithoutLevelsOnlyTheOwnDrawListIsDrawn) {
  mChar->Lods().clear();
  EXPECT_EQ(Drawn(0, Character::kCharDrawAll, 0), (Log{"body"}));
  EXPECT_EQ(Drawn(0, Character::kCharDrawTranslucent, 0), (Log{}));
}

TEST_F(LodTest, SelfShadowBracketsOnlyOrdinaryOpaqueDrawsOfTheNearLevels) {
  mChar->SetSelfShadow(true);
  // A reset marks the end of one self-shadow bracket. Levels 0 and 1 get it and level 2 does not;
  // a translucent draw or a shadow pass gets none even at level 0.
  struct {
    int forced;
    Character::DrawMode mode;
    int pass;
    int resets;
  } cases[] = {
      {-1, Character::kCharDrawAll, 0, 1}, {1, Character::kCharDrawOpaque, 0, 1},
      {2, Character::kCharDrawAll, 0, 0},  {0, Character::kCharDrawTranslucent, 0, 0},
      {0, Character::kCharDrawAll, 2, 0},
  };
  for (const auto& c : cases) {
    mRnd.mShadowResets = 0;
    Drawn(c.forced, c.mode, c.pass);
    EXPECT_EQ(mRnd.mShadowResets, c.resets) << "forced " << c.forced << ", pass " << c.pass;
    EXPECT_EQ(mChar->ForcedLod(), c.forced);
  }
}

// ---- The bounding sphere --------------------------------------------------------------------------

class SphereTest : public CharTest {};

TEST_F(SphereTest, TheSphereHoldsTheNamedBonesAndTheArmsRaised) {
  // A lone bone gives its own place with a margin of 0.1. The arm is 30 long from clavicle to
  // hand, so raised it reaches z = 50 + 30 = 80, and the centre goes there. In the last case the
  // two bone_ transforms, at 0 and 4 on x, give the centre 2 and the radius 2 + 0.1, while the one
  // at 50 is left out.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, Vector3>> bones;
    Sphere want;
  } cases[] = {
      {"the head alone", {{"bone_head.mesh", {0, 0, 5}}}, Sphere(Vector3(0, 0, 5), 0.1f)},
      {"one arm", {{"bone_L-clavicle.trans", {10, 0, 50}}, {"bone_L-hand.mesh", {10, 30, 50}}},
       Sphere(Vector3(10, 0, 80), 7)},
      {"a hand without its clavicle adds nothing", {{"bone_R-hand.trans", {1, 1, 1}}, {"bone_L-toe.mesh", {0, 2, 0}}},
       Sphere(Vector3(0, 2, 0), 0.1f)},
      {"no named bones: every bone", {{"bone_a", {0, 0, 0}}, {"bone_b", {4, 0, 0}}, {"other", {50, 0, 0}}},
       Sphere(Vector3(2, 0, 0), 2.1f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Character* ch = new Character;
    ch->SetName("ch", ch);
    for (const auto& [name, pos] : c.bones) {
      RndTransformable* t = new RndTransformable;
      t->SetName(name, ch);
      t->SetLocalPos(pos);
      t->SetTransParent(ch, false);
    }
    // The character's own place does not enter: the sphere is in its frame.
    ch->SetLocalXfm(CharAt(100, 0, 0));
    ch->CalcBoundingSphere();
    ExpectNear(ch->Bounding().center, c.want.center);
    EXPECT_NEAR(ch->Bounding().radius, c.want.radius, 1e-4f);
    EXPECT_EQ(ch->LocalXfm().v, Vector3(100, 0, 0));
    Sphere world;
    ASSERT_TRUE(ch->MakeWorldSphere(world, false));
    ExpectNear(world.center, c.want.center + Vector3(100, 0, 0));
    delete ch;
  }
}

TEST_F(SphereTest, WithoutBonesTheSkinnedVerticesCount) {
  RndMesh* mesh = Make<RndMesh>("body.mesh");
  mesh->SetNumVerts(2);
  mesh->Verts().begin()[0].pos.Set(0, 0, 0);
  mesh->Verts().begin()[1].pos.Set(0, 6, 0);
  // The mesh's own place counts: the vertices lie at (1, 0, 0) and (1, 6, 0), which gives the
  // centre (1, 3, 0) and half the distance, 3, plus a margin of 0.001.
  mesh->SetLocalPos(Vector3(1, 0, 0));
  mChar->CalcBoundingSphere();
  ExpectNear(mChar->Bounding().center, Vector3(1, 3, 0));
  EXPECT_NEAR(mChar->Bounding().radius, 3.001f, 1e-4f);
}

TEST_F(SphereTest, TheWorldSphereFollowsItsBaseAndStaysPutWhenTheBaseChanges) {
  Sphere untouched(Vector3(9, 9, 9), 9);
  Sphere s = untouched;
  EXPECT_FALSE(mChar->MakeWorldSphere(s, false));
  EXPECT_EQ(s, untouched);

  MakeBone("bone_head.mesh", Vector3(0, 0, 5), mChar);
  mChar->CalcBoundingSphere();
  RndTransformable* pelvis = MakeBone("bone_pelvis", Vector3(0, 0, 3), mChar);
  pelvis->DirtyLocalXfm().m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  Sphere before, after;
  ASSERT_TRUE(mChar->MakeWorldSphere(before, false));
  // Changing the base restates the centre in the new base's frame, from (0, 0, 5) to (0, 0, 2)
  // under a pelvis at z = 3, so the world sphere does not jump.
  mChar->SetSphereBase(pelvis);
  ASSERT_TRUE(mChar->MakeWorldSphere(after, false));
  ExpectNear(after.center, before.center);
  EXPECT_EQ(mChar->SphereBase(), pelvis);

  // The sphere moves with the bone.
  pelvis->SetLocalPos(Vector3(2, 0, 3));
  ASSERT_TRUE(mChar->MakeWorldSphere(after, false));
  ExpectNear(after.center, before.center + Vector3(2, 0, 0));

  // Null makes the character its own base. The centre is carried over from where the pelvis last
  // held it, (2, 0, 5), and does not go back to the calculated place.
  mChar->SetSphereBase(nullptr);
  EXPECT_EQ(mChar->SphereBase(), static_cast<RndTransformable*>(mChar));
  Sphere back;
  ASSERT_TRUE(mChar->MakeWorldSphere(back, false));
  ExpectNear(back.center, after.center);

  // Deleting the base makes the character its own again.
  mChar->SetSphereBase(pelvis);
  delete pelvis;
  EXPECT_EQ(mChar->SphereBase(), static_cast<RndTransformable*>(mChar));
}

TEST_F(SphereTest, ScreenSizeIsThatOfAUnitSphereAtTheCentre) {
  RndCam* cam = Make<RndCam>("cam");
  cam->SetFrustum(1, 1000, float(M_PI / 2));
  EXPECT_EQ(mChar->ComputeScreenSize(nullptr), 1);
  // A sphere of radius 5 about the character: across the near plane at the eye, not outside.
  mChar->SetBounding(Sphere(Vector3(0, 0, 0), 5));
  mChar->UpdateSphere();
  // The size is 1 over the distance, 1 / 10 = 0.1, not scaled by the radius of 5. The radius
  // matters for being in view: at y = -10 the sphere spans -15 to -5, wholly behind the camera,
  // and the size is 0. At the eye the distance is 0 and a huge value is returned.
  struct {
    Vector3 at;
    float want;
  } cases[] = {{{0, 10, 0}, 0.1f}, {{0, 20, 0}, 0.05f}, {{0, -10, 0}, 0}, {{0, 0, 0}, 1e30f}};
  for (const auto& c : cases) {
    mChar->SetLocalPos(c.at);
    EXPECT_FLOAT_EQ(mChar->ComputeScreenSize(cam), c.want) << c.at.y;
  }
}

// ---- The planar shadow ------------------------------------------------------------------------

class ShadowTest : public CharTest {
 protected:
  // In the world the hip stands at (3, 4, 5) and the knee at (3, 4, 3). The leg reaches its bones
  // through its skinning list and the foot through its parent, the two kinds of link that the
  // shadow has to redirect.
  ShadowTest() {
    mHip = MakeBone("bone_hip", Vector3(3, 4, 5), mChar);
    mKnee = MakeBone("bone_knee", Vector3(0, 0, -2), mHip);
    mShadowGrp = Make<RndGroup>("shadow.grp");
    mLeg = Make<RndMesh>("leg.mesh");
    mLeg->Bones().resize(2);
    mLeg->SetBone(0, mHip, false);
    mLeg->SetBone(1, mKnee, false);
    mFoot = Make<RndMesh>("foot.mesh");
    mFoot->SetTransParent(mHip, false);
    mShadowGrp->AddObject(mLeg);
    mShadowGrp->AddObject(mFoot);
    MakeDraw("shadow", mShadowGrp);
    mChar->SetShadow(mShadowGrp);
    mChar->SyncObjects();
  }
  ShadowBone* BoneOf(RndTransformable* t) { return dynamic_cast<ShadowBone*>(t); }

  RndTransformable* mHip;
  RndTransformable* mKnee;
  RndGroup* mShadowGrp;
  RndMesh* mLeg;
  RndMesh* mFoot;
};

TEST_F(ShadowTest, TheShadowGroupsMeshesDrawWithShadowBonesUntilUnhooked) {
  // Three links, two of the leg and one of the foot, share two shadow bones, since the hip is used
  // twice.
  ASSERT_EQ(mChar->ShadowBones().size(), 2u);
  ShadowBone* hip = BoneOf(mLeg->Bones()[0].bone);
  ASSERT_NE(hip, nullptr);
  EXPECT_EQ(hip->Source(), mHip);
  EXPECT_EQ(BoneOf(mLeg->Bones()[1].bone)->Source(), mKnee);
  EXPECT_EQ(mFoot->TransParent(), static_cast<RndTransformable*>(hip)) << "one shadow bone per source";
  EXPECT_EQ(mChar->AddShadowBone(mHip), hip);
  EXPECT_EQ(mChar->AddShadowBone(nullptr), nullptr);

  // Unhooking must restore both kinds of link, or the meshes would go on pointing at shadow bones
  // the character no longer keeps.
  mChar->UnhookShadow();
  EXPECT_TRUE(mChar->ShadowBones().empty());
  EXPECT_EQ(mLeg->Bones()[0].bone, mHip);
  EXPECT_EQ(mLeg->Bones()[1].bone, mKnee);
  EXPECT_EQ(mFoot->TransParent(), mHip);
}

TEST_F(ShadowTest, ShadowBonesAreProjectedAlongTheLightOntoTheGround) {
  // A light looking straight down from above: its y axis is the world's -z.
  Transform light;
  light.m.Set(1, 0, 0, 0, 0, -1, 0, 1, 0);
  light.v.Set(0, 0, 10);
  LoggedDraw::sLog.clear();
  mChar->DrawShadow(light, Plane(0, 0, 1, 0));
  EXPECT_EQ(LoggedDraw::sLog, (Log{"shadow"}));
  // AddShadowBone serves as a lookup here, since the bone exists already. Hip and knee differ only
  // in height, so straight down both land on (3, 4, 0).
  ExpectNear(mChar->AddShadowBone(mHip)->WorldXfm().v, Vector3(3, 4, 0));
  ExpectNear(mChar->AddShadowBone(mKnee)->WorldXfm().v, Vector3(3, 4, 0));
  // A slanted plane through the origin: x + z = 0 under the hip is at z = -3.
  mChar->DrawShadow(light, Plane(float(M_SQRT1_2), 0, float(M_SQRT1_2), 0));
  ExpectNear(mChar->AddShadowBone(mHip)->WorldXfm().v, Vector3(3, 4, -3));
}

TEST_F(ShadowTest, ALightAlongTheGroundOrAHiddenShadowDrawsNothing) {
  Transform light;
  // A reset transform has its y axis along the world's y, parallel to the ground. A projection
  // along it never meets the plane and would divide by zero, hence the check for finite places
  // below.
  light.Reset();
  LoggedDraw::sLog.clear();
  mChar->DrawShadow(light, Plane(0, 0, 1, 0));
  EXPECT_TRUE(LoggedDraw::sLog.empty());
  for (ShadowBone* b : mChar->ShadowBones()) {
    const Transform& t = b->WorldXfm();
    EXPECT_TRUE(std::isfinite(t.v.x) && std::isfinite(t.v.y) && std::isfinite(t.v.z));
  }
  light.m.Set(1, 0, 0, 0, 0, -1, 0, 1, 0);
  mShadowGrp->SetShowing(false);
  mChar->DrawShadow(light, Plane(0, 0, 1, 0));
  // Shown again, so that the next draw can be stopped only by the hidden character.
  mShadowGrp->SetShowing(true);
  mChar->SetShowing(false);
  mChar->DrawShadow(light, Plane(0, 0, 1, 0));
  EXPECT_TRUE(LoggedDraw::sLog.empty());
}
}  // namespace
