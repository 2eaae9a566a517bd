// The leaderboards' screen as a player reaches it. Offline: from the title, the main menu's
// Leaderboards entry opens it over the menus' background on this console's board (the only one
// without the online service), the profile's career band score ranked first, its champion beside
// it. Online, against a back end seeded with rivals: the demo chosen in song selection and played
// by the automatic band, its results confirmed (the save uploads the score), then the screen:
// the band's result is first on the back end's board and on the game's page of everyone's, and
// page down brings the back end's next page. The main menu's Friends, logged in, lists the
// player's friends from the back end. Pictures against golden ones
// (tests/data/golden/menu_leaderboards*.png, menu_friends.png; ZORA_UPDATE_GOLDEN=1 writes them
// afresh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "app/MenuHands.h"
#include "frontend/ProfileMgr.h"
#include "online/LeaderboardsMgr.h"
#include "platform/HostControllers.h"
#include "platform/Joypad.h"
#include "platform/JoypadMsgs.h"
#include "platform/PlatformMgr.h"
#include "frontend/songselect/SongSortMgr.h"
#include "online/Server.h"
#include "sdk/netkit/BackEnd.h"
#include "online/SkyhallGateway.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/BackendProcess.h"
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
      // The demo song (id 1) played by a band: the career's band total.
      TheFrontEndProfileMgr.TheProfile()->GetSongStatus()->UpdateSong(1, kScoreBand, 123456, 3, 4, 5, true);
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

// The current board's page: "rows RANK:SCORE ...".
std::string BoardRows() {
  LeaderboardsMgr* m = TheLeaderboards;
  Leaderboard* b = m ? m->GetCurrentBoard() : nullptr;
  std::string out = "rows";
  for (int i = 0; b && i < b->NumData(); i++) {
    const PlayerResultRow* r = b->GetDisplayRow(i);
    if (r) out += " " + std::to_string(r->GetRanking()) + ":" + std::to_string(r->GetScore());
  }
  return out;
}
std::string gFirstPage;

// The screen, the manager's filter and song, the first page seen (when one was) and the current
// board's rows.
void RecordBoards() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  LeaderboardsMgr* m = TheLeaderboards;
  out << "filter " << (m ? m->GetFilter() : -1) << " " << (m ? m->GetSongSym().Str() : "-") << "\n";
  if (!gFirstPage.empty()) out << gFirstPage << "\n";
  out << BoardRows() << "\n";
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

namespace {
int gBoardsOnlinePad = -1;
std::string gOnlineShot;

std::string OnlineSeen() { return MenuScreenName() + " " + std::to_string(SongSelectCursor()); }

// Online: the demo from song selection, played by the automatic band, its results confirmed (the
// save uploads the score), then the leaderboards.
class OnlineVisitor : public Task {
  OBJ_ABSTRACT_CLASS(OnlineVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 60000) {
      std::cerr << "gateway " << Skyhall.GetState() << ", login error " << TheServer->GetLoginError() << "\n";
      TheDebug.Exit(2, true);
    }
    if (mMenu.Busy() || mSongs.Busy(gBoardsOnlinePad, OnlineSeen())) {
      mStill = 0;
      return;
    }
    const std::string on = MenuScreenName();
    if (on == "title_screen" || on == "main_menu_screen" || on == "band_join_screen") {
      mMenu.Choose("main_quickplay");
    } else if (on == "song_select_screen" && mPlayed) {
      if (mStill++ == 30) TheUI->Handle(Message(Symbol("goto_screen"), Symbol("leaderboards_screen")), true);
    } else if (on == "song_select_screen" && TheSongSortMgr) {
      // Logged in first, so that the song's result goes up.
      if (Skyhall.GetState() != SkyhallGateway::kConnected) return;
      const int at = TheSongSortMgr->DataIndex(Symbol("demo")), cursor = SongSelectCursor();
      if (at < 0 || cursor < 0 || mStill++ < 30) return;
      mSongs.Hold(gBoardsOnlinePad, cursor == at ? "a" : cursor < at ? "dpdown" : "dpup", OnlineSeen());
    } else if (on == "results_screen") {
      if (mStill++ < 30) return;
      mPlayed = true;
      mSongs.Hold(gBoardsOnlinePad, "a", OnlineSeen());
    } else if (on == "leaderboards_screen") {
      Leaderboard* b = TheLeaderboards ? TheLeaderboards->GetCurrentBoard() : nullptr;
      if (!b || b->NumData() == 0) {
        if (++mWaited > 1200) TheDebug.Exit(3, true);
        return;
      }
      // The passive messages of the song's accomplishments gone; the frames before the picture
      // drawn for real.
      if (mShown == 0) {
        // Friends, this console, everyone: as the option button turns them.
        TheLeaderboards->Handle(Message(Symbol("rotate_filter")), true);
        TheLeaderboards->Handle(Message(Symbol("rotate_filter")), true);
      }
      if (mShown == 1470) GXHostSetExecutor(kGXHostGL);
      if (mShown++ < 1500) return;
      if (gFirstPage.empty()) {
        VIHostWriteScanout(gOnlineShot.c_str());
        GXHostSetExecutor(kGXHostNull);
        gFirstPage = BoardRows();
        // Page down (the blue fret's action), as the panel hears it.
        TheUI->Handle(ButtonDownMsg(nullptr, kPadFaceTop, kActionPageDown, gBoardsOnlinePad), false);
        return;
      }
      // The page asked for is read only once the back end's reply is laid out.
      if (BoardRows() == gFirstPage || BoardRows() == "rows") {
        if (++mWaited > 1200) TheDebug.Exit(3, true);
        return;
      }
      TheDebug.Exit(0, true);
    }
  }

