// A song's result the online service cannot take: the console's network is up but its back end
// is out of reach, so the log-in fails. The demo is chosen from the menus and played by the
// automatic band; as the song ends, its upload fails and the results screen shows the dialog
// telling so, pictured against a golden one (tests/data/golden/menu_submit_error.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh). Confirm takes the dialog away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/shell/UIEventMgr.h"
#include "frontend/songselect/SongSortMgr.h"
#include "online/SkyhallGateway.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "platform/PlatformMgr.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/BackendProcess.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {
int gUploadPad = -1;
std::string gUploadShot;
std::vector<std::string>& UploadLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

std::string DialogText(const char* label) {
  auto* p = ObjectDir::sMainDir->Find<UIPanel>("event_dialog_panel", false);
  UILabel* l = p && p->LoadedDir() ? p->LoadedDir()->Find<UILabel>(label, false) : nullptr;
  return l ? l->Text().c_str() : "-";
}

std::string UploadSeen() {
  return MenuScreenName() + " " + std::to_string(SongSelectCursor()) +
         (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent() ? " dialog" : "");
}

class UploadVisitor : public Task {
  OBJ_ABSTRACT_CLASS(UploadVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 60000) {
      UploadLines().push_back("gave up on " + UploadSeen() + ", gateway " + std::to_string(Skyhall.GetState()));
      TheDebug.Exit(2, true);
    }
    if (mMenu.Busy() || mPresses.Busy(gUploadPad, UploadSeen())) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    if (TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent()) {
      const std::string event = TheUIEventMgr->CurrentEvent().Str();
      if (mStill == 0) mStill = 1;
      if (event != "submit_error") {
        // The failed log-in's own word, answered.
        if (mStill++ < 30) return;
        UploadLines().push_back("dialog " + event + " on " + on);
        mPresses.Hold(gUploadPad, "a", UploadSeen());
        return;
      }
      if (mDismissed) return;
      // The passive messages of the song's accomplishments gone; the frames before the picture
      // drawn for real.
      if (mStill == 1470) GXHostSetExecutor(kGXHostGL);
      if (mStill++ < 1500) return;
      UploadLines().push_back("dialog " + event + " on " + on + ": " + DialogText("title.lbl") + " / " +
                              DialogText("message.lbl"));
      UploadLines().push_back(VIHostWriteScanout(gUploadShot.c_str()) ? "shot" : "not shot");
      GXHostSetExecutor(kGXHostNull);
      mDismissed = true;
      mPresses.Hold(gUploadPad, "a", UploadSeen());
      return;
    }
    if (mDismissed) {
      UploadLines().push_back("dismissed on " + on);
      TheDebug.Exit(0, true);
      return;
    }
    if (on == "title_screen" || on == "main_menu_screen" || on == "band_join_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "song_select_screen" && TheSongSortMgr) {
      // The log-in has failed before the song is played.
      if (Skyhall.GetState() != SkyhallGateway::kLost) return;
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0 || mStill++ < 30) return;
      mPresses.Hold(gUploadPad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", UploadSeen());
    } else if (on == "results_screen") {
      // The dialog comes with the results; without it, the failure went untold.
      if (mStill++ < 600) return;
      UploadLines().push_back("results without a dialog, gateway " + std::to_string(Skyhall.GetState()));
      TheDebug.Exit(3, true);
    }
  }

 public:
  MenuHands mMenu{gUploadPad};
  PadPresses mPresses;
  int mPasses = 0, mStill = 0;
  bool mDismissed = false;
};
BEGIN_HANDLERS(UploadVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(UploadVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartUploadVisitor() { TheTaskMgr.Start(new UploadVisitor, kTaskUISeconds, 0); }

void StartUploadVisit() {
  gUploadPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  // The console's network is up and its player named; the gateway's log-in finds nobody.
  ThePlatformMgr.SetConnected(true);
  ThePlatformMgr.SetUsername("Bandleader");
  StartUploadVisitor();
  HostSongSetEnterHook([] {
    HostVirtualPadButton(gUploadPad, "a", false);
    StartUploadVisitor();
  });
}

void RecordUpload() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : UploadLines()) out << line << "\n";
}
}  // namespace

TEST(ScoreUpload, AResultTheBackEndCannotTakeIsToldByADialogOnTheResults) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  FreshAppRuns fresh;
  SilentPort silent;
  if (!FreshAppRuns::InProgram()) {
    ASSERT_TRUE(silent.PointTheGameHere());
  }
  TempDir dir = FreshAppRuns::Folder("score_upload");
  gUploadShot = dir.File("dialog.png");
  UploadLines().clear();
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_autoplay"},
      RecordUpload, 0, "", StartUploadVisit);
  unsetenv("ZORA_NET_PORT");
  ASSERT_FALSE(lines.empty());
  // The failed log-in may have been told before; the upload's failure is told on the results.
  std::vector<std::string> told;
  for (const std::string& l : lines) {
    if (l.rfind("dialog lost_connection", 0) != 0) told.push_back(l);
  }
  EXPECT_EQ(told, (std::vector<std::string>{
                      "dialog submit_error on results_screen: Score not uploaded / Your score could not be sent to the "
                      "online service. It will be sent the next time you are online.",
                      "shot", "dismissed on results_screen"}));
  GXHostImage img = ReadAppShot(gUploadShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menu_submit_error", img, 4, 0.01));
}
