// The band of the data root (world/shared/chars.vesk and char/NAME/*), made by scenetool: the
// members load with their skeleton, clips, face and outfit loader; dressed, they wear their
// outfits and instruments on their own bones, each drawn once and a hidden one not at all; their
// clips keep the song's beat across their ends, the strum lands on the demo's guitar gems and the
// big ending raises the arms; the singer's jaw opens on a sung syllable of the demo's lip sync; a
// missing or damaged outfit is named and the rest loads; on the foundry's stage their eyes and
// heads follow the points of interest they choose and the show's attention; and the four, dressed
// and lit, drawn on the software rasteriser against their golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/Synth.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/LayerDir.h"
#include "bandobjects/OutfitConfig.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "character/CharEyes.h"
#include "character/CharInterest.h"
#include "character/Char.h"
#include "character/CharClip.h"
#include "character/CharClipDriver.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharDriverMidi.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharServoBone.h"
#include "character/OutfitLoader.h"
#include "character/CharFaceServo.h"
#include "character/CharCollide.h"
#include "character/CharHair.h"
#include "character/CharSleeve.h"
#include "character/CharForeTwist.h"
#include "character/CharNeckTwist.h"
#include "character/CharUpperTwist.h"
#include "character/CharIKHand.h"
#include "character/CharIKHead.h"
#include "math/Rot.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "render/NullRnd.h"
#include "render/Wind.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "songdata/GameGemList.h"
#include "songdata/MidiParser.h"
#include "songdata/SongDataTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"
#include "support/TempDir.h"
#include "util/BufStream.h"
#include "util/FilePath.h"
#include "util/MakeString.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "world/LightPreset.h"
#include "character/Waypoint.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {
// The shipped band configuration with the clip types and the shared skeleton it needs, and the
// venue's, whose outfit loader entry holds the band's loader types as in the game.
std::string BandConfig() {
  return "#define kCharBody (1)\n#define kCharFace (2)\n"
         "(rnd (gpu_queue 1048576) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"
         " (objects (CharClipSamples (types (body (resource main_skel \"kCharBody\")) (face (resource main_skel \"kCharFace\"))))"
         " (CharBoneDir (types) (resources \"char/skeleton/main_skel.vesk\")) " +
         SourceDataText("config/band.dta") + SourceDataText("config/venue.dta") + ")";
}

const char* const kMembers[] = {"dorvil", "dunmo", "fenwy", "oskel"};
const char* const kInstruments[] = {"guitar1", "bass1", "none", "kit1"};

// The band loaded as the director loads it, and what a test does with it.
class BandData {
 public:
  BandData() {
    FilePathTracker tracker(FileMakePath(FileRoot(), "world"));
    mChars = DirLoader::LoadObjects(FilePath("shared/chars.vesk"), nullptr, nullptr);
  }
  ~BandData() { delete mChars; }
  TqCharacter* Member(int i) const { return mChars ? mChars->Find<TqCharacter>(kMembers[i], false) : nullptr; }
  // Dressed in one outfit and its own instrument, loaded at once, standing in its stance.
  void Dress(const char* outfit) {
    for (int i = 0; i < 4; i++) {
      TqCharacter* c = Member(i);
      ASSERT_NE(c, nullptr) << kMembers[i];
      c->SetOutfits(Symbol(outfit), Symbol("none"), {Symbol(kInstruments[i])});
      c->StartLoad(false);
      c->Enter();
      c->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(c)), DataNode(Symbol("override_group")), DataNode("")).Ptr(), true);
    }
  }
  // The song moved on to a beat at 120 a minute in frames of an eighth of a beat, every member
  // polled each frame.
  void At(float beat) {
    do {
      mBeat = std::min(beat, mBeat + 0.125f);
      TheTaskMgr.SetSecondsAndBeat(mBeat * 0.5f, mBeat, false);
      for (int i = 0; i < 4; i++) {
        if (TqCharacter* c = Member(i)) c->Poll();
      }
    } while (mBeat < beat);
  }
  float mBeat = 0;
  ObjectDir* mChars = nullptr;
};

// A drawable that counts how often it is drawn.
class CountedDraw : public RndDrawable {
 public:
  void DrawShowing() override { mDrawn++; }
  int mDrawn = 0;
};

// The world rotation of a bone about its hinge (the frame's z), degrees.
float HingeDegrees(RndTransformable* bone) {
  return std::atan2(bone->LocalXfm().m.x.y, bone->LocalXfm().m.x.x) * 57.29578f;
}

// A member in a space of that scale, as a venue's band space holds the band, while it lasts.
class BandSpace {
 public:
  BandSpace(Character* member, float scale) : mMember(member) {
    mSpace.DirtyLocalXfm().m.x.x = mSpace.DirtyLocalXfm().m.y.y = mSpace.DirtyLocalXfm().m.z.z = scale;
    mMember->SetTransParent(&mSpace, false);
  }
  ~BandSpace() { mMember->SetTransParent(nullptr, false); }

 private:
  Character* mMember;
  RndTransformable mSpace;
};

// A world point in a member's own space and units.
Vector3 InMember(Character* c, const Vector3& world) {
  Transform inv;
  Invert(c->WorldXfm(), inv);
  Vector3 v;
  Multiply(world, inv, v);
  return v;
}

// How far an elbow is bent: the angle between the fore-arm and the upper arm (their x axes).
float ElbowBendDegrees(RndTransformable* foreArm) {
  Vector3 a, b;
  Normalize(foreArm->WorldXfm().m.x, a);
  Normalize(foreArm->TransParent()->WorldXfm().m.x, b);
  return std::acos(std::clamp(Dot(a, b), -1.f, 1.f)) * 57.29578f;
}

class BandMembers : public testing::Test {
 protected:
  BandMembers() : mConfig(BandConfig().c_str(), "config/tqgame.dta"), mOldRoot(DVDRoot()), mOldRnd(TheRnd), mOldCache(DirLoader::CacheMode()) {
    DVDSetRoot(ZORA_BUILD_DIR "/data");
    DirLoader::SetCacheMode(true);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndTex);
    REGISTER_OBJ_FACTORY(RndTexRenderer);
    REGISTER_OBJ_FACTORY(RndCam);
    RndWind::Init();
    CharInit();
    BandInit();
    TheRnd = &mRnd;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  ~BandMembers() override {
    // The layers' shared camera is made of this renderer's classes: the pixel tests make their own.
    delete LayerDir::sCam;
    LayerDir::sCam = nullptr;
    TheTaskMgr.Terminate();
    TheRnd = mOldRnd;
    DirLoader::SetCacheMode(mOldCache);
    DVDSetRoot(mOldRoot.c_str());
  }
  ScopedConfig mConfig;
  std::string mOldRoot;
  Rnd* mOldRnd;
  bool mOldCache;
  NullRnd mRnd;
};

TEST_F(BandMembers, TheBandLoadsAndWearsItsOutfitsOnItsOwnBones) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  ASSERT_NE(band.mChars->Find<ObjectDir>("dorvil", false), nullptr);
  EXPECT_NE(band.Member(0)->Find<RndWind>("world.wind", false), nullptr) << "the director takes the band's wind";
  band.Dress("stage_wear");
  for (int i = 0; i < 4; i++) {
    TqCharacter* c = band.Member(i);
    SCOPED_TRACE(kMembers[i]);
    ASSERT_NE(c->Find<CharDriver>("main.drv", false), nullptr);
    EXPECT_NE(c->Find<CharDriver>("main.drv", false)->GetClips(), nullptr);
    EXPECT_NE(c->GetLipSyncDriver(), nullptr);
    Character* hist = c->Find<Character>("hist", false);
    ASSERT_NE(hist, nullptr) << "the historical outfit arrived";
    RndMesh* torso = hist->Find<RndMesh>("torso.mesh", false);
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso->Bones()[1].bone.Ptr(), c->Find<RndTransformable>("bone_spine.trans", false)) << "skinned to the member's spine";
    EXPECT_EQ(c->CurrentInstrument() != nullptr, std::string(kInstruments[i]) != "none");
  }
  // The instruments come with the member: the guitar in front of the guitarist.
  Character* guitar = band.Member(0)->CurrentInstrument();
  ASSERT_NE(guitar, nullptr);
  const Vector3 at = guitar->Find<RndTransformable>("lower_bout.mesh", false)->WorldXfm().v - band.Member(0)->WorldXfm().v;
  EXPECT_LT(std::hypot(at.x, at.y), 15) << "at the guitarist's hip";
  EXPECT_NEAR(at.z, 39, 8);
  // Its frame is the member's own (posed where the guitar puts it), which hangs from the member's
  // spine, so that the guitar sways with the torso.
  RndTransformable* frame = band.Member(0)->Find<RndTransformable>("spot_guitar.trans", false);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(guitar->Find<RndTransformable>("lower_bout.mesh", false)->TransParent(), frame);
  EXPECT_EQ(frame->TransParent(), band.Member(0)->Find<RndTransformable>("bone_spine.trans", false));
  EXPECT_EQ(frame->LocalXfm(), guitar->Find<RndTransformable>("spot_guitar.trans", false)->LocalXfm());
  // Drawing the member draws its outfit and instrument once each; a hidden instrument not at all.
  {
    TqCharacter* dorvil = band.Member(0);
    Character* hist = dorvil->Find<Character>("hist", false);
    auto* inOutfit = new CountedDraw;
    inOutfit->SetName("counted", hist);
    auto* inGuitar = new CountedDraw;
    inGuitar->SetName("counted", guitar);
    hist->SyncObjects();
    guitar->SyncObjects();
    dorvil->SyncObjects();
    dorvil->Draw();
    EXPECT_EQ(inOutfit->mDrawn, 1);
    EXPECT_EQ(inGuitar->mDrawn, 1);
    guitar->SetShowing(false);
    dorvil->Draw();
    EXPECT_EQ(inOutfit->mDrawn, 2);
    EXPECT_EQ(inGuitar->mDrawn, 1) << "the hidden guitar is not drawn";
    guitar->SetShowing(true);
    delete inOutfit;
    delete inGuitar;
  }
  // A second outfit replaces the first.
  TqCharacter* fenwy = band.Member(2);
  fenwy->SetOutfits(Symbol("tux"), Symbol("none"), {});
  fenwy->StartLoad(false);
  Character* tux = fenwy->Find<Character>("hist", false);
  ASSERT_NE(tux, nullptr);
  EXPECT_EQ(fenwy->Find<OutfitLoader>("OutfitLoader.outfit", false)->FindCategory(Symbol("historical"), false)->mCurrent, 1);
}

