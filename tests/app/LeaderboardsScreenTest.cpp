// The leaderboards' screen as a player reaches it. Before going online, from the title, the main
// menu's Leaderboards entry brings the console's connection up: with the back end out of reach it
// opens on this console's board (the only one without the online service), the service told out
// of reach, the profile's career band score ranked first, its champion beside it; with the back
// end up, on the back end's boards. Online, against a back end seeded with rivals: the demo chosen in song selection and played
// by the automatic band, its results confirmed (the save uploads the score), then the screen:
// the band's result is first on the back end's board and on the game's page of everyone's, and
// page down brings the back end's next page. The main menu's Friends lists the player's friends
// from the back end, logged in before or bringing the connection up itself, and says when the
// service cannot be reached. Pictures against golden ones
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
#include "frontend/shell/UIEventMgr.h"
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
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
constexpr int kBoardsScorePass = 20, kBoardsPressPass = 40, kBoardsStill = 70;
int gBoardsPad = -1;
std::string gBoardsShot;
// The board shown once the boards are built: everyone's when online.
int gBoardsFilter = LeaderboardsMgr::kFilterLocal;

// A label of a panel's scene, "-" before it is up.
std::string PanelLabel(const char* panel, const char* label) {
  auto* p = ObjectDir::sMainDir->Find<UIPanel>(panel, false);
  UILabel* l = p && p->LoadedDir() ? p->LoadedDir()->Find<UILabel>(label, false) : nullptr;
  return l ? l->Text().c_str() : "-";
}

// What a press may change besides the menus: a dialog up or answered.
std::string DialogShown() { return TheUIEventMgr && TheUIEventMgr->HasActiveDialogEvent() ? "dialog" : ""; }

// Where a run that gave up stood.
void ToldWhereItStood(const char* panel) {
  auto* connect = ObjectDir::sMainDir->Find<Cvn::Object>("online_connect", false);
  std::cerr << "on " << MenuScreenName() << ": gateway " << Skyhall.GetState() << ", connection "
            << (connect ? connect->Handle(Message(Symbol("poll")), true).Int() : -1) << ", platform "
            << ThePlatformMgr.IsConnected() << ", warning " << PanelLabel(panel, "warning.lbl") << ", dialog "
            << DialogShown() << (TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : "") << "\n";
}

// A dialog up (the failed log-in's word) is answered once it has been seen a while.
bool AnswerDialog(MenuHands& hands, int& seen) {
  if (!TheUIEventMgr || !TheUIEventMgr->HasActiveDialogEvent()) return false;
  if (++seen > 30) {
    seen = 0;
    hands.Hold("a");
  }
  return true;
}

class LeaderboardsVisitor : public Task {
  OBJ_ABSTRACT_CLASS(LeaderboardsVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    int pass = ++mPass;
    if (pass > 20000) {
      ToldWhereItStood("leaderboards_panel");
      TheDebug.Exit(2, true);
    }
    if (pass == kBoardsScorePass && TheFrontEndProfileMgr.TheProfile()) {
      // The demo song (id 1) played by a band: the career's band total.
      TheFrontEndProfileMgr.TheProfile()->GetSongStatus()->UpdateSong(1, kScoreBand, 123456, 3, 4, 5, true);
    }
    if (pass < kBoardsPressPass || mMenu.Busy() || AnswerDialog(mMenu, mDialog)) return;
    if (MenuScreenName() == "leaderboards_screen") {
      // Once the connection has come up or failed, and the boards are built.
      if (!TheLeaderboards || TheLeaderboards->GetEnumState() != LeaderboardsMgr::kDone) return;
      if (TheLeaderboards->GetFilter() != gBoardsFilter) {
        TheLeaderboards->Handle(Message(Symbol("rotate_filter")), true);
        return;
      }
      if (++mStill == kBoardsStill) {
        VIHostWriteScanout(gBoardsShot.c_str());
        TheDebug.Exit(0, true);
      }
      return;
    }
    mMenu.Choose("main_leaderboards");
  }
  int mPass = 0, mStill = 0, mDialog = 0;
  MenuHands mMenu{gBoardsPad, HostVirtualPadButton, DialogShown};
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
  // The account the screen's connection logs in with.
  ThePlatformMgr.SetUsername("Bandleader");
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

// The boards, then what the screen prints above them.
void RecordBoardsAndWarning() {
  RecordBoards();
  std::ofstream out(gAppRunResult, std::ios::app);
  out << "warning " << PanelLabel("leaderboards_panel", "warning.lbl") << "\n";
}
}  // namespace

