// The in-game screen's track scenes the build makes into the data root (data/track), loaded back
// in both forms and checked against what the shipped track graphics ask of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandScoreDisplay.h"
#include "bandobjects/BandStarMeter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/PropAnim.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "scenetool/SceneClasses.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TestEnv.h"
#include "track/TrackWidget.h"
#include "util/MakeString.h"

namespace {
ObjectDir* LoadDataRootScene(const char* file, bool platform) {
  bool old = DirLoader::CacheMode();
  DirLoader::SetCacheMode(platform);
  ObjectDir* d = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
  DirLoader::SetCacheMode(old);
  return d;
}
}  // namespace

TEST(TrackScenes, EachGemTrackHoldsWhatItsTrackGraphicsName) {
  ScopedConfig config(("(rnd (shadow_plane 0 0 1 0))" + SourceDataText("config/track_graphics.dta")).c_str());
  SceneToolClasses();
  const char* root = TestBuiltDataRoot();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root);
  // One scene for every gem instrument: the instrument the panel gives it picks, at each reset,
  // the plate shown (the other hidden) and the board's lanes.
  struct Case {
    const char* instrument;
    std::vector<const char*> tables;
    const char* plate;
    const char* otherPlate;
    const char* surface;
    float laneX[5];
  };
  const Case cases[] = {
      {"guitar", {"guitar"}, "smasher_plate_guitar", "smasher_plate_drum", "surface_guitar.tex", {-2, -1, 0, 1, 2}},
      {"bass", {"bass"}, "smasher_plate_guitar", "smasher_plate_drum", "surface_guitar.tex", {-2, -1, 0, 1, 2}},
      // The kick (lane 0) spans the board from its middle; the pads stand across it.
      {"drum", {"drum", "drum_lefty"}, "smasher_plate_drum", "smasher_plate_guitar", "surface_drum.tex",
       {0, -1.8f, -0.6f, 0.6f, 1.8f}},
  };
  DataArray* gems = SystemConfig(Symbol("track_graphics"), Symbol("gem"), Symbol("gems"));
  ASSERT_NE(gems, nullptr);
  for (const Case& c : cases) {
    for (bool platform : {false, true}) {
      SCOPED_TRACE(std::string(c.instrument) + (platform ? " platform form" : " source form"));
      ObjectDir* loaded = LoadDataRootScene("track/gem_track.vesk", platform);
      auto* dir = dynamic_cast<GemTrackDir*>(loaded);
      ASSERT_NE(dir, nullptr);
      dir->SetProperty(Symbol("instrument"), DataNode(Symbol(c.instrument)));
      dir->TrackReset();
      EXPECT_NE(dir->Find<RndGroup>("tails.grp", false), nullptr);
      auto* art = dir->Find<ObjectDir>("gem_tail", false);
      ASSERT_NE(art, nullptr);
      EXPECT_EQ(art->Find<RndMesh>("tail02.mesh", false)->Verts().size(), 6) << "a strip of two rows";
      for (const char* color : {"green", "red", "yellow", "blue", "orange", "star"}) {
        EXPECT_NE(art->FindObject(MakeString("tail_%s.mat", color), false), nullptr) << color;
        EXPECT_NE(art->FindObject(MakeString("tail_glow_%s.mat", color), false), nullptr) << color;
      }
      auto* plate = dir->Find<RndDir>(c.plate, false);
      ASSERT_NE(plate, nullptr);
      EXPECT_TRUE(plate->Showing());
      auto* other = dir->Find<RndDir>(c.otherPlate, false);
      ASSERT_NE(other, nullptr);
      EXPECT_FALSE(other->Showing());
      for (int lane = 0; lane < 5; lane++) {
        auto* smasher = plate->Find<RndDir>(MakeString("gem_smasher%d", lane), false);
        ASSERT_NE(smasher, nullptr) << lane;
        EXPECT_FLOAT_EQ(smasher->WorldXfm().v.x, c.laneX[lane]) << lane;
      }
      for (const char* type : c.tables) {
        DataArray* table = gems->FindArray(Symbol(type), false);
        ASSERT_NE(table, nullptr) << type;
        for (int l = 1; l < table->Size(); l++) {
          for (int k = 1; k < table->Array(l)->Size(); k++) {
            const char* name = table->Array(l)->Array(k)->Str(1);
            auto* w = dir->Find<TrackWidget>(name, false);
            ASSERT_NE(w, nullptr) << type << " " << name;
            EXPECT_FALSE(w->Meshes().empty()) << name;
          }
        }
      }
      for (const char* line : {"bar_measure.wid", "bar_beat.wid", "bar_half_beat.wid", "guitar_solo_mask.wid",
                               "finish_line.wid", "unison_mask.wid"}) {
        EXPECT_NE(dir->Find<TrackWidget>(line, false), nullptr) << line;
      }
      // The board as drawn: its lanes texture, the camera, and the draw group holding the plate.
      auto* surfaceMat = dir->Find<RndMat>("surface.mat", false);
      ASSERT_NE(surfaceMat, nullptr);
      const DataNode* surfaceProp = surfaceMat->Property(Symbol("diffuse_tex"), false);
      auto* surface = surfaceProp ? dynamic_cast<RndTex*>(surfaceProp->GetObj()) : nullptr;
      ASSERT_NE(surface, nullptr);
      EXPECT_STREQ(surface->Name(), c.surface);
      EXPECT_EQ(surface->Width(), 128);
      EXPECT_NE(dir->Find<RndCam>("game.cam", false), nullptr);
      auto* draw = dir->Find<RndGroup>("draw.grp", false);
      ASSERT_NE(draw, nullptr);
      EXPECT_NE(std::find(draw->Objects().begin(), draw->Objects().end(), plate), draw->Objects().end());
      delete loaded;
    }
  }
  DVDSetRoot(oldRoot.c_str());
}

