// Scenes made by scenetool from descriptions, drawn by the console back-end on the software
// rasteriser against their golden pictures: the demo gem track (tests/data/scenes/
// gem_track_demo.scene) and the data root's guitar track.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/Cam.h"
#include "render/Dir.h"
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
};

TEST_F(DataRootTrackPixels, TheGuitarTrackShowsGemsInTheirLanes) {
  bool oldMode = DirLoader::CacheMode();
  DirLoader::SetCacheMode(true);
  auto* dir = dynamic_cast<GemTrackDir*>(DirLoader::LoadObjects(FilePath("track/gem_track_guitar.vesk"), nullptr, nullptr));
  DirLoader::SetCacheMode(oldMode);
  ASSERT_NE(dir, nullptr);
  auto* plate = dir->Find<RndDir>("smasher_plate_guitar", false);
  ASSERT_NE(plate, nullptr);
  for (int lane = 0; lane < 5; lane++) {
    auto* smasher = plate->Find<RndDir>(MakeString("gem_smasher%d", lane), false);
    ASSERT_NE(smasher, nullptr);
    dir->SetSlotPosition(lane, SlotPosition{smasher->WorldXfm().v.x, 0});
  }
  dir->SetScrollSpeed(2);
  for (ObjDirItr<TrackWidget> w(dir, false); w; ++w) w->Enter();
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
}  // namespace
