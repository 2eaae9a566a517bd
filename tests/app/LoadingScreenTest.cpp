// The loading screen of the start-up: its scenes on the data root, and its thread's frames
// while the start-up loads. Then the loading screen before a song, as a player reaches it with a
// controller: the title's A twice opens song selection, the d-pad takes its cursor to the demo and
// A chooses it; the loading screen shows a tip (the one the script's forced tip names, so that the
// picture holds still from run to run) on the software rasteriser, against a golden picture
// (tests/data/golden/loading_tip.png; ZORA_UPDATE_GOLDEN=1 writes it afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/PadPresses.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/LoadingPanel.h"
#include "frontend/songselect/SongSortMgr.h"
#include "platform/HostControllers.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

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

int gLoadingPad = -1;
std::string gLoadingShot;
// What the loading screen showed as it was pictured.
std::vector<std::string> gLoadingSeen;

std::string LoadingRunScreen() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  return screen ? screen->Name() : "";
}
int SongCursor() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false);
  UIList* list = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UIList>("song.lst", false) : nullptr;
  return list ? list->Selected() : -1;
}

// Presses as a person would (PadPresses), only on a screen at rest; the clock moves a sixtieth of
// a second a pass. The loading screen is pictured as soon as it is up, while the song loads.
class SongLoader : public Task {
  OBJ_ABSTRACT_CLASS(SongLoader)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPass > 20000) TheDebug.Exit(2, true);
    const std::string screen = LoadingRunScreen();
    if (screen == "loading_screen") {
      // It goes on to the song's screen at once, and stays while that loads: pictured in the
      // pass after its first frame (the frame shown is the last pass's).
      ++mShown;
      mPresses.Busy(gLoadingPad, Seen());
      auto* panel = ObjectDir::sMainDir->Find<LoadingPanel>("loading_panel", false);
      UILabel* tip = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UILabel>("tip.lbl", false) : nullptr;
      if (mShown == 2) {
        gLoadingSeen = {"tip " + std::string(panel ? panel->Tip().Str() : "-"),
                        "text " + std::string(tip ? tip->Text().c_str() : "-"),
                        std::string("picture ") + (VIHostWriteScanout(gLoadingShot.c_str()) ? "shot" : "not shot")};
      }
      return;
    }
    if (mPresses.Busy(gLoadingPad, Seen()) || TheUI->InTransition() || mPass < 40) return;
    const bool user = TheInputMgr && TheInputMgr->GetUser();
    if (screen == "title_screen") {
      // The first takes the menus, the second opens song selection.
      mPresses.Hold(gLoadingPad, "a", Seen());
    } else if (screen == "song_select_screen" && TheSongSortMgr && user) {
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongCursor();
      if (at < 0 || cursor < 0) return;
      mPresses.Hold(gLoadingPad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", Seen());
    }
  }
  static std::string Seen() {
    return LoadingRunScreen() + " " + std::to_string(SongCursor()) + " " +
           std::to_string(bool(TheInputMgr && TheInputMgr->GetUser()));
  }
  int mPass = 0, mShown = 0;
  PadPresses mPresses;
};
BEGIN_HANDLERS(SongLoader)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(SongLoader)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartSongLoader() {
  gLoadingPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  *DataVariable(Symbol("force_loading_tip")) = DataNode(Symbol("tip_star_power"));
  TheTaskMgr.Start(new SongLoader, kTaskUISeconds, 0);
  // The run ends once the song has loaded and its screen is up.
  HostSongSetEnterHook([] { TheDebug.Exit(0, true); });
}

void RecordSongLoading() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : gLoadingSeen) out << line << "\n";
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

TEST(LoadingScreen, TheDemoChosenInSongSelectionLoadsBehindATip) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gLoadingShot = dir.File("loading.png");
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()},
                      RecordSongLoading, 0, "", StartSongLoader);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tip tip_star_power");
  EXPECT_NE(lines[1], "text ") << "the tip's text is shown";
  EXPECT_EQ(lines[2], "picture shot");
  GXHostImage img = ReadAppShot(gLoadingShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("loading_tip", img, 4, 0.01));
}