TEST_F(BandMembers, TheirClipsKeepTheBeatAndTheBigEndingRaisesTheArms) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  TqCharacter* dorvil = band.Member(0);
  CharDriver* driver = dorvil->Find<CharDriver>("main.drv", false);
  RndTransformable* pelvis = dorvil->Find<RndTransformable>("bone_pelvis.trans", false);
  ASSERT_TRUE(driver && pelvis);
  // Entered off the beat, the idle clip still takes the song's beat, and keeps it as it plays
  // itself again at each end.
  band.At(0.375f);
  EXPECT_STREQ(dorvil->GroupName(), "stand");
  for (float at : {1.375f, 4.5f, 8.25f, 12.625f}) {
    band.At(at);
    ASSERT_NE(driver->FirstPlaying(), nullptr);
    EXPECT_NEAR(std::fmod(driver->FirstPlaying()->Beat(), 4.f), std::fmod(at, 4.f), 1e-3) << "at beat " << at;
  }
  // The bob: up on each beat, down between, the same every beat.
  float on[3], off[3];
  for (int b = 0; b < 3; b++) {
    band.At(float(b + 14));
    on[b] = pelvis->LocalXfm().v.z;
    band.At(float(b + 14) + 0.5f);
    off[b] = pelvis->LocalXfm().v.z;
  }
  for (int b = 0; b < 3; b++) {
    EXPECT_NEAR(on[b], on[0], 0.05f) << b;
    EXPECT_LT(off[b], on[b] - 0.3f) << "down between beats " << b;
  }
  // The big ending, asked for off the beat: his strumming arm is up over the head on the song's
  // beats (the clip's peaks on the odd ones), and stays above the shoulder while it loops; his
  // fretting hand keeps to the guitar's neck.
  dorvil->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(dorvil)), DataNode(Symbol("flourish"))).Ptr(), true);
  RndTransformable* hand = dorvil->Find<RndTransformable>("bone_R-hand.trans", false);
  RndTransformable* upper = dorvil->Find<RndTransformable>("bone_R-upperArm.trans", false);
  RndTransformable* head = dorvil->Find<RndTransformable>("bone_head.trans", false);
  band.At(17.5f);
  for (float t = 17.5f; t <= 26; t += 0.125f) {
    band.At(t);
    EXPECT_GT(hand->WorldXfm().v.z, upper->WorldXfm().v.z + 10) << "the hand above the shoulder at " << t;
    if (std::fmod(t, 2.f) != 1) continue;
    // The keyed lift: 170 degrees from hanging, the arm within 20 of straight up.
    Vector3 along;
    Normalize(upper->WorldXfm().m.x, along);
    EXPECT_GT(along.z, std::cos(20 / 57.29578f)) << "the arm straight up at " << t;
    EXPECT_GT(hand->WorldXfm().v.z, head->WorldXfm().v.z + 12) << "the hand over the head at " << t;
  }
}

// The drummer sits at his kit as his clips have him (their channels taken up by his bones even
// though his clip set arrives after his driver is given it): hips low on his kit's stool, thighs
// level, shins down.
TEST_F(BandMembers, TheDrummerSitsAtHisKit) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  band.At(2.5f);
  for (int i = 0; i < 4; i++) {
    CharServoBone* servo = band.Member(i)->Find<CharServoBone>("bone.servo", false);
    ASSERT_NE(servo, nullptr);
    EXPECT_EQ(servo->Meshes().size(), 25u) << kMembers[i] << "'s bones take up its clips' channels";
  }
  TqCharacter* oskel = band.Member(3);
  auto z = [&](TqCharacter* c, const char* bone) { return c->Find<RndTransformable>(bone, false)->WorldXfm().v.z; };
  const float floor = z(oskel, "bone_pelvis.trans") - oskel->Find<RndTransformable>("bone_pelvis.trans", false)->LocalXfm().v.z;
  EXPECT_LT(z(oskel, "bone_pelvis.trans") - floor, 25) << "his hips at a stool's height";
  EXPECT_NEAR(z(oskel, "bone_L-knee.trans"), z(oskel, "bone_L-thigh.trans"), 3) << "his thigh level";
  EXPECT_LT(HingeDegrees(oskel->Find<RndTransformable>("bone_L-knee.trans", false)), -70) << "his knee bent";
  EXPECT_LT(z(oskel, "bone_head.trans") - floor, z(band.Member(0), "bone_head.trans") - 10) << "his head below a standing member's";
  // On his kit's stool: its seat (2.5 high) right under his hips.
  ASSERT_NE(oskel->CurrentInstrument(), nullptr);
  auto* seat = oskel->CurrentInstrument()->Find<RndMesh>("throne.mesh", false);
  ASSERT_NE(seat, nullptr);
  EXPECT_TRUE(seat->Showing());
  const Vector3 hips = oskel->Find<RndTransformable>("bone_pelvis.trans", false)->WorldXfm().v;
  EXPECT_LT(std::hypot(seat->WorldXfm().v.x - hips.x, seat->WorldXfm().v.y - hips.y), 3) << "the seat under his hips";
  EXPECT_NEAR(seat->WorldXfm().v.z + 1.25f, hips.z, 2) << "his hips on the seat";
}

// The turn of a about the axis from u to v, both taken across the axis, radians.
float TurnAbout(const Vector3& axis, const Vector3& u, const Vector3& v) {
  Vector3 a;
  Normalize(axis, a);
  const Vector3 pu = u - a * Dot(u, a), pv = v - a * Dot(v, a);
  Vector3 c;
  Cross(pu, pv, c);
  return std::atan2(Dot(c, a), Dot(pu, pv));
}

// Each member's fore-arms carry twist bones that share the hand's turn about the arm: the inner
// one a third of the way, the outer one (halfway down the fore-arm) two thirds; they keep to the
// fore-arm's line and bend with the elbow while the member plays. The demo's clips keep the hands
// square to the arms, so the hands are also turned by hand.
TEST_F(BandMembers, TheForeArmsTwistBonesShareTheHandsTurn) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  for (int i = 0; i < 4; i++) {
    for (const char* side : {"L", "R"}) {
      for (const char* name : {"foreTwist1", "foreTwist2"}) {
        ASSERT_NE(band.Member(i)->FindObject(MakeString("bone_%s-%s.trans", side, name), false), nullptr) << kMembers[i];
      }
    }
  }
  auto check = [&](TqCharacter* c, const char* side) {
    auto bone = [&](const char* name) {
      return c->Find<RndTransformable>(MakeString("bone_%s-%s.trans", side, name), false)->WorldXfm();
    };
    const Transform fore = bone("foreArm"), hand = bone("hand"), inner = bone("foreTwist1"), outer = bone("foreTwist2");
    EXPECT_LT(Distance(inner.v, fore.v), 0.01f) << "the inner twist bone at the elbow";
    EXPECT_LT(Distance(outer.v, (fore.v + hand.v) * 0.5f), 0.1f) << "the outer one halfway to the wrist";
    for (const Transform* tb : {&inner, &outer}) {
      Vector3 a, b;
      Normalize(tb->m.x, a);
      Normalize(fore.m.x, b);
      EXPECT_GT(Dot(a, b), 0.999f) << "along the fore-arm";
    }
    // The hand's frame is the fore-arm's turned half round its length; a bent wrist moves the
    // turn seen across the arm a little from the one the twist takes.
    const float turn = TurnAbout(fore.m.x, fore.m.y, hand.m.y * -1);
    const float in = TurnAbout(fore.m.x, fore.m.y, inner.m.y);
    EXPECT_NEAR(in, turn / 3, 0.05f);
    EXPECT_NEAR(TurnAbout(fore.m.x, fore.m.y, outer.m.y), in * 2, 0.01f) << "the outer twice the inner";
    return turn;
  };
  for (float t = 0.5f; t <= 8; t += 0.5f) {
    band.At(t);
    for (int i = 0; i < 4; i++) {
      for (const char* side : {"L", "R"}) {
        SCOPED_TRACE(MakeString("%s %s at %g", kMembers[i], side, t));
        check(band.Member(i), side);
      }
    }
  }
  for (int i = 0; i < 4; i++) {
    TqCharacter* c = band.Member(i);
    for (const char* side : {"L", "R"}) {
      auto* twist = c->Find<CharForeTwist>(MakeString("%s_fore.twist", side), false);
      ASSERT_NE(twist, nullptr);
      auto* hand = c->Find<RndTransformable>(MakeString("bone_%s-hand.trans", side), false);
      for (float deg : {60.0f, -100.0f}) {
        SCOPED_TRACE(MakeString("%s %s turned %g", kMembers[i], side, deg));
        Transform x = hand->LocalXfm();
        Cvn::Matrix3 r;
        MakeRotMatrix(Vector3(deg * 0.0174533f, 0, 0), r, false);
        Multiply(r, x.m, x.m);
        hand->SetLocalXfm(x);
        twist->Poll();
        EXPECT_NEAR(std::fabs(check(c, side)), std::fabs(deg) * 0.0174533f, 0.3f);
        band.At(band.mBeat + 0.125f);
      }
    }
  }
}