TEST(TrackScenes, TheBandPanelHoldsTheTracksMetersAndConfigurations) {
  // The configurations' type as the game's configuration defines it (its script aside).
  ScopedConfig config(("(rnd (shadow_plane 0 0 1 0)) (objects (Object (types (band_config (apply))))"
                       " (RndDir (types (popup_help) (player_feedback) (band_stars)))"
                       " (BandScoreDisplay (types (scoreboard))) (BandStarMeterDir (types (band_star))))" +
                       SourceDataText("config/track_graphics.dta")).c_str());
  SceneToolClasses();
  const char* root = TestBuiltDataRoot();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root);
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    ObjectDir* panel = LoadDataRootScene("track/band_panel.vesk", platform);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->ClassName().Str(), "TrackPanelDir");
    for (const char* track : {"guitar", "drum", "bass"}) {
      auto* g = panel->Find<GemTrackDir>(track, false);
      ASSERT_NE(g, nullptr) << track;
      // Each its own scene, read in with what it names in turn.
      EXPECT_NE(g->Find<RndGroup>("draw.grp", false), nullptr) << track;
      EXPECT_NE(g->Find<ObjectDir>("gem_tail", false)->FindObject("tail02.mesh", false), nullptr) << track;
      // The track's HUD beside its now bar: the streak meter's multiplier and lamp, the energy
      // meter's fill.
      auto* streak = dynamic_cast<StreakMeter*>(g->GetStreakMeter());
      ASSERT_NE(streak, nullptr) << track;
      EXPECT_NE(streak->Find<BandLabel>("multiplier.lbl", false), nullptr) << track;
      EXPECT_NE(streak->Find<RndPropAnim>("meter_wipe.anim", false), nullptr) << track;
      auto* star = dynamic_cast<BandStarMeter*>(g->StarPowerMeter());
      ASSERT_NE(star, nullptr) << track;
      EXPECT_NE(star->MainGroup(), nullptr) << track;
      EXPECT_NE(star->ReadyGroup(), nullptr) << track;
    }
    // The band's score: seven digit meshes and the ten digits' materials; the stars beside it.
    auto* score = panel->Find<BandScoreDisplay>("scoreboard", false);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->DisplayMeshes().size(), 7);
    ASSERT_EQ(score->DigitMats().size(), 10);
    for (RndMat* m : score->DigitMats()) EXPECT_NE(m, nullptr);
    score->SetScore(907);
    EXPECT_EQ(score->DisplayMeshes().back()->Mat(), score->Find<RndMat>("7.mat", false));
    EXPECT_EQ(score->DisplayMeshes().front()->Mat(), score->BlankMat());
    auto* stars = panel->Find<RndDir>("star_meter", false);
    ASSERT_NE(stars, nullptr);
    for (int i = 0; i < 5; i++) EXPECT_NE(stars->FindObject(MakeString("lit%d.mesh", i), false), nullptr) << i;
    EXPECT_STREQ(panel->FindObject("vocals", false)->ClassName().Str(), "VocalTrackDir");
    auto* crowd = panel->Find<ObjectDir>("crowd_meter", false);
    ASSERT_NE(crowd, nullptr);
    EXPECT_NE(crowd->FindObject("crowd_meter.mat", false), nullptr);
    // An icon a player, each with its letter and its slot along the gauge.
    auto* meter = dynamic_cast<BandCrowdMeter*>(crowd);
    ASSERT_NE(meter, nullptr);
    for (TrackInstrument i : {kInstGuitar, kInstDrum, kInstBass, kInstVocals}) {
      ASSERT_NE(meter->Icon(i), nullptr) << i;
      EXPECT_NE(meter->Icon(i)->IconLabel(), nullptr) << i;
      EXPECT_NE(meter->SlotAnim(i), nullptr) << i;
    }
    EXPECT_NE(panel->Find<ObjectDir>("ending_bonus", false)->FindObject("score.txt", false), nullptr);
    for (int i = 1; i <= 3; i++) {
      for (const char* f : {"player_intro_%02d", "popup_help_%02d", "player_feedback_%02d", "failed_feedback_%02d"}) {
        EXPECT_NE(panel->FindObject(MakeString(f, i), false), nullptr) << MakeString(f, i);
      }
    }
    // A configuration for each number of gem tracks and screen shape, placing the outer tracks
    // (x_offset a place from the middle, (n - 1) / 2 places out) further apart as there are more
    // of them, each camera farther back.
    float last = -1, lastBack = 0;
    int n = 1;
    for (const char* name : {"1_player_regular", "2_player_regular", "3_player_regular"}) {
      Cvn::Object* c = panel->FindObject(name, false);
      ASSERT_NE(c, nullptr) << name;
      EXPECT_EQ(c->Type(), Symbol("band_config")) << name;
      float x = c->Property(Symbol("x_offset"), true)->LiteralFloat() * float(n - 1) / 2;
      EXPECT_GT(x, last) << name;
      last = x;
      float back = -c->Property(Symbol("cam_y"), true)->LiteralFloat();
      EXPECT_GT(back, lastBack) << name;
      lastBack = back;
      n++;
    }
    for (const char* name : {"vocal_only_regular", "vocal_only_wide", "1_player_wide", "2_player_wide", "3_player_wide"}) {
      EXPECT_NE(panel->FindObject(name, false), nullptr) << name;
    }
    delete panel;
  }
  DVDSetRoot(oldRoot.c_str());
}

