// Scenes made by scenetool from descriptions, drawn by the console back-end on the software
// rasteriser against their golden pictures: the demo gem track (tests/data/scenes/
// gem_track_demo.scene) and the data root's guitar track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render_console/RndTestUtil.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DirLoader.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/GemTrackDir.h"
#include "script/Task.h"
#include "track/Track.h"
#include "track/TrackWidget.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
class ScenetoolPixels : public RndPixelTest {};

TEST_F(ScenetoolPixels, TheDemoDescriptionDrawsAsAGemTrack) {
  TempDir root;
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/scenetool " + TestDataDir() + "/scenes/gem_track_demo.scene " +
                    root.Path() + " track/demo.vesk --config " + DVDRoot();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string dataRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  bool oldMode = DirLoader::CacheMode();
  DirLoader::SetCacheMode(true);
  auto* dir = dynamic_cast<RndDir*>(DirLoader::LoadObjects(FilePath("track/demo.vesk"), nullptr, nullptr));
  DirLoader::SetCacheMode(oldMode);
  DVDSetRoot(dataRoot.c_str());
  ASSERT_NE(dir, nullptr);
  auto* cam = dir->Find<RndCam>("track.cam", false);
  ASSERT_NE(cam, nullptr);
  TheWiiRnd.BeginDrawing();
  cam->Select();
  dir->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  delete dir;
  EXPECT_TRUE(MatchesGolden("scenetool_gem_track", frame));
}
}  // namespace

namespace {
// The data root's guitar track as the game shows it: its lanes from the smasher plate, gems
// (a chord, a hammer-on, a star gem) and bar lines added to its widgets as the gem track adds
// them, drawn through its draw group and camera.
class DataRootTrackPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TrackInit();
    BandInit();
  }

  // The data root's gem track set up for an instrument, with its slots where the smashers of
  // its plate stand, scrolling two seconds of song up the board; null with a failure when it
  // does not load.
  static GemTrackDir* LoadTrack(const char* instrument, const char* plateName) {
    bool oldMode = DirLoader::CacheMode();
    DirLoader::SetCacheMode(true);
    auto* dir = dynamic_cast<GemTrackDir*>(DirLoader::LoadObjects(FilePath("track/gem_track.vesk"), nullptr, nullptr));
    DirLoader::SetCacheMode(oldMode);
    if (dir) {
      dir->SetProperty(Symbol("instrument"), DataNode(Symbol(instrument)));
      dir->TrackReset();
    }
    auto* plate = dir ? dir->Find<RndDir>(plateName, false) : nullptr;
    EXPECT_NE(plate, nullptr) << instrument << " loads with its plate";
    EXPECT_TRUE(plate && plate->Showing()) << instrument << " shows its plate";
    for (int lane = 0; plate && lane < 5; lane++) {
      auto* smasher = plate->Find<RndDir>(MakeString("gem_smasher%d", lane), false);
      EXPECT_NE(smasher, nullptr);
      if (smasher) dir->SetSlotPosition(lane, SlotPosition{smasher->WorldXfm().v.x, 0});
    }
    if (!plate) {
      delete dir;
      return nullptr;
    }
    dir->SetScrollSpeed(2);
    for (ObjDirItr<TrackWidget> w(dir, false); w; ++w) w->Enter();
    return dir;
  }

  // The track drawn through its camera as things stand.
  GXHostImage Draw(GemTrackDir* dir) {
    auto* cam = dir->Find<RndCam>("game.cam", false);
    EXPECT_NE(cam, nullptr);
    TheWiiRnd.BeginDrawing();
    if (cam) cam->Select();
    dir->DrawShowing();
    GXHostImage frame = Efb();
    TheWiiRnd.EndDrawing();
    return frame;
  }
};