// The upper arms' twist bones and the neck's share the turn of the bone they follow about its
// length: at rest they lie as their bone does; an upper arm turned about itself turns the inner
// twist bone a third of the way and the outer one two thirds; the head turned to the side turns
// the neck's twist bone half as far, and a nod turns it not at all.
TEST_F(BandMembers, TheUpperArmsAndNecksTwistBonesShareTheirBonesTurn) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  auto turned = [](RndTransformable* b, const Vector3& degrees) {
    Transform x = b->LocalXfm();
    Cvn::Matrix3 r;
    MakeRotMatrix(degrees * 0.0174533f, r, false);
    Multiply(r, x.m, x.m);
    b->SetLocalXfm(x);
  };
  for (int i = 0; i < 4; i++) {
    TqCharacter* c = band.Member(i);
    auto bone = [&](const char* name) { return c->Find<RndTransformable>(name, false); };
    for (const char* side : {"L", "R"}) {
      SCOPED_TRACE(MakeString("%s %s", kMembers[i], side));
      auto* twist = c->Find<CharUpperTwist>(MakeString("%s_upper.twist", side), false);
      ASSERT_NE(twist, nullptr);
      RndTransformable* upper = bone(MakeString("bone_%s-upperArm.trans", side));
      RndTransformable* inner = bone(MakeString("bone_%s-upperTwist1.trans", side));
      RndTransformable* outer = bone(MakeString("bone_%s-upperTwist2.trans", side));
      RndTransformable* fore = bone(MakeString("bone_%s-foreArm.trans", side));
      ASSERT_TRUE(upper && inner && outer && fore);
      twist->Poll();
      EXPECT_LT(Distance(inner->WorldXfm().v, upper->WorldXfm().v), 0.01f) << "the inner one at the shoulder";
      EXPECT_LT(Distance(outer->WorldXfm().v, (upper->WorldXfm().v + fore->WorldXfm().v) * 0.5f), 0.2f)
          << "the outer one halfway to the elbow";
      const auto turnOf = [&](RndTransformable* t) {
        return TurnAbout(upper->WorldXfm().m.x, t->WorldXfm().m.y, upper->WorldXfm().m.y) * 57.29578f;
      };
      for (RndTransformable* t : {inner, outer}) {
        Vector3 a, b;
        Normalize(t->WorldXfm().m.x, a);
        Normalize(upper->WorldXfm().m.x, b);
        EXPECT_GT(Dot(a, b), 0.9999f) << "along the upper arm";
        EXPECT_NEAR(turnOf(t), 0, 0.5f) << "untwisted at rest";
      }
      for (float deg : {60.0f, -100.0f}) {
        turned(upper, Vector3(deg, 0, 0));
        twist->Poll();
        EXPECT_NEAR(turnOf(inner), deg * 0.666f, 0.5f) << "turned " << deg;
        EXPECT_NEAR(turnOf(outer), deg * 0.333f, 0.5f) << "turned " << deg;
        turned(upper, Vector3(-deg, 0, 0));
      }
    }
    SCOPED_TRACE(kMembers[i]);
    auto* neck = c->Find<CharNeckTwist>("neck.twist", false);
    ASSERT_NE(neck, nullptr);
    RndTransformable* head = bone("bone_head.trans");
    RndTransformable* twistBone = bone("bone_neckTwist.trans");
    ASSERT_TRUE(head && twistBone);
    const auto sideways = [&] {
      return TurnAbout(Vector3(0, 0, 1), c->WorldXfm().m.y, twistBone->WorldXfm().m.y) * 57.29578f;
    };
    neck->Poll();
    EXPECT_NEAR(sideways(), 0, 0.5f) << "untwisted at rest";
    // The head's x runs down the neck: a turn about it is a turn to the side, about its z a nod.
    turned(head, Vector3(40, 0, 0));
    neck->Poll();
    EXPECT_NEAR(std::fabs(sideways()), 20, 0.5f) << "half the head's turn to the side";
    turned(head, Vector3(-40, 0, 0));
    turned(head, Vector3(0, 0, 30));
    neck->Poll();
    EXPECT_NEAR(sideways(), 0, 0.5f) << "a nod is no twist";
    Vector3 up;
    Normalize(twistBone->WorldXfm().m.x, up);
    EXPECT_GT(std::fabs(up.z), 0.9999f) << "the neck's twist bone stands along the neck";
  }
}

// Each ring's turn about an axis (degrees, its sign that of the last ring's) from the skinned
// places `before` to the mesh's skinned places now, a ring being `perRing` vertices.
std::vector<float> RingTurns(RndMesh* m, const std::vector<Vector3>& before, const Vector3& axis, int perRing) {
  std::vector<float> turns;
  for (int first = 0; first + perRing <= m->Verts().size(); first += perRing) {
    Vector3 was(0, 0, 0), now(0, 0, 0);
    std::vector<Vector3> after;
    for (int i = first; i < first + perRing; i++) {
      after.push_back(m->SkinVertex(m->Verts()[i], nullptr));
      was += before[size_t(i)], now += after.back();
    }
    was *= 1.f / float(perRing), now *= 1.f / float(perRing);
    float sum = 0;
    for (int i = 0; i < perRing; i++) sum += TurnAbout(axis, before[size_t(first + i)] - was, after[size_t(i)] - now);
    turns.push_back(sum / float(perRing) * 57.29578f);
  }
  if (!turns.empty() && turns.back() < 0) {
    for (float& t : turns) t = -t;
  }
  return turns;
}

std::vector<Vector3> SkinnedPlaces(RndMesh* m) {
  std::vector<Vector3> out;
  for (const RndMesh::Vert& v : m->Verts()) out.push_back(m->SkinVertex(v, nullptr));
  return out;
}

// The skin follows the twist bones: a member's wrist turned about the fore-arm turns the sleeve
// below the elbow more and more along the arm, not at the elbow and not only at the wrist; an
// upper arm turned about itself turns its sleeve from the shoulder down; the head turned to the
// side turns the neck from its foot up. Read back from the skinned meshes, ring by ring.
TEST_F(BandMembers, TheSkinTurnsAlongTheBonesWithTheTwists) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  band.At(1);
  constexpr int kPerRing = 13;
  auto turn = [](RndTransformable* b, float deg) {
    Transform x = b->LocalXfm();
    Cvn::Matrix3 r;
    MakeRotMatrix(Vector3(deg * 0.0174533f, 0, 0), r, false);
    Multiply(r, x.m, x.m);
    b->SetLocalXfm(x);
  };
  // Rising ring by ring (a little noise allowed), from about `from` to about `to`, and at ring
  // `mid` about `atMid`.
  auto rises = [](const std::vector<float>& t, float from, float to, size_t mid, float atMid) {
    ASSERT_GT(t.size(), mid);
    for (size_t i = 1; i < t.size(); i++) EXPECT_GT(t[i], t[i - 1] - 0.5f) << "ring " << i;
    EXPECT_NEAR(t.front(), from, 4) << "the first ring";
    EXPECT_NEAR(t.back(), to, 4) << "the last ring";
    EXPECT_NEAR(t[mid], atMid, 4) << "ring " << mid;
  };
  for (int i = 0; i < 4; i++) {
    TqCharacter* c = band.Member(i);
    auto bone = [&](const char* name) { return c->Find<RndTransformable>(name, false); };
    Character* hist = c->Find<Character>("hist", false);
    ASSERT_NE(hist, nullptr);
    for (const char* side : {"L", "R"}) {
      SCOPED_TRACE(MakeString("%s %s", kMembers[i], side));
      RndMesh* fore = hist->Find<RndMesh>(MakeString("%s_sleeve.mesh", side), false);
      RndMesh* upper = hist->Find<RndMesh>(MakeString("%s_upperSleeve.mesh", side), false);
      auto* foreTwist = c->Find<CharForeTwist>(MakeString("%s_fore.twist", side), false);
      auto* upperTwist = c->Find<CharUpperTwist>(MakeString("%s_upper.twist", side), false);
      RndTransformable* hand = bone(MakeString("bone_%s-hand.trans", side));
      RndTransformable* upperArm = bone(MakeString("bone_%s-upperArm.trans", side));
      RndTransformable* foreArm = bone(MakeString("bone_%s-foreArm.trans", side));
      ASSERT_TRUE(fore && upper && foreTwist && upperTwist && hand && upperArm && foreArm);
      ASSERT_EQ(fore->Verts().size(), 9 * kPerRing);
      ASSERT_EQ(upper->Verts().size(), 13 * kPerRing);
      // The wrist turned 75°: nothing at the elbow, two thirds of it from halfway to the wrist
      // (the fore-arm's outer twist bone's share), a third at the quarter ring between.
      foreTwist->Poll();
      std::vector<Vector3> before = SkinnedPlaces(fore);
      turn(hand, 75);
      foreTwist->Poll();
      {
        SCOPED_TRACE("the fore-arm");
        rises(RingTurns(fore, before, foreArm->WorldXfm().m.x, kPerRing), 0, 50, 2, 25);
      }
      turn(hand, -75);
      foreTwist->Poll();
      // The upper arm turned 60°: the shoulder shares the inner twist bone's third with the
      // clavicle, halfway down the outer one's two thirds, the elbow half that and half the whole.
      upperTwist->Poll();
      before = SkinnedPlaces(upper);
      turn(upperArm, 60);
      upperTwist->Poll();
      {
        SCOPED_TRACE("the upper arm");
        const std::vector<float> t = RingTurns(upper, before, upperArm->WorldXfm().m.x, kPerRing);
        // The elbow bent, the fore-arm's half turns less about the upper arm's line.
        rises(std::vector<float>(t.begin() + 4, t.end()), 10, 47, 4, 40);
      }
      turn(upperArm, -60);
      upperTwist->Poll();
    }
    SCOPED_TRACE(kMembers[i]);
    RndMesh* neck = c->Find<RndMesh>("neck.mesh", false);
    auto* neckTwist = c->Find<CharNeckTwist>("neck.twist", false);
    RndTransformable* head = bone("bone_head.trans");
    ASSERT_TRUE(neck && neckTwist && head);
    ASSERT_EQ(neck->Bones()[0].bone.Ptr(), bone("bone_neck.trans"));
    // The head turned 40° to the side: the neck's foot stays, its twist bone halfway up takes
    // half, and the top turns with the head.
    ASSERT_EQ(neck->Verts().size(), 11 * kPerRing);
    neckTwist->Poll();
    const std::vector<Vector3> before = SkinnedPlaces(neck);
    turn(head, 40);
    neckTwist->Poll();
    rises(RingTurns(neck, before, head->WorldXfm().m.x, kPerRing), 0, 40, 5, 20);
    turn(head, -40);
    neckTwist->Poll();
  }
}