// A gem that has passed the now bar leaves before any of it hangs off the board's near end, over
// the venue: the track clips what it draws at bottom_y, where what is clipped still reaches back
// as far as its meshes do behind their place.
TEST(TrackScenes, PassedGemsLeaveTheTrackBeforeTheyHangOffTheBoard) {
  ScopedConfig config(("(rnd (shadow_plane 0 0 1 0))" + SourceDataText("config/track_graphics.dta")).c_str());
  SceneToolClasses();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(TestBuiltDataRoot());
  ObjectDir* loaded = LoadDataRootScene("track/gem_track.vesk", false);
  auto* dir = dynamic_cast<GemTrackDir*>(loaded);
  ASSERT_NE(dir, nullptr);
  auto* surface = dir->Find<RndMesh>("surface.mesh", false);
  ASSERT_NE(surface, nullptr);
  float nearEnd = 1e9f;
  for (const RndMesh::Vert& v : surface->Verts()) nearEnd = std::min(nearEnd, v.pos.y + surface->WorldXfm().v.y);
  // How far the largest widget's meshes reach behind its place along the track.
  float reach = 0;
  std::string largest;
  for (ObjDirItr<TrackWidget> w(dir, false); w; ++w) {
    for (RndMesh* m : w->Meshes()) {
      for (const RndMesh::Vert& v : m->Verts()) {
        if (-(v.pos.y + m->LocalXfm().v.y) > reach) {
          reach = -(v.pos.y + m->LocalXfm().v.y);
          largest = w->Name();
        }
      }
    }
  }
  EXPECT_GT(reach, 0.3f) << "the gems were found";
  EXPECT_GE(dir->BottomY() - reach, nearEnd - 1e-3f)
      << largest << " hangs " << nearEnd - (dir->BottomY() - reach) << " past the board's near end at " << nearEnd;
  delete loaded;
  DVDSetRoot(oldRoot.c_str());
}