TEST_F(DataRootTrackPixels, TheGuitarTrackShowsGemsInTheirLanes) {
  GemTrackDir* dir = LoadTrack("guitar", "smasher_plate_guitar");
  ASSERT_NE(dir, nullptr);
  auto add = [dir](const char* widget, int slot, float seconds, float duration = 0) {
    auto* w = dir->Find<TrackWidget>(widget, false);
    ASSERT_NE(w, nullptr) << widget;
    Transform xfm;
    dir->MakeWidgetXfm(slot, seconds, xfm);
    w->AddInstance(xfm, duration);
  };
  for (int beat = 1; beat < 8; beat++) add(beat % 4 == 0 ? "bar_measure.wid" : "bar_beat.wid", 2, 0.25f * float(beat));
  add("gem_green.wid", 0, 0.3f);
  add("gem_red.wid", 1, 0.55f);
  add("gem_yellow.wid", 2, 0.55f);
  add("gem_blue_hopo.wid", 3, 0.8f);
  add("gem_orange.wid", 4, 1.05f);
  add("gem_star.wid", 2, 1.3f);
  add("gem_star.wid", 3, 1.3f);
  add("gem_green.wid", 0, 1.55f);
  GXHostImage frame = Draw(dir);
  RndCam::sCurrent = nullptr;
  RndEnviron::sCurrent = nullptr;
  delete dir;
  EXPECT_TRUE(MatchesGolden("data_gem_track_guitar", frame));
}

// Each track's lit gems, ten minutes into a song (the camera, board and light carried 4,000 units
// along), at the now bar and near the top of the board: every gem stands off the board in its
// lane's colour, as bright far up as its material's colour, not dimmed into the board.
TEST_F(DataRootTrackPixels, LitGemsKeepTheirColourAllTheWayUpTheBoard) {
  struct Track {
    const char* instrument;
    const char* plate;
    int firstSlot;  // the first gem's (the drums' slot 0 is the kick)
    std::vector<const char*> gems;  // by slot from there
  };
  const Track tracks[] = {
      {"guitar", "smasher_plate_guitar", 0,
       {"gem_green.wid", "gem_red.wid", "gem_yellow.wid", "gem_blue.wid", "gem_orange.wid"}},
      {"bass", "smasher_plate_guitar", 0,
       {"gem_green.wid", "gem_red.wid", "gem_yellow.wid", "gem_blue.wid", "gem_orange.wid"}},
      {"drum", "smasher_plate_drum", 1, {"drum_red.wid", "drum_yellow.wid", "drum_blue.wid", "drum_green.wid"}},
  };
  constexpr float kSongSeconds = 600;
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.instrument);
    GemTrackDir* dir = LoadTrack(t.instrument, t.plate);
    ASSERT_NE(dir, nullptr);
    auto* scroll = dir->Find<RndGroup>("scroll.grp", false);
    ASSERT_NE(scroll, nullptr);
    scroll->SetFrame(dir->YPerSecond() * kSongSeconds, 1);
    const GXHostImage board = Draw(dir);
    for (int lane = 0; lane < int(t.gems.size()); lane++) {
      auto* w = dir->Find<TrackWidget>(t.gems[lane], false);
      ASSERT_NE(w, nullptr);
      RndMat* mat = w->Meshes().front()->Mat();
      ASSERT_TRUE(mat->UseEnviron()) << t.gems[lane] << " is lit";
      const Cvn::Color& c = mat->GetColor();
      for (float ahead : {0.1f, 1.8f}) {
        SCOPED_TRACE(MakeString("%s %g s ahead", t.gems[lane], ahead));
        Transform xfm;
        dir->MakeWidgetXfm(t.firstSlot + lane, kSongSeconds + ahead, xfm);
        w->AddInstance(xfm, 0);
        const GXHostImage frame = Draw(dir);
        w->Clear();
        // The gem's pixels: those it changed. Their mean against the lane's colour, channel by
        // channel: the lit gem keeps its hue and most of its colour's brightness.
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (size_t i = 0; i < frame.rgba.size(); i += 4) {
          if (std::equal(&frame.rgba[i], &frame.rgba[i] + 3, &board.rgba[i])) continue;
          for (int k = 0; k < 3; k++) sum[k] += frame.rgba[i + k];
          count++;
        }
        ASSERT_GT(count, 20) << "the gem is drawn";
        const float want[3] = {c.r * 255, c.g * 255, c.b * 255};
        const float brightest = std::max({want[0], want[1], want[2]});
        for (int k = 0; k < 3; k++) {
          const double mean = sum[k] / count;
          if (want[k] == brightest) { EXPECT_GE(mean, 0.8 * want[k]) << "channel " << k << " of the gem is as bright as its colour"; }
          EXPECT_LE(mean, want[k] + 0.25 * brightest) << "channel " << k << " keeps the lane's hue";
        }
      }
    }
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    delete dir;
  }
}