namespace {
// A back end whose everyone's board holds rivals' scores of the demo, 1000 apart by 5000; its port
// in the environment.
std::unique_ptr<BackendProcess> RivalsBackEnd(int rivals) {
  auto backend = std::make_unique<BackendProcess>("", 600);
  if (!backend->Running()) return nullptr;
  setenv("ZORA_NET_PORT", std::to_string(backend->Port()).c_str(), 1);
  for (int i = 0; i < rivals; i++) {
    if (backend->Control("score rival" + std::to_string(i) + " 5 demo " + std::to_string(1000 + i * 5000)) != "ok") {
      return nullptr;
    }
  }
  return backend;
}
}  // namespace

// Opened before going online, the screen brings the console's connection up. The back end out of
// reach: this console's board, with the profile's career score, and the service told out of
// reach. The back end up: its boards, everyone's holding the rivals.
TEST(LeaderboardsScreen, TheMainMenusEntryBringsTheConnectionUpOrOpensThisConsolesBoardOffline) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  struct Case {
    bool backEndUp;
    int filter;
    std::vector<std::string> lines;
    const char* golden;
  } cases[] = {
      {false,
       LeaderboardsMgr::kFilterLocal,
       {"screen leaderboards_screen", "filter 2 career", "rows 1:123456", "warning The online service cannot be reached."},
       "menu_leaderboards"},
      {true,
       LeaderboardsMgr::kFilterAll,
       {"screen leaderboards_screen", "filter 0 career", "rows 1:11000 2:6000 3:1000", "warning "},
       "menu_leaderboards_connected"},
  };
  for (const Case& c : cases) {
    FreshAppRuns fresh;
    std::unique_ptr<BackendProcess> backend;
    SilentPort silent;
    if (!FreshAppRuns::InProgram()) {
      if (c.backEndUp) {
        backend = RivalsBackEnd(3);
        ASSERT_TRUE(backend);
      } else {
        ASSERT_TRUE(silent.PointTheGameHere());
      }
    }
    TempDir dir = FreshAppRuns::Folder(c.golden);
    gBoardsShot = dir.File("shot.png");
    gBoardsFilter = c.filter;
    std::vector<std::string> lines = RunAppRecording(
        {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()},
        RecordBoardsAndWarning, 0, "", PlugAndVisitBoards);
    // The program's process runs the body again only as far as its own run, with the port its
    // test's process gave it.
    if (FreshAppRuns::InProgram()) continue;
    unsetenv("ZORA_NET_PORT");
    EXPECT_EQ(lines, c.lines) << c.golden;
    GXHostImage img = ReadAppShot(gBoardsShot);
    ASSERT_EQ(img.width, 608) << c.golden;
    // The connection comes up on the real clock, and the background pulses with it.
    EXPECT_TRUE(MatchesGolden(c.golden, img, 16, 0.01)) << c.golden;
  }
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
    // Others on the board: the demo's band result lands among them.
    backend = RivalsBackEnd(12);
    ASSERT_TRUE(backend);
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
  // The connection comes up on the real clock, and the background pulses with it.
  EXPECT_TRUE(MatchesGolden("menu_leaderboards_online", img, 16, 0.01));
}

namespace {
int gFriendsPad = -1;
std::string gFriendsShot;
// Logged in before the screen is opened; otherwise the screen brings the connection up.
bool gFriendsLoggedInFirst = true;
const char* const kUnreachable = "The online service cannot be reached.";

// From the main menu: the friends list once its roster is in and drawn, or once it says the
// service cannot be reached.
class FriendsVisitor : public Task {
  OBJ_ABSTRACT_CLASS(FriendsVisitor)
  void Poll(float) override {
    OSAdvanceClock(OS_TIMER_CLOCK / 60);
    if (++mPasses > 20000) {
      ToldWhereItStood("friends_panel");
      TheDebug.Exit(2, true);
    }
    if (mMenu.Busy() || AnswerDialog(mMenu, mDialog)) return;
    if (MenuScreenName() != "friends_screen") {
      // Logged in first, when asked, so that the roster comes from the back end.
      if (!gFriendsLoggedInFirst || Skyhall.GetState() == SkyhallGateway::kConnected ||
          MenuScreenName() == "title_screen") {
        mMenu.Choose("main_friends");
      }
      return;
    }
    auto* roster = ObjectDir::sMainDir->Find<Cvn::Object>("friends_provider", false);
    const bool listed = roster && roster->Handle(Message(Symbol("get_friends_count")), true).Int() >= 2;
    if (!listed && PanelLabel("friends_panel", "warning.lbl") != kUnreachable) return;
    if (mShown == 30) GXHostSetExecutor(kGXHostGL);
    if (mShown++ < 60) return;
    VIHostWriteScanout(gFriendsShot.c_str());
    TheDebug.Exit(0, true);
  }