// A freestyling singer's glow lights the pitch window at the now bar and stops at its edges,
// rather than running up through the lyric row above it.
TEST(TrackScenes, TheFreestyleGlowFillsThePitchWindowAndNoMore) {
  ScopedConfig config("(rnd (shadow_plane 0 0 1 0))");
  SceneToolClasses();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(TestBuiltDataRoot());
  ObjectDir* loaded = LoadDataRootScene("track/vocal_track.vesk", false);
  ASSERT_NE(loaded, nullptr);
  auto* glow = loaded->Find<RndMesh>("freestyle.mesh", false);
  auto* top = loaded->Find<RndTransformable>("pitch_top.trans", false);
  auto* bottom = loaded->Find<RndTransformable>("pitch_bottom.trans", false);
  ASSERT_TRUE(glow && top && bottom);
  float low = 1e9f, high = -1e9f;
  for (const RndMesh::Vert& v : glow->Verts()) {
    Vector3 w;
    Multiply(v.pos, glow->WorldXfm(), w);
    low = std::min(low, w.z);
    high = std::max(high, w.z);
  }
  EXPECT_NEAR(high, top->WorldXfm().v.z, 0.05f) << "the glow's top";
  EXPECT_NEAR(low, bottom->WorldXfm().v.z, 0.05f) << "the glow's foot";
  delete loaded;
  DVDSetRoot(oldRoot.c_str());
}

// A singer's pitch arrow as the vocal track drives it: gone while nobody sings into it (as the
// arrows no singer claims are), tipped toward the note it should reach, in its part's colour and
// aglow while the singing scores, pale and dark once it scores nothing.
TEST(TrackScenes, ThePitchArrowShowsTheVoiceItsTiltAndItsScore) {
  ScopedConfig config("(rnd (shadow_plane 0 0 1 0))");
  SceneToolClasses();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(TestBuiltDataRoot());
  auto* arrow = dynamic_cast<PitchArrow*>(LoadDataRootScene("track/pitch_arrow.vesk", false));
  ASSERT_NE(arrow, nullptr);
  auto* head = arrow->Find<RndMesh>("arrow.mesh", false);
  auto* tint = arrow->Find<RndMat>("tint.mat", false);
  auto* glow = arrow->Find<RndMat>("glow.mat", false);
  ASSERT_TRUE(head && tint && glow);
  // The head's world extent (its tip is the vertex farthest along x, its base the others).
  struct Extent {
    float width, tipRise;
  };
  auto measure = [&] {
    float lowX = 1e9f, highX = -1e9f, tipZ = 0, baseZ = 0;
    int base = 0;
    for (const RndMesh::Vert& v : head->Verts()) {
      Vector3 w;
      Multiply(v.pos, head->WorldXfm(), w);
      lowX = std::min(lowX, w.x);
      highX = std::max(highX, w.x);
    }
    for (const RndMesh::Vert& v : head->Verts()) {
      Vector3 w;
      Multiply(v.pos, head->WorldXfm(), w);
      if (v.pos.x > -0.5f) {
        tipZ = w.z;
      } else {
        baseZ += w.z;
        base++;
      }
    }
    return Extent{highX - lowX, tipZ - baseZ / float(std::max(base, 1))};
  };
  const float full = measure().width;
  EXPECT_GT(full, 0.8f);
  // Silence: the volume falls a step a frame and the arrow is gone; a voice brings it back at once.
  for (int i = 0; i < 25; i++) arrow->SetVolume(0);
  EXPECT_LT(measure().width, 0.01f) << "a silent arrow still shows";
  arrow->SetVolume(1);
  EXPECT_NEAR(measure().width, full, 0.01f);
  // Below the note: the arrow tips up toward it; above it, down.
  arrow->SetTiltDegrees(30);
  EXPECT_GT(measure().tipRise, 0.2f);
  arrow->SetTiltDegrees(-30);
  EXPECT_LT(measure().tipRise, -0.2f);
  arrow->SetTiltDegrees(0);
  EXPECT_NEAR(measure().tipRise, 0.0f, 0.01f);
  // Scoring well in the green part: the colour fades in a step a frame, the glow at once.
  for (int i = 0; i < 12; i++) arrow->SetFrameScore(0.9f, kVocalHUDColorGreen, 0);
  EXPECT_GT(tint->Alpha(), 0.95f);
  EXPECT_EQ(PackColor(tint->GetColor()), 6348896);
  EXPECT_GT(glow->Alpha(), 0.3f);
  for (int i = 0; i < 12; i++) arrow->SetFrameScore(0, kVocalHUDColorNone, 0);
  EXPECT_LT(tint->Alpha(), 0.05f);
  EXPECT_LT(glow->Alpha(), 0.05f);
  delete arrow;
  DVDSetRoot(oldRoot.c_str());
}

