// The loading screen's band of the data root (ui/loading/loading_band.vesk), made by scenetool:
// six customisable characters, each the shared skeleton dressed from its member's outfit pieces;
// entering the scene poses each with its own pose from the scene's clip set, so the pose shows on
// its bones, and leaving gives each its own clips back. Entering also gives each its look from
// its description: the outfit's colours, the badge's patch and the shirt's print in texture
// layers. A loading scene held inside another scene reads back in step with what follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/CompositeCharacter.h"
#include "bandobjects/LayerDir.h"
#include "bandobjects/LoadingPanelDir.h"
#include "bandobjects/PatchDir.h"
#include "bandobjects/PatchRenderer.h"
#include "character/Char.h"
#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "character/CharCuff.h"
#include "character/CharDriver.h"
#include "character/CharUtl.h"
#include "math/Color.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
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
                    .c_str(),
                "config/tqgame.dta"),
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
    REGISTER_OBJ_FACTORY(RndTex);
    REGISTER_OBJ_FACTORY(RndTexRenderer);
    CharInit();
    BandInit();
    TheRnd = &mRnd;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  ~LoadingBand() override {
    PatchLayer::UnloadAllStickers();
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

// What each posed character's description (its type's prefab in config/band.dta) says it wears.
struct Look {
  const char* posed;
  int top, trousers;           // the outfit palette's indices
  std::vector<int> stickers;   // the badge's stickers, by index
  std::vector<int> colours;    // and their palette colours
};

TEST_F(LoadingBand, EntryDressesEachCharacterFromItsDescription) {
  const Look kLooks[] = {
      {"guitar", 0, 3, {0, 1}, {1, 2}},       {"guitar0", 0, 3, {0, 1}, {1, 2}},
      {"vocals", 0, 1, {0, 1}, {6, 0}},       {"bass", 2, 1, {0, 2}, {4, 5}},
      {"guitar1", 2, 1, {0, 2}, {4, 5}},      {"drum", 0, 3, {0, 2, 2}, {3, 0, 0}},
  };
  DirLoader::SetCacheMode(true);
  NoticeCatcher notices;
  auto* band = dynamic_cast<LoadingPanelDir*>(DirLoader::LoadObjects(FilePath("ui/loading/loading_band.vesk"), nullptr, nullptr));
  ASSERT_NE(band, nullptr);
  for (const Look& look : kLooks) {
    auto* c = band->Find<CompositeCharacter>(look.posed, false);
    ASSERT_NE(c, nullptr) << look.posed;
    PatchRenderer* badge = c->FindPatchRenderer(Symbol("historical"));
    ASSERT_NE(badge, nullptr) << look.posed;
    EXPECT_EQ(dynamic_cast<PatchDir*>(badge->Drawn()), nullptr) << "no patch before the description is read";
  }
  for (int i = 0; i < LoadingPanelDir::kNumPoses; i++) band->PosedCharacter(i)->Enter();
  band->Enter();
  Frames(band, 2);
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.posed);
    auto* c = band->Find<CompositeCharacter>(look.posed, false);
    // The outfit's two colours from its palette.
    auto* pal = c->Find<ColorPalette>("outfit.pal", false);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(c->Find<RndMat>("top.mat", false)->GetColor().r, pal->GetColor(look.top).r);
    EXPECT_EQ(c->Find<RndMat>("top.mat", false)->GetColor().b, pal->GetColor(look.top).b);
    EXPECT_EQ(c->Find<RndMat>("trousers.mat", false)->GetColor().b, pal->GetColor(look.trousers).b);
    // The badge's patch: the description's stickers, which the category's table holds.
    auto* patch = dynamic_cast<PatchDir*>(c->FindPatchRenderer(Symbol("historical"))->Drawn());
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->Layers().size(), look.stickers.size());
    for (size_t k = 0; k < look.stickers.size(); k++) {
      const PatchLayer& l = patch->Layers()[k];
      EXPECT_EQ(l.Category(), Symbol("badges"));
      EXPECT_EQ(l.StickerIndex(), look.stickers[k]);
      EXPECT_EQ(l.ColorIndex(), look.colours[k]);
      PatchLayer::LoadSticker(Symbol("badges"));
      EXPECT_TRUE(l.HasSticker()) << "sticker " << k << " is one of the category's";
    }
    // The shirt's print: its layers' colours from their palette, the trim half seen through,
    // the cloth's picture the one its bitmap names, drawn into the print's texture.
    auto* layers = c->Find<LayerDir>("print.layers", false);
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->Layers().size(), 3u);
    Cvn::Object* print = layers->FindObject("print.pal", false);
    ASSERT_NE(print, nullptr);
    const DataNode* colors = print->Property(Symbol("colors"), false);
    ASSERT_TRUE(colors && colors->Type() == kDataArray && colors->Array()->Size() > 2);
    EXPECT_EQ(PackColor(layers->Find<RndMat>("band.mat", false)->GetColor()), colors->Array()->Int(1));
    EXPECT_EQ(PackColor(layers->Find<RndMat>("trim.mat", false)->GetColor()), colors->Array()->Int(2));
    EXPECT_NEAR(layers->Find<RndMat>("trim.mat", false)->GetColor().a, 0.3f + 0.75f * 0.6f, 1e-5);
    RndTex* cloth = layers->Find<RndMat>("cloth.mat", false)->GetDiffuseTex();
    ASSERT_NE(cloth, nullptr);
    EXPECT_NE(std::string(cloth->File().c_str()).find("shirt_layers_twill.png"), std::string::npos) << cloth->File().c_str();
    auto* renderer = c->Find<RndTexRenderer>("print.rndtex", false);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->Drawn(), static_cast<RndDrawable*>(layers));
    EXPECT_EQ(c->Find<RndMat>("print.mat", false)->GetDiffuseTex(), c->Find<RndTex>("print.tex", false));
  }
  delete band;
}