 public:
  MenuHands mMenu{gFriendsPad, HostVirtualPadButton, DialogShown};
  int mPasses = 0, mShown = 0, mDialog = 0;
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
  if (gFriendsLoggedInFirst) ThePlatformMgr.SetConnected(true);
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
  out << "warning " << PanelLabel("friends_panel", "warning.lbl") << "\n";
}

// The back end of the friends' runs: the player and three friends.
std::unique_ptr<BackendProcess> FriendsBackEnd(const TempDir& dir) {
  auto backend = std::make_unique<BackendProcess>("", 600);
  if (!backend->Running()) return nullptr;
  setenv("ZORA_NET_PORT", std::to_string(backend->Port()).c_str(), 1);
  // The player's account is this console's (its flash folder's identity), as if it had logged
  // in before.
  const uint64_t console = netkit::LoadConsoleID(dir.Path() + "/shared2/online");
  for (const std::string& c : {"account Bandleader " + std::to_string(console), std::string("friends Bandleader zed"),
                               std::string("friends Bandleader Bob"), std::string("friends Bandleader alice")}) {
    if (backend->Control(c) != "ok") return nullptr;
  }
  return backend;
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
    backend = FriendsBackEnd(dir);
    ASSERT_TRUE(backend);
  }
  gFriendsShot = dir.File("friends.png");
  gFriendsLoggedInFirst = true;
  std::vector<std::string> lines = RunAppRecording(
      {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()}, RecordFriends, 0,
      "", StartFriendsVisit);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "screen friends_screen");
  EXPECT_EQ(lines[1], "friends alice Bob zed");
  GXHostImage img = ReadAppShot(gFriendsShot);
  ASSERT_EQ(img.width, 608);
  // The connection comes up on the real clock, and the background pulses with it.
  EXPECT_TRUE(MatchesGolden("menu_friends", img, 16, 0.01));
}

// Opened before going online, the friends list brings the console's connection up itself: with
// the back end up it shows the roster; with it out of reach it says so, the list empty.
TEST(FriendsScreen, OpenedBeforeGoingOnlineItBringsTheConnectionUpOrSaysTheServiceIsOutOfReach) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  struct Case {
    bool backEndUp;
    const char* folder;
    std::vector<std::string> lines;
    const char* golden;
  } cases[] = {
      {true, "friends_connect", {"screen friends_screen", "friends alice Bob zed", "warning "}, "menu_friends"},
      {false,
       "friends_unreachable",
       {"screen friends_screen", "friends", std::string("warning ") + kUnreachable},
       "menu_friends_unreachable"},
  };
  for (const Case& c : cases) {
    FreshAppRuns fresh;
    TempDir dir = FreshAppRuns::Folder(c.folder);
    std::unique_ptr<BackendProcess> backend;
    SilentPort silent;
    if (!FreshAppRuns::InProgram()) {
      if (c.backEndUp) {
        backend = FriendsBackEnd(dir);
        ASSERT_TRUE(backend);
      } else {
        ASSERT_TRUE(silent.PointTheGameHere());
      }
    }
    gFriendsShot = dir.File("friends.png");
    gFriendsLoggedInFirst = false;
    std::vector<std::string> lines = RunAppRecording(
        {"-host_headless", "-host_gfx", "gl", "-host_audio", "pump", "-host_nand", dir.Path().c_str()}, RecordFriends,
        0, "", StartFriendsVisit);
    // The program's process runs the body again only as far as its own run, with the port its
    // test's process gave it.
    if (FreshAppRuns::InProgram()) continue;
    unsetenv("ZORA_NET_PORT");
    EXPECT_EQ(lines, c.lines) << c.folder;
    GXHostImage img = ReadAppShot(gFriendsShot);
    ASSERT_EQ(img.width, 608) << c.folder;
    // The connection comes up on the real clock, and the background pulses with it.
    EXPECT_TRUE(MatchesGolden(c.golden, img, 16, 0.01)) << c.folder;
  }
}