// The guitarist's and the bassist's fretting hands hold their necks through the song: the hand
// IK puts the palm on the fret each instrument places, the elbow bent down and back as an arm
// bends, and the instrument the member picks moves the fret with it.
TEST_F(BandMembers, TheFrettingHandHoldsTheNeck) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  for (int i : {0, 1}) {
    TqCharacter* c = band.Member(i);
    SCOPED_TRACE(kMembers[i]);
    auto* ik = c->Find<CharIKHand>("left_hand.ikhand", false);
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->Weight(), 1) << "picking an instrument turns the hand's reach on";
    RndTransformable* wrist = c->Find<RndTransformable>("bone_L-hand.trans", false);
    RndTransformable* fret = c->Find<RndTransformable>("spot_fret.trans", false);
    RndTransformable* shoulder = c->Find<RndTransformable>("bone_L-upperArm.trans", false);
    RndTransformable* elbow = c->Find<RndTransformable>("bone_L-foreArm.trans", false);
    ASSERT_TRUE(wrist && fret && shoulder && elbow);
    RndMesh* neck = c->CurrentInstrument()->Find<RndMesh>("neck.mesh", false);
    RndMesh* hand = c->Find<RndMesh>("L_hand.mesh", false);
    ASSERT_TRUE(neck && hand);
    for (float t = 0.5f; t <= 8; t += 0.5f) {
      band.At(t);
      SCOPED_TRACE(t);
      EXPECT_LT(Length(wrist->WorldXfm().v - fret->WorldXfm().v), 0.1f) << "the wrist on the fret";
      // The palm (the hand's middle, 1.8 down from the wrist) within a hand's breadth of the
      // neck's axis, and not past either end of it.
      const Vector3 palm = wrist->WorldXfm().v + wrist->WorldXfm().m.x * 1.8f;
      Vector3 along;
      Normalize(neck->WorldXfm().m.x, along);
      const Vector3 d = palm - neck->WorldXfm().v;
      EXPECT_LT(Length(d - along * Dot(d, along)), 3) << "the palm around the neck";
      EXPECT_LT(std::fabs(Dot(d, along)), 9) << "along the neck";
      // The elbow lies below the line from shoulder to hand, and behind the hand (the member's
      // forward is its y).
      const Vector3 mid = (shoulder->WorldXfm().v + wrist->WorldXfm().v) * 0.5f;
      EXPECT_LT(elbow->WorldXfm().v.z, mid.z) << "the elbow hangs";
      const Vector3 fwd = c->WorldXfm().m.y;
      EXPECT_LT(Dot(elbow->WorldXfm().v, fwd), Dot(wrist->WorldXfm().v, fwd)) << "the elbow behind the hand";
    }
  }
}

// The singer at her microphone: her right hand holds it below its head whether she sings or not,
// and singing (the show's weight) her lips come to it; silent, her head stays where her clips
// hold it.
TEST_F(BandMembers, TheSingerHoldsHerMicrophoneAndSingsIntoIt) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  TqCharacter* fenwy = band.Member(2);
  ASSERT_NE(fenwy, nullptr);
  auto* ik = fenwy->Find<CharIKHead>("mic.ikhead", false);
  ASSERT_NE(ik, nullptr);
  EXPECT_EQ(fenwy->Property(Symbol("mic_ik"), true)->GetObj(), ik) << "the member's singing reach";
  RndTransformable* mouth = fenwy->Find<RndTransformable>("mouth.trans", false);
  RndTransformable* wrist = fenwy->Find<RndTransformable>("bone_R-hand.trans", false);
  RndMesh* mic = fenwy->Find<RndMesh>("mic.mesh", false);
  RndMesh* head = fenwy->Find<RndMesh>("mic_head.mesh", false);
  ASSERT_TRUE(mouth && wrist && mic && head);
  for (float sing : {1.0f, 0.0f}) {
    SCOPED_TRACE(sing);
    fenwy->SetSinging(sing);
    for (float t = 0.5f; t <= 6; t += 0.5f) {
      band.At(band.mBeat + 0.5f);
      SCOPED_TRACE(band.mBeat);
      const float lips = Length(mouth->WorldXfm().v - head->WorldXfm().v);
      if (sing > 0) {
        EXPECT_LT(lips, 2.2f) << "the lips at the microphone";
        EXPECT_GT(lips, 1.2f) << "the lips not through it";
      } else {
        EXPECT_GT(lips, 3.5f) << "the head stays back";
      }
      // The palm (1.8 down the hand from the wrist) around the microphone's body, below its head.
      const Vector3 palm = wrist->WorldXfm().v + wrist->WorldXfm().m.x * 1.8f;
      EXPECT_LT(Length(palm - mic->WorldXfm().v), 3) << "the hand on the microphone";
      EXPECT_LT(palm.z, head->WorldXfm().v.z) << "below its head";
    }
  }
}

// Each outfit takes its two colours, the top's and the trousers', from its own palette through
// its category's colour configuration, and another index recolours it as it is worn.
TEST_F(BandMembers, EachOutfitWearsItsPalettesColours) {
  struct Case {
    const char* outfit;
    const char* category;
    const char* name;
  };
  const Case cases[] = {{"stage_wear", "historical", "hist"}, {"tux", "historical", "hist"},
                        {"dream_coat", "dreamscape", "dream"}, {"tux", "dreamscape", "dream"}};
  for (const Case& k : cases) {
    BandData band;
    ASSERT_NE(band.mChars, nullptr);
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(MakeString("%s in %s %s", kMembers[i], k.category, k.outfit));
      TqCharacter* c = band.Member(i);
      const bool dream = std::string(k.category) == "dreamscape";
      c->SetOutfits(dream ? Symbol("none") : Symbol(k.outfit), dream ? Symbol(k.outfit) : Symbol("none"), {});
      c->StartLoad(false);
      Character* outfit = c->Find<Character>(k.name, false);
      ASSERT_NE(outfit, nullptr);
      auto* cfg = outfit->Find<OutfitConfig>(MakeString("%s.cfg", k.category), false);
      ASSERT_NE(cfg, nullptr);
      ASSERT_EQ(cfg->Colors().size(), 2u);
      const char* const mats[] = {"top.mat", "trousers.mat"};
      for (int o = 0; o < 2; o++) {
        const OutfitConfig::ColorOption& option = cfg->Colors()[o];
        ASSERT_EQ(option.mMats.size(), 1u);
        RndMat* mat = option.mMats[0].mMat;
        ColorPalette* pal = option.mMats[0].mPrimaryPalette;
        ASSERT_TRUE(mat && pal);
        EXPECT_STREQ(mat->Name(), mats[o]);
        ASSERT_GE(pal->NumColors(), 4);
        EXPECT_EQ(mat->GetColor(), pal->Colors()[option.mColorIndex]) << "the palette's colour at its index";
      }
      EXPECT_NE(outfit->Find<RndMat>("top.mat", false)->GetColor(), outfit->Find<RndMat>("trousers.mat", false)->GetColor());
      // Worn, another colour of the palette.
      cfg->SetColorIndex(0, 2);
      EXPECT_EQ(outfit->Find<RndMat>("top.mat", false)->GetColor(), cfg->Colors()[0].mMats[0].mPrimaryPalette->Colors()[2]);
    }
  }
}

// On stage each member's stage wear is a customisable character of its own that takes its
// member's look (its type's prefab in config/band.dta) once the member has taken it in: the
// description's two palette colours, the stickers of the badge's patch and the shirt's print in
// texture layers, the print and the badge moving with the member's own spine.
TEST_F(BandMembers, OnStageEachMemberWearsItsLook) {
  struct Look {
    int top, trousers;          // the outfit palette's indices
    std::vector<int> stickers;  // the badge's stickers, by index
    std::vector<int> colours;   // and their palette colours
  };
  const Look kLooks[] = {{0, 3, {0, 1}, {1, 2}}, {2, 1, {0, 2}, {4, 5}}, {0, 1, {0, 1}, {6, 0}}, {0, 3, {0, 2, 2}, {3, 0, 0}}};
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  NoticeCatcher notices;
  band.Dress("stage_wear");
  band.At(1);
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(kMembers[i]);
    const Look& look = kLooks[i];
    TqCharacter* c = band.Member(i);
    auto* outfit = dynamic_cast<CompositeCharacter*>(c->HistOutfit());
    ASSERT_NE(outfit, nullptr) << "the stage wear is a customisable character";
    EXPECT_EQ(c->CurrentOutfit(), outfit);
    auto* pal = outfit->Find<ColorPalette>("outfit.pal", false);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(outfit->Find<RndMat>("top.mat", false)->GetColor(), pal->GetColor(look.top));
    EXPECT_EQ(outfit->Find<RndMat>("trousers.mat", false)->GetColor(), pal->GetColor(look.trousers));
    PatchRenderer* badge = outfit->FindPatchRenderer(Symbol("historical"));
    ASSERT_NE(badge, nullptr);
    auto* patch = dynamic_cast<PatchDir*>(badge->Drawn());
    ASSERT_NE(patch, nullptr) << "the badge shows the description's patch";
    ASSERT_EQ(patch->Layers().size(), look.stickers.size());
    PatchLayer::LoadSticker(Symbol("badges"));
    for (size_t k = 0; k < look.stickers.size(); k++) {
      const PatchLayer& l = patch->Layers()[k];
      EXPECT_EQ(l.Category(), Symbol("badges"));
      EXPECT_EQ(l.StickerIndex(), look.stickers[k]);
      EXPECT_EQ(l.ColorIndex(), look.colours[k]);
      EXPECT_TRUE(l.HasSticker()) << "sticker " << k;
    }
    auto* layers = outfit->Find<LayerDir>("print.layers", false);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->Layers().size(), 3u);
    auto* print = outfit->Find<RndTexRenderer>("print.rndtex", false);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->Drawn(), static_cast<RndDrawable*>(layers));
    EXPECT_EQ(outfit->Find<RndMat>("print.mat", false)->GetDiffuseTex(), outfit->Find<RndTex>("print.tex", false));
    EXPECT_EQ(badge->OutputTexture(), outfit->Find<RndTex>("badge.tex", false));
    RndTransformable* spine = c->Find<RndTransformable>("bone_spine.trans", false);
    for (const char* mesh : {"print.mesh", "badge.mesh"}) {
      auto* m = outfit->Find<RndMesh>(mesh, false);
      ASSERT_NE(m, nullptr) << mesh;
      ASSERT_GT(m->NumBones(), 0) << mesh;
      EXPECT_EQ(m->Bones()[0].bone, spine) << mesh << " moves with the member's own spine";
    }
  }
  PatchLayer::UnloadAllStickers();
}