 public:
  MenuHands mMenu{gBoardsOnlinePad};
  PadPresses mSongs;
  int mPasses = 0, mStill = 0, mWaited = 0, mShown = 0;
  bool mPlayed = false;
};
BEGIN_HANDLERS(OnlineVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(OnlineVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartOnlineVisitor() { TheTaskMgr.Start(new OnlineVisitor, kTaskUISeconds, 0); }

void StartOnlineVisit() {
  gBoardsOnlinePad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  // The console's network is up and its player named: the gateway logs in to the test's back end.
  ThePlatformMgr.SetConnected(true);
  ThePlatformMgr.SetUsername("Bandleader");
  StartOnlineVisitor();
  HostSongSetEnterHook([] {
    HostVirtualPadButton(gBoardsOnlinePad, "a", false);
    StartOnlineVisitor();
  });
}
}  // namespace

TEST(LeaderboardsScreen, TheDemoPlayedOnlineIsOnTheBackEndsBoardAndTheGamesAfterTheSong) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  FreshAppRuns fresh;
  std::unique_ptr<BackendProcess> backend;
  if (!FreshAppRuns::InProgram()) {
    backend = std::make_unique<BackendProcess>("", 600);
    ASSERT_TRUE(backend->Running());
    setenv("ZORA_NET_PORT", std::to_string(backend->Port()).c_str(), 1);
    // Others on the board: the demo's band result lands among them.
    for (int i = 0; i < 12; i++) {
      ASSERT_EQ(backend->Control("score rival" + std::to_string(i) + " 5 demo " + std::to_string(1000 + i * 5000)), "ok");
    }
  }
  TempDir dir = FreshAppRuns::Folder("leaderboards_online");
  gOnlineShot = dir.File("online.png");
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str(), "-host_autoplay"},
      RecordBoards, 0, "", StartOnlineVisit);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "screen leaderboards_screen");
  // The song just played, on everyone's board.
  EXPECT_EQ(lines[1], "filter 0 demo");
  // The back end's board: the band's result first, above the twelve rivals.
  std::string scores = backend->Control("scores 5 demo");
  const size_t top = scores.find("score 1 ");
  ASSERT_NE(top, std::string::npos) << scores;
  std::istringstream first(scores.substr(top));
  std::string word, name;
  int rank = 0, score = 0;
  unsigned pid = 0;
  first >> word >> rank >> pid >> score;
  first >> word >> name;
  EXPECT_EQ(name, "Bandleader") << scores;
  EXPECT_NE(scores.find("score 13 "), std::string::npos) << scores;
  // The game's page of everyone's board: the player first, then the rivals from the top.
  std::string rows = "rows 1:" + std::to_string(score);
  for (int i = 0; i < 9; i++) rows += " " + std::to_string(i + 2) + ":" + std::to_string(56000 - i * 5000);
  EXPECT_EQ(lines[2], rows);
  // Page down: the back end's next page, ranks 11 to 13, the last three rivals.
  EXPECT_EQ(lines[3], "rows 11:11000 12:6000 13:1000");
  GXHostImage img = ReadAppShot(gOnlineShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menu_leaderboards_online", img, 4, 0.01));
}