// The smashers react as the game's configuration types them (the data root's, merged over the
// drawing's own): a hit flashes its own lane brighter, a sustain burns above it, a held fret
// rings it, a miss darkens the whole board a moment. Each reaction drawn as it starts, against
// the board at rest just before.
TEST_F(DataRootTrackPixels, EachSmasherReactsInItsOwnLaneAndAMissDimsTheBoard) {
  DataArray* game = DataReadFile("config/tqgame.dta", false);
  ASSERT_NE(game, nullptr) << "the data root's configuration";
  DataMergeTags(game, SystemConfig());
  ScopedConfig config(game);
  game->Release();
  struct Case {
    const char* instrument;
    const char* plate;
    const char* message;
    int arg;            // for set_glow; -1 none
    int lane;
    bool darker;        // the board darkens rather than brightens
    bool wholeBoard;    // the change reaches every lane
  };
  const Case cases[] = {
      {"guitar", "smasher_plate_guitar", "hit", -1, 0, false, false},
      {"guitar", "smasher_plate_guitar", "hit", -1, 4, false, false},
      {"guitar", "smasher_plate_guitar", "hit_bonus", -1, 2, false, false},
      {"guitar", "smasher_plate_guitar", "burn", -1, 3, false, false},
      {"guitar", "smasher_plate_guitar", "set_glow", 1, 1, false, false},
      {"guitar", "smasher_plate_guitar", "miss", -1, 2, true, true},
      {"bass", "smasher_plate_guitar", "coda_hit", -1, 1, false, false},
      {"drum", "smasher_plate_drum", "hit_drum", -1, 1, false, false},
      {"drum", "smasher_plate_drum", "hit_cymbal", -1, 4, false, false},
      {"drum", "smasher_plate_drum", "miss", -1, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MakeString("%s %s lane %d", c.instrument, c.message, c.lane));
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    GemTrackDir* dir = LoadTrack(c.instrument, c.plate);
    ASSERT_NE(dir, nullptr);
    // The board at rest as the song stands, then the reaction as it starts there.
    TheTaskMgr.SetSecondsAndBeat(0.05f, 0.1f, false);
    TheTaskMgr.Poll();
    const GXHostImage rest = Draw(dir);
    auto* smasher = dir->Find<RndDir>(c.plate, false)->Find<RndDir>(MakeString("gem_smasher%d", c.lane), false);
    ASSERT_NE(smasher, nullptr);
    ASSERT_EQ(smasher->Type(), Symbol("smasher"));
    if (c.arg >= 0) {
      smasher->HandleType(Message(Symbol(c.message), c.arg));
    } else {
      smasher->HandleType(Message(Symbol(c.message)));
    }
    TheTaskMgr.Poll();
    const GXHostImage shown = Draw(dir);
    // The changed pixels: how many, how far across, and whether they grew lighter.
    int changed = 0, lighter = 0, minX = rest.width, maxX = -1;
    for (int y = 0; y < rest.height; y++) {
      for (int x = 0; x < rest.width; x++) {
        const size_t i = (size_t(y) * size_t(rest.width) + size_t(x)) * 4;
        const int before = rest.rgba[i] + rest.rgba[i + 1] + rest.rgba[i + 2];
        const int after = shown.rgba[i] + shown.rgba[i + 1] + shown.rgba[i + 2];
        if (before == after) continue;
        changed++;
        if (after > before) lighter++;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
    ASSERT_GT(changed, 50) << "the reaction shows";
    if (c.darker) {
      EXPECT_LT(lighter, changed / 10) << "it darkens";
    } else {
      EXPECT_GT(lighter, changed * 9 / 10) << "it lights";
    }
    // The smasher's own place across the picture, from where its lane is drawn (the camera
    // looks down the middle of the board: lane 2 of five, between lanes 2 and 3 of the drums').
    const float laneX = smasher->WorldXfm().v.x;
    const int across = maxX - minX;
    if (c.wholeBoard) {
      EXPECT_GT(across, rest.width / 2) << "across the board";
    } else {
      EXPECT_LT(across, rest.width / 3) << "within its lane";
      const float middle = 0.5f * float(minX + maxX) / float(rest.width) - 0.5f;
      EXPECT_EQ(middle < -0.05f, laneX < -0.5f) << middle << " left of the middle as the lane is";
      EXPECT_EQ(middle > 0.05f, laneX > 0.5f) << middle << " right of the middle as the lane is";
    }
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    delete dir;
  }
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
}
}  // namespace
