// A scene made by scenetool from a description, drawn by the console back-end on the software
// rasteriser: the demo gem track (tests/data/scenes/gem_track_demo.scene) against its golden
// picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/Cam.h"
#include "render/Dir.h"
#include "render_console/RndTestUtil.h"
#include "script/DirLoader.h"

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