// The singer's pony tail hangs from the back of her head, swings after her as she moves and
// keeps out of her head, in her own units as in a venue's band space (inches in metres).
TEST_F(BandMembers, TheSingersPonyTailHangsAndSwingsAfterHer) {
  for (float scale : {1.0f, 0.0254f}) {
    SCOPED_TRACE(scale);
    BandData band;
    ASSERT_NE(band.mChars, nullptr);
    TqCharacter* fenwy = band.Member(2);
    BandSpace space(fenwy, scale);
    band.Dress("stage_wear");
    auto* hair = fenwy->Find<CharHair>("tail.hair", false);
    ASSERT_NE(hair, nullptr);
    ASSERT_EQ(hair->Strands().size(), 1u);
    const CharHair::Strand& tail = hair->Strands()[0];
    ASSERT_EQ(tail.points.size(), 5u);
    auto* skull = fenwy->Find<CharCollide>("head.coll", false);
    ASSERT_NE(skull, nullptr);
    RndTransformable* head = fenwy->Find<RndTransformable>("bone_head.trans", false);
    RndTransformable* root = tail.Root();
    // Every measure in her own units.
    auto local = [&](const Vector3& world) { return InMember(fenwy, world); };
    auto tip = [&] { return local(tail.points.back().pos) - local(root->WorldXfm().v); };
    auto checkHangs = [&] {
      EXPECT_LT(tip().z, -6) << "the tail hangs";
      EXPECT_GT(tip().z, -12) << "no longer than it is";
      EXPECT_LT(local(tail.points.back().pos).y - local(head->WorldXfm().v).y, -3) << "behind her head";
      for (const CharHair::Point& p : tail.points) {
        EXPECT_GT(Length(local(p.pos) - local(skull->WorldXfm().v)), skull->LocalRadius() - 0.3f) << "out of her head";
        // The bead drawn on the point's bone is its own size.
        EXPECT_NEAR(Length(p.bone->WorldXfm().m.x), scale, scale * 1e-3f);
        EXPECT_NEAR(Length(p.bone->WorldXfm().m.y), scale, scale * 1e-3f);
      }
      // Each bead's bone lies on its point's segment, so the drawn tail is where the strand is.
      for (size_t i = 1; i < tail.points.size(); i++) {
        EXPECT_LT(Length(local(tail.points[i].bone->WorldXfm().v) - local(tail.points[i - 1].pos)), 0.05f) << i;
      }
    };
    band.At(2);
    checkHangs();
    // A quick step to her left: the tip trails to her right, then swings back under the knot.
    const float before = tip().x;
    fenwy->DirtyLocalXfm().v -= fenwy->LocalXfm().m.x * 6;
    band.At(band.mBeat + 0.125f);
    EXPECT_GT(tip().x - before, 1) << "the tip lags behind the knot";
    band.At(band.mBeat + 8);
    EXPECT_LT(std::fabs(tip().x - before), 1) << "and settles back";
    checkHangs();
  }
}

// The singer's jacket has loose sleeves: a fold at each elbow that her outfit draws on the bone
// the sleeve swings, which stays within its reach of the elbow and swings after her moves, in
// her own units as in the venue's band space.
TEST_F(BandMembers, TheSingersLooseSleevesSwingAtHerElbows) {
  for (float scale : {1.0f, 0.0254f}) {
    SCOPED_TRACE(scale);
    BandData band;
    ASSERT_NE(band.mChars, nullptr);
    TqCharacter* fenwy = band.Member(2);
    BandSpace space(fenwy, scale);
    band.Dress("stage_wear");
    Character* jacket = fenwy->Find<Character>("hist", false);
    ASSERT_NE(jacket, nullptr);
    struct Side {
      const char* sleeve;
      const char* flap;
      const char* arm;
    };
    for (const Side& side : {Side{"L.sleeve", "L_flap", "bone_L-foreArm.trans"}, Side{"R.sleeve", "R_flap", "bone_R-foreArm.trans"}}) {
      SCOPED_TRACE(side.sleeve);
      ASSERT_NE(fenwy->Find<CharSleeve>(side.sleeve, false), nullptr);
      RndTransformable* bone = fenwy->Find<RndTransformable>(MakeString("%s.trans", side.flap), false);
      RndTransformable* elbow = fenwy->Find<RndTransformable>(side.arm, false);
      RndMesh* fold = jacket->Find<RndMesh>(MakeString("%s.mesh", side.flap), false);
      ASSERT_TRUE(bone && elbow && fold);
      EXPECT_EQ(fold->Bones()[0].bone.Ptr(), bone) << "the fold is drawn on the member's sleeve bone";
      auto offset = [&] { return (bone->WorldXfm().v - elbow->WorldXfm().v) * (1 / scale); };
      auto within = [&] {
        EXPECT_GT(Length(offset()), 1.8f - 0.3f - 0.01f);
        EXPECT_LT(Length(offset()), 1.8f + 0.4f + 0.01f);
        Vector3 along;
        Normalize(elbow->WorldXfm().m.x, along);
        EXPECT_LE(std::fabs(Dot(offset(), along)), 1.5f + 0.01f) << "by the elbow";
        EXPECT_NEAR(Length(bone->WorldXfm().m.z), scale, scale * 1e-3f) << "the fold at its own size";
      };
      band.At(band.mBeat + 1);
      within();
      const Vector3 before = offset();
      fenwy->DirtyLocalXfm().v -= fenwy->LocalXfm().m.x * 6;
      band.At(band.mBeat + 0.125f);
      EXPECT_GT(Length(offset() - before), 0.3f) << "it swings after her";
      within();
      band.At(band.mBeat + 8);
      within();
    }
  }
}

// The drummer's sticks come with his kit and are carried by his own hands: playing, a stick's
// tip comes down onto a drum head or the hi-hat every beat.
TEST_F(BandMembers, TheDrummersSticksComeDownOnTheKit) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  TqCharacter* oskel = band.Member(3);
  ASSERT_NE(oskel->CurrentInstrument(), nullptr);
  Character* kit = oskel->CurrentInstrument();
  RndMesh* sticks[] = {kit->Find<RndMesh>("L_stick.mesh", false), kit->Find<RndMesh>("R_stick.mesh", false)};
  ASSERT_TRUE(sticks[0] && sticks[1]);
  EXPECT_EQ(sticks[0]->TransParent(), oskel->Find<RndTransformable>("bone_L-hand.trans", false));
  EXPECT_EQ(sticks[1]->TransParent(), oskel->Find<RndTransformable>("bone_R-hand.trans", false));
  std::vector<RndMesh*> heads;
  for (const char* name : {"snare_top.mesh", "rack_tom_top.mesh", "floor_tom_top.mesh", "hihat_top.mesh"}) {
    heads.push_back(kit->Find<RndMesh>(name, false));
    ASSERT_NE(heads.back(), nullptr) << name;
  }
  oskel->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(oskel)), DataNode(Symbol("play"))).Ptr(), true);
  band.At(8);
  for (int beat = 8; beat < 12; beat++) {
    float nearest = 1e9f;
    for (float t = float(beat); t < float(beat + 1); t += 0.125f) {
      band.At(t);
      for (RndMesh* s : sticks) {
        // The tip: the stick's far end from the fist, 7.5 along its axis from its middle.
        Vector3 along;
        Normalize(s->WorldXfm().m.z, along);
        const float side = s == sticks[0] ? 1.f : -1.f;
        const Vector3 tip = s->WorldXfm().v + along * (7.5f * side);
        for (RndMesh* h : heads) nearest = std::min(nearest, Length(tip - h->WorldXfm().v));
      }
    }
    EXPECT_LT(nearest, 7) << "beat " << beat << ": no stick near a drum";
  }
}

// The shipped parser type of the configuration's MidiParser types, e.g. "guitar_strum", as the
// array "(NAME ...)".
DataArrayPtr ShippedParserType(const char* name) {
  const std::string text = SourceDataText("config/tqgame.dta");
  const size_t at = text.find(std::string("(") + name + "\n");
  if (at == std::string::npos) return DataArrayPtr(static_cast<DataArray*>(nullptr));
  size_t end = at;
  for (int depth = 0; end < text.size(); end++) {
    if (text[end] == '(') depth++;
    if (text[end] == ')' && --depth == 0) break;
  }
  return Array(text.substr(at, end + 1 - at).c_str());
}