// Each character's shaping step, run once its outfit is merged, has its wrist cuffs tuck the
// sleeves in: the sleeve's end is pulled onto each cuff's ring (narrowest at the wrist, widening
// up the fore-arm), what lies past the ring's wide end stays as it was.
TEST_F(LoadingBand, TheCuffsTuckTheSleevesInAtTheWrists) {
  DirLoader::SetCacheMode(true);
  NoticeCatcher notices;
  auto* band = dynamic_cast<LoadingPanelDir*>(DirLoader::LoadObjects(FilePath("ui/loading/loading_band.vesk"), nullptr, nullptr));
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  for (const char* posed : kPosed) {
    auto* c = band->Find<CompositeCharacter>(posed, false);
    ASSERT_NE(c, nullptr);
    for (const char* side : {"L", "R"}) {
      SCOPED_TRACE(MakeString("%s %s", posed, side));
      auto* sleeve = c->Find<RndMesh>(MakeString("%s_sleeve.mesh", side), false);
      auto* cuff = c->Find<CharCuff>(MakeString("%s_wrist.cuff", side), false);
      ASSERT_TRUE(sleeve && cuff);
      bool shaped = false;
      for (RndMesh* m : c->DeformedMeshes()) shaped = shaped || m == sleeve;
      EXPECT_TRUE(shaped) << "the shaping step changed the sleeve";
      // The step hands the tucked sleeve to the renderer and keeps the mesh's own vertices; the
      // cuffs are run again here to read what they do.
      const std::vector<RndMesh::Vert> before(sleeve->Verts().begin(), sleeve->Verts().end());
      const Vector3 wrist = cuff->LocalXfm().v;
      auto across = [&](const Vector3& p) { return std::hypot(p.x - wrist.x, p.y - wrist.y); };
      auto ring = [](float t) { return t < 1 ? 1.05f + 0.25f * (t + 0.6f) / 1.6f : 1.3f + 0.4f * (t - 1) / 2.5f; };
      MeshCacheMgr cache;
      CharCuff::DeformAll(c, &cache);
      int pulled = 0, near = 0;
      for (size_t k = 0; k < before.size(); k++) {
        const Vector3 was = before[k].pos, now = sleeve->Verts()[k].pos;
        const float t = was.z - wrist.z;
        if (t >= 3.5f || t < -0.6f) {
          EXPECT_EQ(now, was) << "vertex " << k << " past the cuff";
          continue;
        }
        near++;
        EXPECT_LE(across(now), std::max(ring(t), across(was)) + 1e-3f) << "vertex " << k;
        if (across(was) > ring(t) + 0.05f) {
          EXPECT_NEAR(across(now), ring(t), 0.02f) << "vertex " << k << " onto the ring";
          pulled++;
        }
      }
      EXPECT_GT(near, 0);
      EXPECT_GT(pulled, 0) << "the sleeve's end was wider than the cuff";
    }
  }
  delete band;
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