namespace {
int gFriendsPad = -1;
std::string gFriendsShot;

// From the main menu, logged in: the friends list once its roster is in and drawn.
class FriendsVisitor : public Task {
  OBJ_ABSTRACT_CLASS(FriendsVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) TheDebug.Exit(2, true);
    if (mMenu.Busy()) return;
    if (MenuScreenName() != "friends_screen") {
      // Logged in first, so that the roster comes from the back end.
      if (Skyhall.GetState() == SkyhallGateway::kConnected || MenuScreenName() == "title_screen") {
        mMenu.Choose("main_friends");
      }
      return;
    }
    auto* roster = ObjectDir::sMainDir->Find<Cvn::Object>("friends_provider", false);
    if (!roster || roster->Handle(Message(Symbol("get_friends_count")), true).Int() < 2) return;
    if (mShown == 30) GXHostSetExecutor(kGXHostGL);
    if (mShown++ < 60) return;
    VIHostWriteScanout(gFriendsShot.c_str());
    TheDebug.Exit(0, true);
  }

 public:
  MenuHands mMenu{gFriendsPad};
  int mPasses = 0, mShown = 0;
};
BEGIN_HANDLERS(FriendsVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(FriendsVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartFriendsVisit() {
  gFriendsPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  GXHostSetExecutor(kGXHostNull);
  ThePlatformMgr.SetConnected(true);
  ThePlatformMgr.SetUsername("Bandleader");
  TheTaskMgr.Start(new FriendsVisitor, kTaskUISeconds, 0);
}

// The screen and the roster's rows in order: "NAME/online ...".
void RecordFriends() {
  std::ofstream out(gAppRunResult);
  UIScreen* screen = TheUI->CurrentScreen();
  out << "screen " << (screen ? screen->Name() : "-") << "\n";
  auto* roster = ObjectDir::sMainDir->Find<Cvn::Object>("friends_provider", false);
  const int n = roster ? roster->Handle(Message(Symbol("get_friends_count")), true).Int() : 0;
  out << "friends";
  for (int i = 0; i < n; i++) out << " " << roster->Handle(Message(Symbol("get_friend_nickname"), i), true).Str();
  out << "\n";
}
}  // namespace

// The main menu's Friends, logged in to a back end where the player has two friends: the
// roster, sorted by name without regard to case, on the friends list.
TEST(FriendsScreen, TheMainMenusEntryShowsTheBackEndsRosterSortedByName) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  FreshAppRuns fresh;
  TempDir dir = FreshAppRuns::Folder("friends_screen");
  std::unique_ptr<BackendProcess> backend;
  if (!FreshAppRuns::InProgram()) {
    backend = std::make_unique<BackendProcess>("", 600);
    ASSERT_TRUE(backend->Running());
    setenv("ZORA_NET_PORT", std::to_string(backend->Port()).c_str(), 1);
    // The player's account is this console's (its flash folder's identity), as if it had logged
    // in before.
    const uint64_t console = netkit::LoadConsoleID(dir.Path() + "/shared2/online");
    ASSERT_EQ(backend->Control("account Bandleader " + std::to_string(console)), "ok");
    ASSERT_EQ(backend->Control("friends Bandleader zed"), "ok");
    ASSERT_EQ(backend->Control("friends Bandleader Bob"), "ok");
    ASSERT_EQ(backend->Control("friends Bandleader alice"), "ok");
  }
  gFriendsShot = dir.File("friends.png");
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()}, RecordFriends, 0,
      "", StartFriendsVisit);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "screen friends_screen");
  EXPECT_EQ(lines[1], "friends alice Bob zed");
  GXHostImage img = ReadAppShot(gFriendsShot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("menu_friends", img, 4, 0.01));
}