// The head-to-head panel holds everything it binds by name: both players' gem and vocal tracks,
// the lead gauges with every part they move, each player's score, icon, name, ending bonus, help
// popup and solo read-out, the triggers, and a configuration for each meter and screen shape.
TEST(TrackScenes, TheHeadToHeadPanelHoldsBothPlayersPartsAndTheLeadGauge) {
  ScopedConfig config(("(rnd (shadow_plane 0 0 1 0)) (objects (Object (types (band_config (apply))))"
                       " (RndDir (types (popup_help) (player_feedback))) (BandLeadMeter (types (h2h_meter)))"
                       " (BandScoreDisplay (types (scoreboard))) (BandStarMeterDir (types (band_star))))" +
                       SourceDataText("config/track_graphics.dta")).c_str());
  SceneToolClasses();
  std::string oldRoot = DVDRoot();
  DVDSetRoot(TestBuiltDataRoot());
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    ObjectDir* panel = LoadDataRootScene("track/h2h_panel.vesk", platform);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->ClassName().Str(), "H2HTrackPanelDir");
    const std::pair<const char*, const char*> parts[] = {
        {"track_0", "GemTrackDir"},           {"track_1", "GemTrackDir"},
        {"track_0_vox", "VocalTrackDir"},     {"track_1_vox", "VocalTrackDir"},
        {"head2head_meter", "BandLeadMeter"}, {"head2head_meter_vox", "BandLeadMeter"},
        {"scoreboard_p01", "BandScoreDisplay"}, {"scoreboard_p02", "BandScoreDisplay"},
        {"ending_bonus_p01", "EndingBonusDir"}, {"ending_bonus_p02", "EndingBonusDir"},
        {"icon_01", "CrowdMeterIcon"},        {"icon_02", "CrowdMeterIcon"},
        {"player_name_01.lbl", "BandLabel"},    {"player_name_02.lbl", "BandLabel"},
        {"player_name_vox_01.lbl", "BandLabel"}, {"player_name_vox_02.lbl", "BandLabel"},
        {"popup_help_01", "RndDir"},          {"popup_help_02", "RndDir"},
        {"player_feedback_01", "RndDir"},     {"player_feedback_02", "RndDir"},
        {"count_in", "RndDir"},               {"reset_all.trig", "EventTrigger"},
        {"intro.trig", "EventTrigger"},       {"game_over.trig", "EventTrigger"},
        {"enter_coda.trig", "EventTrigger"},  {"bre_success_p01.trig", "EventTrigger"},
        {"bre_success_p02.trig", "EventTrigger"},
    };
    for (const auto& [name, cls] : parts) {
      Cvn::Object* o = panel->FindObject(name, false);
      ASSERT_NE(o, nullptr) << name;
      EXPECT_STREQ(o->ClassName().Str(), cls) << name;
    }
    // The singers' tracks hang under the scores and names, the second under the first (a vocal
    // track is 1.85 high at the panel's scale); their gauge stands where the players' does.
    auto height = [&](const char* name) { return panel->Find<RndTransformable>(name, false)->LocalXfm().v.z; };
    EXPECT_LT(height("track_0_vox"), height("player_name_01.lbl") - 0.1f);
    EXPECT_LT(height("track_1_vox"), height("track_0_vox") - 1.85f);
    EXPECT_EQ(height("head2head_meter_vox"), height("head2head_meter"));
    // Each gem track its own scene, read in with what it names in turn.
    for (const char* t : {"track_0", "track_1"}) {
      EXPECT_NE(panel->Find<GemTrackDir>(t, false)->Find<RndGroup>("draw.grp", false), nullptr) << t;
    }
    EXPECT_EQ(panel->Find<BandScoreDisplay>("scoreboard_p02", false)->DisplayMeshes().size(), 7);
    // The gauge's needle, glows, lens and its three materials, the logo's glow.
    auto* meter = panel->Find<ObjectDir>("head2head_meter", false);
    for (const char* ref : {"needle_anim", "logo_glow_anim", "glow_mesh_1", "glow_mesh_2", "lens_mesh",
                            "lens_mat_neutral", "lens_mat_1", "lens_mat_2"}) {
      const DataNode* n = meter->Property(Symbol(ref), false);
      ASSERT_NE(n, nullptr) << ref;
      EXPECT_NE(n->Type() == kDataObject ? n->GetObj() : nullptr, nullptr) << ref;
    }
    for (const char* name : {"score_duel", "tug_of_war", "score_duel_wide", "tug_of_war_wide", "score_duel_vox",
                             "tug_of_war_vox", "score_duel_wide_vox", "tug_of_war_wide_vox"}) {
      Cvn::Object* c = panel->FindObject(name, false);
      ASSERT_NE(c, nullptr) << name;
      EXPECT_EQ(c->Type(), Symbol("band_config")) << name;
    }
    delete panel;
  }
  DVDSetRoot(oldRoot.c_str());
}