// The guitarist's strumming hand strikes down (its elbow least bent) within a frame of every
// strummed gem of the demo's verse and chorus on expert (the chorus's forced strum off the
// eighth-note grid among them), read from the chart the build made; the strikes come from the
// song's strum events, which the shipped parser makes of the part's gems.
TEST_F(BandMembers, TheStrumLandsOnTheDemosGuitarGems) {
  TempDir dir;
  const std::string listing = dir.File("demo.txt");
  ASSERT_EQ(std::system((std::string(ZORA_BUILD_DIR) + "/tools/charttool dump " + ZORA_BUILD_DIR +
                         "/data/songs/demo/demo.mid >" + listing + " 2>/dev/null").c_str()),
            0);
  // The expert guitar part's gems: "    TICK MSms SLOTS [hopo] [sustain ...]".
  GameGemList part(0, 170);
  std::vector<float> strummed;
  bool offGrid = false;
  {
    std::ifstream in(listing);
    std::string line;
    bool guitar = false, expert = false;
    while (std::getline(in, line)) {
      if (line.rfind("track ", 0) == 0) guitar = line.find("\"PART GUITAR\"") != std::string::npos;
      if (line.rfind("  difficulty ", 0) == 0) expert = guitar && line.rfind("  difficulty 3:", 0) == 0;
      if (!expert || line.rfind("    ", 0) != 0) continue;
      int tick = 0;
      float ms = 0;
      char letters[8] = "";
      if (std::sscanf(line.c_str(), "%d %fms %7s", &tick, &ms, letters) != 3) continue;
      int slots = 0;
      for (const char* c = letters; *c; c++) slots |= 1 << int(std::string("grybo").find(*c));
      part.AddMultiGem(Gem(tick, slots));
      if (line.find(" hopo") != std::string::npos || tick < 7680 || tick >= 38400) continue;
      strummed.push_back(ms / 1000);  // the verse and the chorus
      offGrid = offGrid || tick % 240 != 0;
    }
  }
  ASSERT_GT(strummed.size(), 80u);
  ASSERT_TRUE(offGrid) << "the chorus's forced strum lies between the eighths";
  // The song's parser of the guitar's strum events, as the song's load makes it.
  DataArrayPtr type = ShippedParserType("guitar_strum");
  ASSERT_NE(type.Ptr(), nullptr);
  MidiParser::Init();
  MidiParser parser;
  parser.SetName("guitar_strum_parser", ObjectDir::sMainDir);
  parser.SetTypeDef(type.Ptr());
  std::vector<MidiParser::VocalEvent> texts;
  parser.ParseAll(&part, texts);
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  TqCharacter* dorvil = band.Member(0);
  CharDriverMidi* strum = dorvil->Find<CharDriverMidi>("strum.dmidi", false);
  ASSERT_NE(strum, nullptr);
  EXPECT_EQ(strum->ParserSource(), &parser) << "the strumming hand listens to the song's strum events";
  RndTransformable* arm = dorvil->Find<RndTransformable>("bone_R-foreArm.trans", false);
  RndTransformable* hips = dorvil->Find<RndTransformable>("bone_pelvis.trans", false);
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(hips, nullptr);
  band.At(14);
  dorvil->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(dorvil)), DataNode(Symbol("play"))).Ptr(), true);
  // The game's frames at 60 a second (120 beats a minute), the elbow's bend at each.
  constexpr float kFrame = 1.f / 60;
  std::vector<float> bend;
  float low = 1e9f, high = -1e9f;
  const int first = int(std::lround(7.5f / kFrame)), last = int(std::lround(40.5f / kFrame));
  parser.Reset(14);
  for (int f = int(std::lround(7 / kFrame)); f <= last; f++) {
    const float seconds = float(f) * kFrame;
    TheTaskMgr.SetSecondsAndBeat(seconds, seconds * 2, false);
    // As in the game's screen, the venue's members poll before the song sends its events.
    dorvil->Poll();
    if (f >= first) bend.push_back(ElbowBendDegrees(arm));
    low = std::min(low, hips->WorldXfm().v.z);
    high = std::max(high, hips->WorldXfm().v.z);
    parser.Poll();
  }
  EXPECT_LT(high - low, 1.5f) << "the strikes move the hand, not the body, which bobs on the beat";
  std::vector<float> strikes;
  for (size_t i = 1; i + 1 < bend.size(); i++) {
    if (bend[i] <= bend[i - 1] && bend[i] < bend[i + 1]) strikes.push_back(float(size_t(first) + i) * kFrame);
  }
  ASSERT_FALSE(strikes.empty());
  for (float g : strummed) {
    float nearest = 1e9f;
    for (float s : strikes) nearest = std::min(nearest, std::fabs(s - g));
    EXPECT_LE(nearest, kFrame * 1.01f) << "no strike within a frame of the gem at " << g << " s";
  }
}

TEST_F(BandMembers, TheSingersJawOpensOnASungSyllableOfTheDemo) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  TqCharacter* fenwy = band.Member(2);
  ASSERT_NE(fenwy, nullptr);
  std::ifstream file(ZORA_BUILD_DIR "/data/songs/demo/demo.lipsync", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  BufStream in(bytes.data(), int(bytes.size()));
  auto* lipsync = new CharLipSync;
  lipsync->SetName("demo.lipsync", fenwy);
  lipsync->Load(in);
  ASSERT_GT(lipsync->Frames(), 30);
  CharLipSyncDriver* driver = fenwy->GetLipSyncDriver();
  ASSERT_NE(driver, nullptr);
  driver->SetLipSync(lipsync);
  fenwy->Enter();
  // The first frame where the lip sync opens the mouth wide, and a silent one before the song.
  CharLipSync::PlayBack probe;
  probe.Set(lipsync, fenwy->Find<CharClipSet>("face_clips", false));
  int sung = -1;
  for (int f = 0; f < lipsync->Frames() && sung < 0; f++) {
    probe.Poll(float(f) / 30);
    float open = 0;
    for (const CharLipSync::PlayBack::Weight& w : probe.Weights()) {
      if (w.clip && std::string(w.clip->Name()) == "Ah") open = w.weight;
    }
    if (open > 0.6f) sung = f;
  }
  ASSERT_GE(sung, 0) << "the demo sings an open syllable";
  RndTransformable* jaw = fenwy->Find<RndTransformable>("bone_jaw.trans", false);
  ASSERT_NE(jaw, nullptr);
  TheTaskMgr.SetSecondsAndBeat(0, 0, false);
  fenwy->Poll();
  const float closed = HingeDegrees(jaw);
  // Its face servo poses what the lip sync added by the next poll.
  for (int f = 1; f >= 0; f--) {
    TheTaskMgr.SetSecondsAndBeat(float(sung - f) / 30, float(sung - f) / 15, false);
    fenwy->Poll();
  }
  EXPECT_NEAR(closed, 0, 1) << "silent before the song";
  EXPECT_LT(HingeDegrees(jaw), -10) << "open at frame " << sung;
}

TEST_F(BandMembers, AMissingOrDamagedOutfitIsNamedAndTheRestLoads) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  TqCharacter* dorvil = band.Member(0);
  OutfitLoader* loader = dorvil->Find<OutfitLoader>("OutfitLoader.outfit", false);
  ASSERT_NE(loader, nullptr);
  // A damaged copy of the outfit beside the data root's, under a folder of its own.
  TempDir dir;
  const std::string root = ZORA_BUILD_DIR "/data";
  const std::string copy = "char/test_damaged_" + std::to_string(::getpid());
  for (const char* f : {"historical/tux/gen/hist.vesk_wii", "instrument0/guitar1/gen/instrument0.vesk_wii"}) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + copy + "/" + f).parent_path());
    std::filesystem::copy_file(root + "/char/dorvil/" + f, root + "/" + copy + "/" + f);
  }
  std::filesystem::resize_file(root + "/" + copy + "/historical/tux/gen/hist.vesk_wii", 40);
  loader->SetProperty(Symbol("directory"), DataNode(copy.c_str()));
  NoticeCatcher notices;
  dorvil->SetOutfits(Symbol("tux"), Symbol("tux"), {Symbol("guitar1")});
  dorvil->StartLoad(false);
  std::filesystem::remove_all(root + "/" + copy);
  EXPECT_TRUE(notices.Saw(copy + "/historical/tux/hist.vesk")) << notices.Last();
  EXPECT_TRUE(notices.Saw(copy + "/dreamscape/tux/")) << "the missing one is named too";
  EXPECT_EQ(dorvil->Find<Character>("hist", false), nullptr);
  EXPECT_NE(dorvil->Find<Character>("instrument0", false), nullptr) << "the instrument still arrives";
}

TEST_F(BandMembers, AnOutfitNameTheMembersLoaderLacksIsNamed) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  TqCharacter* oskel = band.Member(3);
  NoticeCatcher notices;
  oskel->SetOutfits(Symbol("stage_wear"), Symbol("none"), {Symbol("kti1")});
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("instrument0 has no outfit kti1")) << notices.Last();
  oskel->SetOutfits(Symbol("stage_wear"), Symbol("none"), {Symbol("kit1")});
  EXPECT_EQ(notices.Count(), 1) << "outfits it has, and none, are quiet";
}

// The four on the software rasteriser: dressed in their stage wear with their instruments,
// standing where the band file puts them, lit from the front.
class BandPixels : public RndPixelTest {
 protected:
  BandPixels() : mBandConfig(BandConfig().c_str(), "config/tqgame.dta") {}
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    mOldCache = DirLoader::CacheMode();
    DirLoader::SetCacheMode(true);
    RndTransformable::Init();
    RndWind::Init();
    CharInit();
    BandInit();
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  void TearDown() override {
    RndPixelTest::TearDown();
    TheTaskMgr.Terminate();
    DirLoader::SetCacheMode(mOldCache);
  }
  // An environment of the ambient colour and one warm directional light shining along dir.
  WiiEnviron* FrontLit(const Cvn::Color& ambient, const Vector3& dir) {
    auto* env = Own(new WiiEnviron);
    env->SetAmbientColor(ambient);
    auto* light = Own(new WiiLight);
    light->SetLightType(RndLight::kDirectional);
    light->SetColor(Cvn::Color(1, 0.95f, 0.88f, 1));
    Transform lit;
    MakeRotMatrix(dir, Vector3(0, 0, 1), lit.m);
    lit.v.Zero();
    light->SetWorldXfm(lit);
    env->AddLight(light);
    return env;
  }
  // One member seen through the camera from in front of it (ahead along its forward by the
  // distance, at the bone, raised by the lift), lit by the environment, at half size.
  GXHostImage FrontView(TqCharacter* c, RndTransformable* at, float distance, float lift, float fov, WiiEnviron* env) {
    return View(c, at, c->WorldXfm().m.y, distance, lift, fov, env);
  }
  // The same from along fwd (from her right: her x), fwd a unit vector.
  GXHostImage View(TqCharacter* c, RndTransformable* at, const Vector3& fwd, float distance, float lift, float fov,
                   WiiEnviron* env) {
    auto* cam = Own(new WiiCam);
    cam->SetFrustum(1, 500, fov);
    Transform x;
    MakeRotMatrix(fwd * -1, Vector3(0, 0, 1), x.m);
    x.v = at->WorldXfm().v + fwd * distance + Vector3(0, 0, lift);
    cam->SetWorldXfm(x);
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0.08f, 0.08f, 0.12f, 1), nullptr, nullptr, nullptr);
    cam->Select();
    env->Select(nullptr);
    c->Draw();
    GXHostImage frame = HalfSize(Efb());
    TheWiiRnd.EndDrawing();
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    return frame;
  }
  ScopedConfig mBandConfig;
  bool mOldCache = false;
};

