// The leaderboards' screen as a player reaches it offline: from the title, the main menu's
// Leaderboards entry opens it over the menus' background, on this console's board (the only one
// without the online service) with the profile's career score of the guitar ranked first, its
// champion beside it. Its picture against a golden one (tests/data/golden/menu_leaderboards.png;
// ZORA_UPDATE_GOLDEN=1 writes it afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "frontend/ProfileMgr.h"
#include "online/LeaderboardsMgr.h"
#include "platform/HostControllers.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kBoardsScorePass = 20, kBoardsPressPass = 40, kBoardsStill = 70;
int gBoardsPad = -1;
std::string gBoardsShot;

class LeaderboardsVisitor : public Task {
  OBJ_ABSTRACT_CLASS(LeaderboardsVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    int pass = ++mPass;
    if (pass == kBoardsScorePass && TheFrontEndProfileMgr.TheProfile()) {
      // The demo song (id 1) played on guitar: the career's guitar total.
      TheFrontEndProfileMgr.TheProfile()->GetSongStatus()->UpdateSong(1, kScoreGuitar, 123456, 3, 1, 5, true);
    }
    if (pass < kBoardsPressPass || mMenu.Busy()) return;
    if (MenuScreenName() == "leaderboards_screen") {
      if (++mStill == kBoardsStill) {
        VIHostWriteScanout(gBoardsShot.c_str());
        TheDebug.Exit(0, true);
      }
      return;
    }
    mMenu.Choose("main_leaderboards");
  }
  int mPass = 0, mStill = 0;
  MenuHands mMenu{gBoardsPad};
};
BEGIN_HANDLERS(LeaderboardsVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(LeaderboardsVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void PlugAndVisitBoards() {
  gBoardsPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new LeaderboardsVisitor, kTaskUISeconds, 0);
}

// The screen, the manager's filter and song, and the current board's rows.
void RecordBoards() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  LeaderboardsMgr* m = TheLeaderboards;
  out << "filter " << (m ? m->GetFilter() : -1) << " " << (m ? m->GetSongSym().Str() : "-") << "\n";
  Leaderboard* b = m ? m->GetCurrentBoard() : nullptr;
  out << "rows";
  for (int i = 0; b && i < b->NumData(); i++) {
    const PlayerResultRow* r = b->GetDisplayRow(i);
    if (r) out << " " << r->GetRanking() << ":" << r->GetScore();
  }
  out << "\n";
}
}  // namespace

TEST(LeaderboardsScreen, TheMainMenusEntryOpensThisConsolesBoardOfflineWithTheProfilesScore) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gBoardsShot = dir.File("shot.png");
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_frames",
       "3000"},
      RecordBoards, 0, "", PlugAndVisitBoards);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "screen leaderboards_screen");
  EXPECT_EQ(lines[1], "filter 2 career");
  EXPECT_EQ(lines[2], "rows 1:123456");
  GXHostImage img = ReadAppShot(gBoardsShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menu_leaderboards", img, 4, 0.01));
}
