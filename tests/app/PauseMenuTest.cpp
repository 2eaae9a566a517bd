// The pause menu as a player uses it during a song chosen in the menus: start pauses the song
// under the menu (pictured against tests/data/golden/menus_pause.png; ZORA_UPDATE_GOLDEN=1 writes
// it afresh); Restart plays the song again from its start; Quit goes back to song selection with
// nothing recorded: no results, no best score.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "script/Task.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"

namespace {
// The song time at which start is pressed, and the passes the pause menu rests before its picture.
constexpr float kPauseAtMs = 6000;
constexpr int kPauseStill = 40, kPauseDrawn = 20;
int gPausePad = -1;
std::string gPauseShot;
std::vector<std::string>& PauseLines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}
// How far the walk has gone: 0 to the first pause, 1 restarted, 2 quit.
int gPauseStage = 0;

// What a press changes: the screen, song selection's cursor, the pause menu's focus.
std::string PauseSeen() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
  PanelDir* dir = panel ? panel->LoadedDir() : nullptr;
  UIComponent* focus = dir ? dir->FocusComponent() : nullptr;
  return MenuScreenName() + " " + std::to_string(SongSelectCursor()) + " " + (focus ? focus->Name() : "-");
}

class PauseVisitor : public Task {
  OBJ_ABSTRACT_CLASS(PauseVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 40000) TheDebug.Exit(2, true);
    if (mMenu.Busy() || mHand.Busy(gPausePad, PauseSeen())) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    const float songMs = TheGame ? TheGame->SongMs() : -1;
    if (on != "pause_screen") mPauseSeen = false;
    if (on == "title_screen" || on == "main_menu_screen" || on == "band_join_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "song_select_screen" && gPauseStage == 2) {
      PauseLines().push_back("back on song_select_screen");
      TheDebug.Exit(0, true);
    } else if (on == "song_select_screen" && TheSongSortMgr) {
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0 || mStill++ < 30) return;
      mHand.Hold(gPausePad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", PauseSeen());
    } else if (on == "game_screen" && mRestarted) {
      // Once the restarted song's time has come round again: back at its start.
      if (TheGamePanel && !TheGamePanel->Paused() && songMs >= 0 && songMs < 1000) {
        mRestarted = false;
        PauseLines().push_back("restarted at " + std::to_string(int(songMs / 1000)) + " s");
      }
    } else if (on == "game_screen" && TheGamePanel && TheGamePanel->IsUp() && songMs > kPauseAtMs) {
      mHand.Hold(gPausePad, "start", PauseSeen());
    } else if (on == "pause_screen") {
      Pause(songMs);
    }
  }
  // On the pause menu: noted once, pictured the first time, then down to Restart (the first
  // time) or Quit and confirmed.
  void Pause(float songMs) {
    if (!mPauseSeen) {
      mPauseSeen = true;
      mStill = 0;
      PauseLines().push_back(std::string("paused ") + (TheGamePanel && TheGamePanel->Paused() ? "yes" : "no") +
                             ", song past " + std::to_string(int(songMs / 1000)) + " s");
    }
    if (gPauseStage == 0 && !mShot) {
      if (mStill == kPauseStill - kPauseDrawn) GXHostSetExecutor(kGXHostGL);
      if (mStill++ < kPauseStill) return;
      mShot = true;
      PauseLines().push_back(std::string("pause ") + (VIHostWriteScanout(gPauseShot.c_str()) ? "shot" : "not shot"));
      GXHostSetExecutor(kGXHostNull);
    }
    const char* want = gPauseStage == 0 ? "restart.btn" : "quit.btn";
    UIPanel* panel = TheUI->CurrentScreen()->FocusPanel();
    UIComponent* focus = panel && panel->LoadedDir() ? panel->LoadedDir()->FocusComponent() : nullptr;
    if (focus && std::string(focus->Name()) == want) {
      gPauseStage++;
      mRestarted = gPauseStage == 1;
      mHand.Hold(gPausePad, "a", PauseSeen());
    } else {
      if (mMenu.StrumReady()) mHand.Hold(gPausePad, "dpdown", PauseSeen());
    }
  }

 public:
  MenuHands mMenu{gPausePad};
  PadPresses mHand;
  int mPasses = 0, mStill = 0;
  bool mRestarted = false, mPauseSeen = false, mShot = false;
};
BEGIN_HANDLERS(PauseVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(PauseVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartPauseVisitor() { TheTaskMgr.Start(new PauseVisitor, kTaskUISeconds, 0); }

void StartPauseVisit() {
  gPausePad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  gPauseStage = 0;
  StartPauseVisitor();
  // The game's screen ends every task as it enters: the visitor comes back with the song, the
  // confirm that chose it let go.
  HostSongSetEnterHook([] {
    HostVirtualPadButton(gPausePad, "a", false);
    StartPauseVisitor();
  });
}

void RecordPause() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : PauseLines()) out << line << "\n";
  for (const std::string& line : HostSongReport()) out << line << "\n";
  FrontEndProfile* p = TheFrontEndProfileMgr.TheProfile();
  const int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(Symbol("demo"), false) : 0;
  out << "best " << (p ? p->GetSongHighScore(id, kScoreBand) : -1) << "\n";
}
}  // namespace

TEST(PauseMenu, StartPausesRestartPlaysTheSongAgainAndQuitRecordsNothing) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir, flash;
  gPauseShot = dir.File("pause.png");
  PauseLines().clear();
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", flash.Path().c_str(),
                       "-host_autoplay"},
                      RecordPause, 0, "", StartPauseVisit);
  EXPECT_EQ(lines, (std::vector<std::string>{"paused yes, song past 6 s", "pause shot", "restarted at 0 s",
                                             "paused yes, song past 6 s", "back on song_select_screen",
                                             "host_song demo: quit from the pause menu", "best 0"}));
  GXHostImage img = ReadAppShot(gPauseShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menus_pause", img, 4, 0.01));
}
