// The loading screen of the start-up: its scenes on the data root, and its thread's frames
// while the start-up loads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Rnd.h"
#include "script/DirLoader.h"

namespace {
const char* const kScenes[] = {"ui/startup/eng/startup_esrb_keep.vesk", "ui/startup/startup_brelt_keep.vesk",
                               "ui/startup/startup_licensor_keep.vesk", "ui/startup/startup_corvane_keep.vesk",
                               "ui/startup/startup_publisher_keep.vesk"};

// At the exit: the frames the renderer drew, then whether each scene loads as the loading
// screen needs it.
void RecordLoadingScreen() {
  std::ofstream out(gAppRunResult);
  out << TheRnd->FrameCount() << "\n";
  for (const char* path : kScenes) {
    ObjectDir* d = DirLoader::LoadObjects(FilePath(path), nullptr, nullptr);
    RndDir* dir = dynamic_cast<RndDir*>(d);
    out << path << (dir && dir->Find<RndCam>("splash.cam", false) ? " with splash.cam" : " unusable") << "\n";
    delete d;
  }
}
}  // namespace

TEST(LoadingScreen, ItsScenesAreOnTheDataRootAndItsThreadDrawsWhileTheStartUpLoads) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "1", "-host_headless"}, RecordLoadingScreen);
  ASSERT_EQ(lines.size(), 6u);
  // One main-loop frame; the rest are the loading screen's: at least one scene drawn (twice,
  // once into each frame buffer) and the two empty frames it ends with.
  EXPECT_GE(std::stoi(lines[0]), 1 + 4);
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(lines[i + 1], std::string(kScenes[i]) + " with splash.cam");
}
