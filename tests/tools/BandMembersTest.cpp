// The band of the data root (world/shared/chars.vesk and char/NAME/*), made by scenetool: the
// members load with their skeleton, clips, face and outfit loader; dressed, they wear their
// outfits and instruments on their own bones; their clips keep the song's beat; the singer's jaw
// opens on a sung syllable of the demo's lip sync; a missing or damaged outfit is named and the
// rest loads; and the four, dressed and lit, drawn on the software rasteriser against their
// golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "bandobjects/BandObjects.h"
#include "bandobjects/TqCharacter.h"
#include "character/Char.h"
#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/OutfitLoader.h"
#include "math/Rot.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Wind.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"
#include "util/BufStream.h"
#include "util/FilePath.h"

namespace {
// The shipped band configuration with the clip types and the shared skeleton it needs.
std::string BandConfig() {
  return "#define kCharBody (1)\n#define kCharFace (2)\n"
         "(rnd (gpu_queue 1048576) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"
         " (objects (CharClipSamples (types (body (resource main_skel \"kCharBody\")) (face (resource main_skel \"kCharFace\"))))"
         " (CharBoneDir (types) (resources \"char/skeleton/main_skel.vesk\")) " +
         SourceDataText("config/band.dta") + ")";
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

// The world rotation of a bone about its hinge (the frame's z), degrees.
float HingeDegrees(RndTransformable* bone) {
  return std::atan2(bone->LocalXfm().m.x.y, bone->LocalXfm().m.x.x) * 57.29578f;
}

class BandMembers : public testing::Test {
 protected:
  BandMembers() : mConfig(BandConfig().c_str()), mOldRoot(DVDRoot()), mOldRnd(TheRnd), mOldCache(DirLoader::CacheMode()) {
    DVDSetRoot(ZORA_BUILD_DIR "/data");
    DirLoader::SetCacheMode(true);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndDir);
    RndWind::Init();
    CharInit();
    BandInit();
    TheRnd = &mRnd;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  ~BandMembers() override {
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
  RndTransformable* pelvis = dorvil->Find<RndTransformable>("bone_pelvis.trans", false);
  RndTransformable* arm = dorvil->Find<RndTransformable>("bone_R-foreArm.trans", false);
  ASSERT_TRUE(pelvis && arm);
  band.At(0.25f);
  EXPECT_STREQ(dorvil->GroupName(), "stand");
  // The bob: up on each beat, down between, the same every beat.
  float on[3], off[3];
  for (int b = 0; b < 3; b++) {
    band.At(float(b + 4));
    on[b] = pelvis->LocalXfm().v.z;
    band.At(float(b + 4) + 0.5f);
    off[b] = pelvis->LocalXfm().v.z;
  }
  for (int b = 0; b < 3; b++) {
    EXPECT_NEAR(on[b], on[0], 0.05f) << b;
    EXPECT_LT(off[b], on[b] - 0.3f) << "down between beats " << b;
  }
  // Playing: the strumming arm moves twice a beat.
  dorvil->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(dorvil)), DataNode(Symbol("play"))).Ptr(), true);
  for (float t = 8; t < 10; t += 0.125f) band.At(t);
  band.At(10);
  const float down = HingeDegrees(arm);
  band.At(10.25f);
  const float up = HingeDegrees(arm);
  band.At(10.5f);
  EXPECT_GT(std::fabs(down - up), 15) << "a strum";
  EXPECT_NEAR(HingeDegrees(arm), down, 3) << "and back by the half beat";
  // The big ending lifts the arms up.
  dorvil->Handle(DataArrayPtr(DataNode(static_cast<Cvn::Object*>(dorvil)), DataNode(Symbol("flourish"))).Ptr(), true);
  for (float t = 11; t <= 14; t += 0.125f) band.At(t);
  RndTransformable* hand = dorvil->Find<RndTransformable>("bone_L-hand.trans", false);
  RndTransformable* head = dorvil->Find<RndTransformable>("bone_head.trans", false);
  EXPECT_GT(hand->WorldXfm().v.z, dorvil->Find<RndTransformable>("bone_L-upperArm.trans", false)->WorldXfm().v.z)
      << "a hand above the shoulder";
  EXPECT_GT(hand->WorldXfm().v.z, head->WorldXfm().v.z - 5);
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

// The four on the software rasteriser: dressed in their stage wear with their instruments,
// standing where the band file puts them, lit from the front.
class BandPixels : public RndPixelTest {
 protected:
  BandPixels() : mBandConfig(BandConfig().c_str()) {}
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
  ScopedConfig mBandConfig;
  bool mOldCache = false;
};

TEST_F(BandPixels, TheFourStandInTheirOutfitsWithTheirInstruments) {
  BandData band;
  ASSERT_NE(band.mChars, nullptr);
  band.Dress("stage_wear");
  for (float t = 0.25f; t <= 4; t += 0.25f) band.At(t);
  auto* env = Own(new WiiEnviron);
  env->SetAmbientColor(Cvn::Color(0.3f, 0.3f, 0.34f, 1));
  auto* light = Own(new WiiLight);
  light->SetLightType(RndLight::kDirectional);
  light->SetColor(Cvn::Color(1, 0.95f, 0.88f, 1));
  Transform lit;
  MakeRotMatrix(Vector3(0.5f, 0.8f, -0.35f), Vector3(0, 0, 1), lit.m);
  lit.v.Zero();
  light->SetWorldXfm(lit);
  env->AddLight(light);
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