// The singer's face, lit from the front: her eyes open, then shut by a blink of her eyes (the
// face servo's procedural blink laid on by her lip-sync driver).
TEST_F(BandPixels, TheSingerBlinks) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  band.At(1);
  TqCharacter* fenwy = band.Member(2);
  auto* servo = fenwy->Find<CharFaceServo>("face.servo", false);
  auto* driver = fenwy->Find<CharLipSyncDriver>("song.lipdrv", false);
  ASSERT_TRUE(servo && driver);
  WiiEnviron* env = FrontLit(Cvn::Color(0.35f, 0.35f, 0.38f, 1), Vector3(0.3f, 0.9f, -0.3f));
  RndTransformable* head = fenwy->Find<RndTransformable>("bone_head.trans", false);
  ASSERT_NE(head, nullptr);
  std::vector<GXHostImage> frames;
  for (float blink : {0.0f, 1.0f}) {
    SCOPED_TRACE(blink);
    servo->SetProceduralBlinkWeight(blink);
    driver->Poll();
    servo->Poll();
    EXPECT_NEAR(HingeDegrees(fenwy->Find<RndTransformable>("bone_lidL.trans", false)), -85 * blink, 1);
    frames.push_back(FrontView(fenwy, head, 40, 4, 0.3f, env));
  }
  EXPECT_TRUE(MatchesGolden("band_singer_blinks", Tiled(frames, 2)));
}

// The singer from her right: her pony tail hangs behind her head, then trails as she steps
// to her left.
TEST_F(BandPixels, TheSingersPonyTailSwings) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  band.At(2);
  TqCharacter* fenwy = band.Member(2);
  RndTransformable* head = fenwy->Find<RndTransformable>("bone_head.trans", false);
  ASSERT_NE(head, nullptr);
  WiiEnviron* env = FrontLit(Cvn::Color(0.35f, 0.35f, 0.38f, 1), Vector3(-0.8f, 0.2f, -0.5f));
  std::vector<GXHostImage> frames;
  frames.push_back(View(fenwy, head, fenwy->WorldXfm().m.x, 45, 0, 0.45f, env));
  fenwy->DirtyLocalXfm().v -= fenwy->LocalXfm().m.x * 6;
  band.At(band.mBeat + 0.125f);
  Vector3 back;
  Normalize(fenwy->WorldXfm().m.y * -1, back);
  frames.push_back(View(fenwy, head, back, 45, 0, 0.45f, env));
  EXPECT_TRUE(MatchesGolden("band_singer_pony_tail", Tiled(frames, 2)));
}

// The singer from the front, her arms up at the microphone: the loose folds of her sleeves
// hang at her elbows, then swing as she steps to her left.
TEST_F(BandPixels, TheSingersSleevesHangAtHerElbows) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  band.At(2);
  TqCharacter* fenwy = band.Member(2);
  RndTransformable* spine = fenwy->Find<RndTransformable>("bone_spine.trans", false);
  ASSERT_NE(spine, nullptr);
  WiiEnviron* env = FrontLit(Cvn::Color(0.35f, 0.35f, 0.38f, 1), Vector3(0.3f, 0.9f, -0.4f));
  std::vector<GXHostImage> frames;
  frames.push_back(FrontView(fenwy, spine, 60, 6, 0.5f, env));
  fenwy->DirtyLocalXfm().v -= fenwy->LocalXfm().m.x * 6;
  band.At(band.mBeat + 0.125f);
  frames.push_back(FrontView(fenwy, spine, 60, 6, 0.5f, env));
  EXPECT_TRUE(MatchesGolden("band_singer_sleeves", Tiled(frames, 2)));
}

// The guitarist and the bassist close up from the front, lit: each fretting hand holds its neck.
TEST_F(BandPixels, TheFrettingHandsHoldTheirNecks) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  for (float t = 0.25f; t <= 2; t += 0.25f) band.At(t);
  WiiEnviron* env = FrontLit(Cvn::Color(0.35f, 0.35f, 0.38f, 1), Vector3(0.3f, 0.9f, -0.4f));
  std::vector<GXHostImage> frames;
  for (int i : {0, 1}) {
    RndTransformable* spine = band.Member(i)->Find<RndTransformable>("bone_spine.trans", false);
    ASSERT_NE(spine, nullptr);
    frames.push_back(FrontView(band.Member(i), spine, 75, 4, 0.5f, env));
  }
  EXPECT_TRUE(MatchesGolden("band_fretting_hands", Tiled(frames, 2)));
}

// The drummer playing, from in front of his kit: his sticks up on the beat and down on the
// hi-hat half a beat later.
// The guitarist's strumming fore-arm close up, its wrist at rest and turned a quarter round: his sleeves
// drawn in stripes along the arm (a test's own texture; the outfit's cloth is plain), which run
// straight down the upper arm and wind round the fore-arm more and more toward the wrist.
TEST_F(BandPixels, ATurnedWristTwistsTheForeArm) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  for (float t = 0.25f; t <= 2; t += 0.25f) band.At(t);
  TqCharacter* dorvil = band.Member(0);
  Character* hist = dorvil->Find<Character>("hist", false);
  ASSERT_NE(hist, nullptr);
  RndBitmap bm;
  bm.Create(8, 8, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      if (x < 2) bm.SetPixelColor(x, y, 240, 200, 40, 255);
      else if (x / 2 % 2) bm.SetPixelColor(x, y, 30, 40, 110, 255);
      else bm.SetPixelColor(x, y, 230, 230, 220, 255);
    }
  }
  auto* tex = Own(new WiiTex);
  tex->SetBitmap(bm, nullptr, true);
  auto* mat = Own(new WiiMat);
  mat->SetDiffuseTex(tex);
  for (const char* name : {"R_sleeve.mesh", "R_upperSleeve.mesh"}) {
    auto* m = hist->Find<RndMesh>(name, false);
    ASSERT_NE(m, nullptr) << name;
    m->SetMat(mat);
  }
  auto* twist = dorvil->Find<CharForeTwist>("R_fore.twist", false);
  RndTransformable* hand = dorvil->Find<RndTransformable>("bone_R-hand.trans", false);
  RndTransformable* at = dorvil->Find<RndTransformable>("bone_R-foreTwist2.trans", false);
  ASSERT_TRUE(twist && hand && at);
  // From his right, across the fore-arm he holds forward, and lit from there.
  Vector3 side;
  Normalize(dorvil->WorldXfm().m.x, side);
  WiiEnviron* env = FrontLit(Cvn::Color(0.45f, 0.45f, 0.47f, 1), side * -1 + Vector3(0, 0, -0.5f));
  std::vector<GXHostImage> frames;
  twist->Poll();
  frames.push_back(View(dorvil, at, side, 30, 0, 0.5f, env));
  Transform x = hand->LocalXfm();
  Cvn::Matrix3 r;
  MakeRotMatrix(Vector3(1.5708f, 0, 0), r, false);
  Multiply(r, x.m, x.m);
  hand->SetLocalXfm(x);
  twist->Poll();
  frames.push_back(View(dorvil, at, side, 30, 0, 0.5f, env));
  EXPECT_TRUE(MatchesGolden("band_twisted_wrist", Tiled(frames, 2)));
}

TEST_F(BandPixels, TheDrummersSticksPlayTheKit) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  TqCharacter* oskel = band.Member(3);
  oskel->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(oskel)), DataNode(Symbol("play"))).Ptr(), true);
  WiiEnviron* env = FrontLit(Cvn::Color(0.35f, 0.35f, 0.38f, 1), Vector3(0.3f, 0.9f, -0.4f));
  RndTransformable* spine = oskel->Find<RndTransformable>("bone_spine.trans", false);
  ASSERT_NE(spine, nullptr);
  std::vector<GXHostImage> frames;
  for (float beat : {8.0f, 8.25f}) {
    band.At(beat);
    frames.push_back(FrontView(oskel, spine, 90, 12, 0.6f, env));
  }
  EXPECT_TRUE(MatchesGolden("band_drummer_sticks", Tiled(frames, 2)));
}

// Each member's chest close up, lit from the front: the shirt in its look's colour with the
// print's cloth, band and trim, and the badge's stickers. The print and the badge are drawn into
// their textures once, as the member is first drawn, and not again.
TEST_F(BandPixels, EachMembersShirtShowsItsPrintAndBadge) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  band.At(1);
  WiiEnviron* env = FrontLit(Cvn::Color(0.35f, 0.35f, 0.38f, 1), Vector3(0.3f, 0.9f, -0.4f));
  std::vector<RndTexRenderer*> renderers;
  for (int i = 0; i < 4; i++) {
    Character* outfit = band.Member(i)->HistOutfit();
    ASSERT_NE(outfit, nullptr) << kMembers[i];
    for (const char* name : {"print.rndtex", "historical.patch"}) {
      auto* r = outfit->Find<RndTexRenderer>(name, false);
      ASSERT_NE(r, nullptr) << kMembers[i] << " " << name;
      EXPECT_TRUE(r->IsDirty()) << kMembers[i] << " " << name << ": nothing drawn before the first frame";
      renderers.push_back(r);
    }
  }
  std::vector<GXHostImage> frames;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 4; i++) {
      TqCharacter* c = band.Member(i);
      RndTransformable* spine = c->Find<RndTransformable>("bone_spine.trans", false);
      ASSERT_NE(spine, nullptr);
      GXHostImage frame = FrontView(c, spine, 45, 6, 0.5f, env);
      if (pass == 0) frames.push_back(frame);
    }
    for (RndTexRenderer* r : renderers) {
      EXPECT_FALSE(r->IsDirty()) << r->Name() << ": drawn with the first frame, and not again after " << pass;
    }
    band.At(band.mBeat + 0.125f);
  }
  EXPECT_TRUE(MatchesGolden("band_outfit_looks", Tiled(frames, 2)));
  PatchLayer::UnloadAllStickers();
}

