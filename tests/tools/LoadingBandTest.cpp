// The loading screen's band of the data root (ui/loading/loading_band.vesk), made by scenetool:
// six customisable characters, each the shared skeleton dressed from its member's outfit pieces;
// entering the scene poses each with its own pose from the scene's clip set, so the pose shows on
// its bones, and leaving gives each its own clips back. A loading scene held inside another
// scene reads back in step with what follows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bandobjects/BandObjects.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/LoadingPanelDir.h"
#include "character/Char.h"
#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "util/MakeString.h"

namespace {
const char* const kPosed[] = {"vocals", "guitar", "bass", "drum", "guitar0", "guitar1"};
const char* const kPoses[] = {"vocal_pose", "guitar_pose", "bass_pose", "drum_pose", "h2h_pose_0", "h2h_pose_1"};

class LoadingBand : public testing::Test {
 protected:
  LoadingBand()
      : mConfig(("#define kCharBody (1)\n#define kCharFace (2)\n"
                 "(rnd (gpu_queue 1048576) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"
                 " (objects (CharClipSamples (types (body (resource main_skel \"kCharBody\"))"
                 " (face (resource main_skel \"kCharFace\"))))"
                 " (CharBoneDir (types) (resources \"char/skeleton/main_skel.vesk\")) " +
                 SourceDataText("config/band.dta") + SourceDataText("config/venue.dta") + ")")
                    .c_str()),
        mOldRoot(DVDRoot()),
        mOldRnd(TheRnd),
        mOldCache(DirLoader::CacheMode()) {
    DVDSetRoot(ZORA_BUILD_DIR "/data");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndLight);
    CharInit();
    BandInit();
    TheRnd = &mRnd;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  ~LoadingBand() override {
    TheTaskMgr.Terminate();
    TheRnd = mOldRnd;
    DirLoader::SetCacheMode(mOldCache);
    DVDSetRoot(mOldRoot.c_str());
  }
  // A few frames of a thirtieth of a second, every posed character polled.
  static void Frames(LoadingPanelDir* band, int n) {
    for (int f = 1; f <= n; f++) {
      TheTaskMgr.SetSecondsAndBeat(f / 30.0f, f / 15.0f, false);
      for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) {
        if (CompositeCharacter* c = band->PosedCharacter(i)) c->Poll();
      }
    }
  }
  // How far the right elbow stands above the shoulder, in the character's own units.
  static float ElbowRise(Character* c) {
    auto* upper = c->Find<RndTransformable>("bone_R-upperArm.trans", false);
    auto* fore = c->Find<RndTransformable>("bone_R-foreArm.trans", false);
    if (!upper || !fore) return -1e9f;
    return (fore->WorldXfm().v.z - upper->WorldXfm().v.z) / c->WorldXfm().m.z.z;
  }
  ScopedConfig mConfig;
  std::string mOldRoot;
  Rnd* mOldRnd;
  bool mOldCache;
  NullRnd mRnd;
};

TEST_F(LoadingBand, SixDressedCharactersArePosedOnEntryAndGetTheirOwnClipsBackOnLeaving) {
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    DirLoader::SetCacheMode(platform);
    NoticeCatcher notices;
    auto* band = dynamic_cast<LoadingPanelDir*>(DirLoader::LoadObjects(FilePath("ui/loading/loading_band.vesk"), nullptr, nullptr));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    ASSERT_NE(band->ClipSet(), nullptr) << "the clip file's objects";
    CharClipSet* own[LoadingPanelDir::kNumPoses] = {};
    float rest[LoadingPanelDir::kNumPoses] = {};
    for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) {
      SCOPED_TRACE(kPosed[i]);
      CompositeCharacter* c = band->PosedCharacter(i);
      ASSERT_NE(c, nullptr);
      ASSERT_NE(c->Driver(), nullptr);
      own[i] = c->Driver()->GetClips();
      ASSERT_NE(own[i], nullptr);
      EXPECT_NE(own[i], band->ClipSet());
      ASSERT_NE(band->Find<CharClip>(kPoses[i], false), nullptr) << "its pose is in the scene";
      // Dressed from its member's outfit pieces, which hang from its own bones.
      RndMesh* torso = c->Find<RndMesh>("torso.mesh", false);
      ASSERT_NE(torso, nullptr);
      ASSERT_GT(torso->Bones().size(), 1u);
      EXPECT_EQ(torso->Bones()[1].bone.Ptr(), c->Find<RndTransformable>("bone_spine.trans", false));
      EXPECT_NE(c->Find<RndMesh>("head.mesh", false), nullptr);
    }
    for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) band->PosedCharacter(i)->Enter();
    Frames(band, 4);
    for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) rest[i] = ElbowRise(band->PosedCharacter(i));
    band->Enter();
    Frames(band, 8);
    for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) {
      SCOPED_TRACE(kPosed[i]);
      CharDriver* d = band->PosedCharacter(i)->Driver();
      EXPECT_EQ(d->GetClips(), band->ClipSet());
      ASSERT_NE(d->FirstPlayingClip(), nullptr);
      EXPECT_STREQ(d->FirstPlayingClip()->Name(), kPoses[i]);
    }
    // The singer's and the drummer's raised arms, and the duel's pointing arm, on their bones.
    for (int i : {0, 3, 4}) {
      EXPECT_GT(ElbowRise(band->PosedCharacter(i)), rest[i] + 3) << kPosed[i];
    }
    band->Exit();
    for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) {
      EXPECT_EQ(band->PosedCharacter(i)->Driver()->GetClips(), own[i]) << kPosed[i];
    }
    delete band;
  }
}

TEST_F(LoadingBand, HeldInsideAnotherSceneItReadsBackInStepWithWhatFollows) {
  // Written on a disc of its own, whose clip file is the data root's.
  TempDisc disc;
  std::filesystem::create_directory_symlink(ZORA_BUILD_DIR "/data/ui", disc.File("ui"));
  std::filesystem::create_directory(disc.File("gen"));
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    DirLoader::SetCacheMode(platform);
    // A scene holding a loading scene of its own (not a file of its own) and an object after it.
    auto* holder = new RndDir;
    holder->SetName("holder.vesk", holder);
    auto* band = new LoadingPanelDir;
    band->SetName("band", holder);
    band->SetProperty(Symbol("h2h_char_type"), DataNode("bass"));
    band->SetProperty(Symbol("clip_file_path"), DataNode("ui/loading/loading_poses.vesk"));
    auto* after = new RndTransformable;
    after->SetName("after.trans", holder);
    after->DirtyLocalXfm().v.Set(1, 2, 3);
    const bool saved = DirLoader::SaveObjects("holder.vesk", holder);
    delete holder;
    ASSERT_TRUE(saved);
    NoticeCatcher notices;
    ObjectDir* back = DirLoader::LoadObjects(FilePath("holder.vesk"), nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    auto* b = back->Find<LoadingPanelDir>("band", false);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->H2HCharType().c_str(), "bass");
    EXPECT_NE(b->ClipSet(), nullptr) << "its clip file read";
    auto* t = back->Find<RndTransformable>("after.trans", false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LocalXfm().v, Vector3(1, 2, 3));
    delete back;
  }
}
}  // namespace
