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
#include "script/DirLoader.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/GemTrackDir.h"
#include "script/Task.h"
#include "track/Track.h"
#include "track/TrackWidget.h"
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

  // A data root's gem track with its slots where its smasher plate's smashers stand, scrolling two
  // seconds of song up the board; null with a failure when it does not load.
  static GemTrackDir* LoadTrack(const char* file, const char* plateName) {
    bool oldMode = DirLoader::CacheMode();
    DirLoader::SetCacheMode(true);
    auto* dir = dynamic_cast<GemTrackDir*>(DirLoader::LoadObjects(FilePath(file), nullptr, nullptr));
    DirLoader::SetCacheMode(oldMode);
    auto* plate = dir ? dir->Find<RndDir>(plateName, false) : nullptr;
    EXPECT_NE(plate, nullptr) << file << " loads with its plate";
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
};

TEST_F(DataRootTrackPixels, TheGuitarTrackShowsGemsInTheirLanes) {
  GemTrackDir* dir = LoadTrack("track/gem_track_guitar.vesk", "smasher_plate_guitar");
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
  auto* cam = dir->Find<RndCam>("game.cam", false);
  ASSERT_NE(cam, nullptr);
  TheWiiRnd.BeginDrawing();
  cam->Select();
  dir->DrawShowing();
  GXHostImage frame = Efb();
  TheWiiRnd.EndDrawing();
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
    const char* file;
    const char* plate;
    int firstSlot;  // the first gem's (the drums' slot 0 is the kick)
    std::vector<const char*> gems;  // by slot from there
  };
  const Track tracks[] = {
      {"track/gem_track_guitar.vesk", "smasher_plate_guitar", 0,
       {"gem_green.wid", "gem_red.wid", "gem_yellow.wid", "gem_blue.wid", "gem_orange.wid"}},
      {"track/gem_track_bass.vesk", "smasher_plate_guitar", 0,
       {"gem_green.wid", "gem_red.wid", "gem_yellow.wid", "gem_blue.wid", "gem_orange.wid"}},
      {"track/gem_track_drum.vesk", "smasher_plate_drum", 1, {"drum_red.wid", "drum_yellow.wid", "drum_blue.wid", "drum_green.wid"}},
  };
  constexpr float kSongSeconds = 600;
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.file);
    GemTrackDir* dir = LoadTrack(t.file, t.plate);
    ASSERT_NE(dir, nullptr);
    auto* scroll = dir->Find<RndGroup>("scroll.grp", false);
    ASSERT_NE(scroll, nullptr);
    scroll->SetFrame(dir->YPerSecond() * kSongSeconds, 1);
    auto* cam = dir->Find<RndCam>("game.cam", false);
    ASSERT_NE(cam, nullptr);
    auto draw = [&] {
      TheWiiRnd.BeginDrawing();
      cam->Select();
      dir->DrawShowing();
      GXHostImage frame = Efb();
      TheWiiRnd.EndDrawing();
      return frame;
    };
    const GXHostImage board = draw();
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
        const GXHostImage frame = draw();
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
          if (want[k] == brightest) EXPECT_GE(mean, 0.8 * want[k]) << "channel " << k << " of the gem is as bright as its colour";
          EXPECT_LE(mean, want[k] + 0.25 * brightest) << "channel " << k << " keeps the lane's hue";
        }
      }
    }
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    delete dir;
  }
}
}  // namespace