TEST_F(BandPixels, TheFourStandInTheirOutfitsWithTheirInstruments) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  for (float t = 0.25f; t <= 4; t += 0.25f) band.At(t);
  WiiEnviron* env = FrontLit(Cvn::Color(0.3f, 0.3f, 0.34f, 1), Vector3(0.5f, 0.8f, -0.35f));
  auto* cam = Own(new WiiCam);
  cam->SetFrustum(10, 2000, 0.62f);
  Transform at;
  MakeRotMatrix(Vector3(0, 1, -0.25f), Vector3(0, 0, 1), at.m);
  at.v.Set(0, -260, 110);
  cam->SetWorldXfm(at);
  TheWiiRnd.BeginDrawing();
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0.08f, 0.08f, 0.12f, 1), nullptr, nullptr, nullptr);
  cam->Select();
  env->Select(nullptr);
  for (int i : {3, 0, 1, 2}) band.Member(i)->Draw();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  EXPECT_TRUE(MatchesGolden("band_members", frame));
}
}  // namespace
namespace {
// The band on the foundry's stage as the venue director sets it up (the members' and the venue's
// points of interest cached, the venue made the current world), the camera in front of the
// singer: over the song the eyes choose, by their rules, among the crowd, the camera and the
// other members' faces, never their own, and the heads turn after them; the show's attention keys
// focus the singer on the camera and turn the guitarist to the band.
TEST_F(BandPixels, TheirEyesChooseTheCrowdTheCameraAndEachOther) {
  // The venue's classes, its crowd's sound bank's among them.
  Synth::RegisterClasses();
  WorldInit();
  auto* venue = dynamic_cast<WorldDir*>(DirLoader::LoadObjects(FilePath("world/foundry/foundry.vesk"), nullptr, nullptr));
  ASSERT_NE(venue, nullptr);
  auto owned = std::make_unique<BandData>();
  BandData& band = *owned;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  auto* director = new TqDirector;
  director->SetCharsDir(dynamic_cast<RndDir*>(band.mChars));
  director->CacheCharacterInterestObjects();
  director->CacheInterestObjectsForWorld(venue);
  venue->Enter();
  director->SetNewWorld(venue);
  Transform cam;
  MakeRotMatrix(Vector3(0, 1, 0), Vector3(0, 0, 1), cam.m);
  cam.v.Set(0, -4, 1.6f);
  venue->Cam()->SetWorldXfm(cam);
  for (int i = 0; i < 4; i++) director->SetProperty(Symbol(MakeString("lookat_%s", kMembers[i])), DataNode(1.0f));

  std::set<std::string> seen[4];
  int turned = 0, held = 0;
  // The lids: each poll whether they are shut (the eyes' blinks hide their jumps).
  int shut[4] = {}, polls = 0;
  CharInterest* last[4] = {};
  float since[4] = {};
  for (float t = 0.125f; t <= 60; t += 0.125f) {
    band.At(t);
    polls++;
    for (int i = 0; i < 4; i++) {
      TqCharacter* c = band.Member(i);
      RndTransformable* lid = c->Find<RndTransformable>("bone_lidL.trans", false);
      ASSERT_NE(lid, nullptr);
      shut[i] += HingeDegrees(lid) < -30;
      CharInterest* at = c->Find<CharEyes>("CharEyes.eyes", false)->GetCurrentInterest();
      if (at != last[i]) since[i] = t;
      last[i] = at;
      if (!at) continue;
      SCOPED_TRACE(MakeString("%s at %g looks at %s", kMembers[i], t / 2, at->Name()));
      seen[i].insert(at->Name());
      EXPECT_NE(at->Dir(), c) << "never at its own face";
      EXPECT_TRUE(at->Dir() == venue || at->Dir() == band.Member(0) || at->Dir() == band.Member(1) ||
                  at->Dir() == band.Member(2) || at->Dir() == band.Member(3));
      // A second into the look the head has turned after it (as far as its limits let it).
      RndTransformable* head = c->Find<RndTransformable>("bone_head.trans", false);
      Vector3 to = at->WorldXfm().v - head->WorldXfm().v, fwd = head->WorldXfm().m.y;
      Normalize(to, to);
      Normalize(fwd, fwd);
      Vector3 body = c->WorldXfm().m.y;
      Normalize(body, body);
      if (t - since[i] >= 2 && Dot(body, to) > std::cos(40 / 57.29578f)) {
        held++;
        if (Dot(fwd, to) > std::cos(15 / 57.29578f)) turned++;
      }
    }
  }
  std::set<std::string> all;
  for (int i = 0; i < 4; i++) {
    EXPECT_GE(shut[i], 1) << kMembers[i] << " never blinks";
    EXPECT_LT(shut[i], polls / 10) << kMembers[i] << "'s eyes are mostly open";
    EXPECT_GE(seen[i].size(), 2u) << kMembers[i] << " looks at more than one thing";
    all.insert(seen[i].begin(), seen[i].end());
  }
  EXPECT_TRUE(all.count("camera.interest"));
  EXPECT_TRUE(all.count("crowd_mid.interest") || all.count("crowd_front_l.interest") || all.count("crowd_front_r.interest"));
  EXPECT_TRUE(all.count("fenwy_face.interest")) << "the others look at the singer";
  EXPECT_GT(held, 20);
  EXPECT_GT(turned, held * 9 / 10) << "the heads follow the eyes";

  // The singer focused on the camera looks there at once; the guitarist filtered to the band
  // looks only at the others' faces.
  director->SetProperty(Symbol("attention_fenwy"), Symbol("FOCUS_camera.interest"));
  director->SetProperty(Symbol("attention_dorvil"), Symbol("FILTER_band"));
  auto* fenwyEyes = band.Member(2)->Find<CharEyes>("CharEyes.eyes", false);
  band.At(band.mBeat + 0.25f);
  ASSERT_NE(fenwyEyes->GetCurrentInterest(), nullptr);
  EXPECT_STREQ(fenwyEyes->GetCurrentInterest()->Name(), "camera.interest");
  band.At(band.mBeat + 12);
  for (float end = band.mBeat + 30; band.mBeat < end;) {
    band.At(band.mBeat + 0.25f);
    CharInterest* at = band.Member(0)->Find<CharEyes>("CharEyes.eyes", false)->GetCurrentInterest();
    if (at) { EXPECT_NE(std::string(at->Name()).find("_face.interest"), std::string::npos) << at->Name(); }
    EXPECT_STREQ(fenwyEyes->GetCurrentInterest()->Name(), "camera.interest") << "the focus holds";
  }
  // The director holds the band's directory as the game's does, and lets it go with itself.
  delete director;
  band.mChars = nullptr;
  owned.reset();
  delete venue;
}

// The band on the foundry's stage in its three arrangements, seen wide from the audience: at home
// (the drummer seated on the riser), the guitarist forward beside the singer for his solo, and
// guitarist and bassist either side of her for the big ending; the spotlights follow their marks.
TEST_F(BandPixels, TheStageArrangementsPlaceTheBandOnTheFoundry) {
  Synth::RegisterClasses();
  WorldInit();
  auto* venue = dynamic_cast<WorldDir*>(DirLoader::LoadObjects(FilePath("world/foundry/foundry.vesk"), nullptr, nullptr));
  ASSERT_NE(venue, nullptr);
  auto owned = std::make_unique<BandData>();
  BandData& band = *owned;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  auto* director = new TqDirector;
  director->SetCharsDir(dynamic_cast<RndDir*>(band.mChars));
  venue->SyncObjects();
  venue->Enter();
  director->SetNewWorld(venue);
  auto* stage = venue->Find<TqWaypointConfiguration>("TqWaypointConfiguration", false);
  ASSERT_NE(stage, nullptr);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(stage->Objects()[size_t(k)].mTrans.Ptr(), static_cast<RndTransformable*>(band.Member(k))) << kMembers[k];
  }
  auto* preset = venue->Find<LightPreset>("chorus_a.lp", false);
  ASSERT_NE(preset, nullptr);
  venue->GetLightPresetManager().ForcePreset(preset, 0.0f);
  Transform cam;
  MakeRotMatrix(Vector3(0, 1, -0.16f), Vector3(0, 0, 1), cam.m);
  cam.v.Set(0, -6.2f, 2.1f);
  std::vector<GXHostImage> frames;
  for (int bits : {1, 2, 4}) {
    SCOPED_TRACE(bits);
    stage->SetConfiguration(bits);
    stage->ViewConfiguration();
    // A few beats of playing: the servo holds each member at the waypoint.
    band.At(band.mBeat + 4);
    const Vector3 wanted = stage->MemberWaypoint(0)->WorldXfm().v;
    EXPECT_LT(Distance(band.Member(0)->LocalXfm().v, wanted), 6.5f) << "the guitarist keeps to his place";
    venue->Poll();
    venue->Cam()->SetWorldXfm(cam);
    TheWiiRnd.BeginDrawing();
    venue->Cam()->Select();
    venue->DrawShowing();
    for (int i : {3, 0, 1, 2}) band.Member(i)->Draw();
    frames.push_back(HalfSize(Efb()));
    TheWiiRnd.EndDrawing();
  }
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  EXPECT_TRUE(MatchesGolden("venue_foundry_arrangements", Tiled(frames, 3)));
  delete director;
  band.mChars = nullptr;
  owned.reset();
  delete venue;
}
}  // namespace
