// A whole purchase from the music store the program serves itself, as a player makes it: the
// main menu's Music Store opens the store (its server, its catalogue, the shop's listing), the menu's cursor goes
// to All Music and confirms it, the browser's to Night Ferry, and Buy now on its page buys it with
// the shop's points. The song's two contents are installed in the flash folder, the shop's account
// holds it and its points are spent, and the song library has it. With a controller, a second run
// on the same flash folder plays it to the game's end from its content, and a third finds it owned
// and installed in the store, nothing more charged; with the keyboard in a
// window (keys through a virtual X server), the player first confirms the autosave warning the
// title's autoload shows, and after the purchase goes back to the main menu, opens song
// selection, finds the song there and plays it to its end in the same run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/KeyPresses.h"
#include "app/MenuHands.h"
#include "app/StoreShopper.h"
#include "frontend/SaveScreen.h"
#include "frontend/StorePanel.h"
#include "frontend/shell/UIEventMgr.h"
#include "frontend/songselect/SongSortMgr.h"
#include "frontend/store/StoreListPanel.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/HostControllers.h"
#include "platform/WiiCommerceMgr.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/cnt/CNTTitle.h"
#include "sdk/hostinput/HostPads.h"
#include "support/TempDir.h"
#include "support/VirtualX.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIListProvider.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
int gShopperPad = -1;
// With the keyboard in a window, rather than a virtual controller: the shopper goes on to play
// the song. The file is made once the title has answered a key (the boot screen's key presser
// stops then).
bool gShopperOnKeys = false;
// Only to look at the song's page (a run after the purchase): the run ends there.
bool gShopperLooks = false;
std::string gShopperOnTitle;
// The flash folder filled to its last cluster just before Buy now. A refusal's dialog is
// confirmed, and the player goes back to the browser.
bool gShopperFlashFull = false;
// What the shopper did, step by step, for the record.
std::vector<std::string> gShopperSteps;
int gPointsBefore = -1;
// The purchase as the shopper saw it once it was over.
std::vector<std::string> gPurchase;
void NotePurchase();

// The song selection list's cursor, -1 before its scene is up.
int SongListCursor() {
  auto* panel = ObjectDir::sMainDir->Find<UIPanel>("song_select_panel", false);
  UIList* list = panel && panel->LoadedDir() ? panel->LoadedDir()->Find<UIList>("song.lst", false) : nullptr;
  return list ? list->Selected() : -1;
}

class Shopper : public Task {
  OBJ_ABSTRACT_CLASS(Shopper)
  void Poll(float) override {
    if (++mPasses > 1000000) TheDebug.Exit(2, true);
    std::string on = StoreScreenName();
    if (mStep > 0 && !gShopperOnTitle.empty()) std::ofstream(gShopperOnTitle) << "title\n";
    if (!mHands.Free() || mSongHand.Busy(gShopperPad, SongSeen()) || mMenu.Busy() ||
        mDialogHand.Busy(gShopperPad, EventSeen())) {
      return;
    }
    // In a window the first autoload warns about autosaving over the title, and waits for the
    // player's confirm.
    auto* save = ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false);
    const int saveState = save && TheUI->CurrentScreen() == save ? int(save->GetState()) : -1;
    if (mSaveHand.Busy(gShopperPad, std::to_string(saveState))) return;
    if (saveState == SaveScreen::kAutosaveWarning) {
      mSaveHand.Hold(gShopperPad, "a", std::to_string(saveState));
      Done("confirm the autosave warning", false);
      return;
    }
    StorePanel* store = StorePanel::Instance();
    switch (mStep) {
      case 0:
        if ((on == "title_screen" && ++mWait > 30) || on == "main_menu_screen") {
          if (mMenu.Choose("main_store")) Done("the music store from the main menu");
        }
        break;
      case 1:
        if (on == "store_main_screen" && store && store->LoadOk()) {
          if (gPointsBefore < 0) gPointsBefore = TheWiiCommerceMgr.CurrentPoints();
          Choose("store_menu_panel", "all_music");
        }
        break;
      case 2:
        if (on == "store_browse_screen") Choose("store_browse_panel", "night_ferry");
        break;
      case 3:
        if (on == "store_info_screen" && gShopperLooks && store && !store->IsEnumerating()) {
          Done("looked at night_ferry");
          NotePurchase();
          TheDebug.Exit(0, true);
        } else if (on == "store_info_screen") {
          if (gShopperFlashFull) {
            uint32_t clusters, inodes;
            CNTFlashUsage(clusters, inodes);
            CNTSetFlashCapacity(clusters, inodes + 100);
          }
          Choose("store_info_panel", "store_buy_now");
        }
        break;
      case 4:
        // A purchase the shop refuses is told to the player, and the checkout is over.
        if (TheUIEventMgr && TheUIEventMgr->CurrentEvent() == Symbol("store_purchase_failed") && store &&
            !store->InCheckout()) {
          const DataNode* why = DataVariable(Symbol("store_purchase_error"));
          gShopperSteps.push_back(std::string("refused: ") + (why->Type() == kDataSymbol ? why->LiteralSym().Str() : "-"));
          NotePurchase();
          mStep = 10;
          break;
        }
        // The purchase is over once the shop has been listed again and the library refreshed.
        if (store && !store->InCheckout() && !store->ReenumeratePending() && !store->IsEnumerating() &&
            TheContentMgr->RefreshDone() && TheSongMgr->HasSong(Symbol("night_ferry"))) {
          gShopperSteps.push_back("bought");
          NotePurchase();
          if (!gShopperOnKeys) TheDebug.Exit(0, true);
          mStep++;
        }
        break;
      // The keyboard's player goes back through the store's pages to the main menu.
      case 5:
        if (on == "store_info_screen") Press("b", "back to the browser");
        break;
      case 6:
        if (on == "store_browse_screen") Press("b", "back to the store's menu");
        break;
      case 7:
        if (on == "store_main_screen") Press("b", "back to the main menu");
        break;
      case 8:
        if (on == "main_menu_screen" && mMenu.Choose("main_quickplay")) Done("song selection");
        break;
      case 9: {
        if (on == "band_join_screen") mMenu.Choose("");
        // Down or up to the bought song's row, then confirmed: the band plays it.
        const int at = on == "song_select_screen" && TheSongSortMgr ? TheSongSortMgr->DataIndex(Symbol("night_ferry")) : -1;
        const int cursor = SongListCursor();
        if (at < 0 || cursor < 0) break;
        if (cursor == at) {
          PressSong("a", "confirm night_ferry in song selection");
        } else {
          mSongHand.Hold(gShopperPad, cursor < at ? "dpdown" : "dpup", SongSeen());
        }
        break;
      }
      // The refusal's dialog confirmed, the offer's page is the player's again.
      case 10:
        mDialogHand.Hold(gShopperPad, "a", EventSeen());
        Done("confirm the dialog");
        break;
      case 11:
        if (EventSeen().empty()) Press("b", ("on " + on + ", back to the browser").c_str());
        break;
      case 12:
        if (on == "store_browse_screen") {
          Done("on store_browse_screen");
          TheDebug.Exit(0, true);
        }
        break;
      default:
        break;
    }
  }
  static std::string EventSeen() { return TheUIEventMgr ? TheUIEventMgr->CurrentEvent().Str() : ""; }
  void Choose(const char* list, const char* row) {
    if (mHands.Choose(StoreList(list), row)) Done((std::string("confirm ") + row).c_str());
  }
  void Press(const char* button, const char* what) {
    mHands.Hold(button);
    Done(what);
  }
  // What song selection's presses change: the screen and the list's cursor.
  static std::string SongSeen() { return StoreScreenName() + " " + std::to_string(SongListCursor()); }
  void PressSong(const char* button, const char* what) {
    mSongHand.Hold(gShopperPad, button, SongSeen());
    Done(what);
  }
  void Done(const char* what, bool step = true) {
    mStep += step;
    gShopperSteps.push_back(what);
  }
  PadPressFunc mPress = gShopperOnKeys ? KeyPress : HostVirtualPadButton;
  StoreHands mHands{gShopperPad, mPress};
  MenuHands mMenu{gShopperPad, mPress};
  PadPresses mSongHand{mPress}, mSaveHand{mPress}, mDialogHand{mPress};
  int mPasses = 0, mStep = 0, mWait = 0;
};
BEGIN_HANDLERS(Shopper)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(Shopper)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// What the purchase left: the points, the offer's state and the library.
void NotePurchase() {
  StoreOffer* offer = StorePanel::Instance() ? StorePanel::Instance()->FindOffer(Symbol("night_ferry")) : nullptr;
  gPurchase = {"points " + std::to_string(gPointsBefore) + " -> " + std::to_string(TheWiiCommerceMgr.CurrentPoints()),
               std::string("offer ") + (offer && offer->IsOwned() ? "owned" : "not owned") + " " +
                   (offer && offer->IsInstalled() ? "installed" : "not installed"),
               std::string("library ") + (TheSongMgr->HasSong(Symbol("night_ferry")) ? "has" : "lacks") + " night_ferry"};
}

// The game's screen ends every task as it enters; this one comes back with the song and ends the
// run once the song, played to its end, leaves the band on the results screen.
class ResultsWatcher : public Task {
  OBJ_ABSTRACT_CLASS(ResultsWatcher)
  void Poll(float) override {
    if (StoreScreenName() == "results_screen") TheDebug.Exit(0, true);
  }
};
BEGIN_HANDLERS(ResultsWatcher)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(ResultsWatcher)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartShopping() {
  // The keyboard's seat opened the host's controllers already.
  if (!gShopperOnKeys) {
    gShopperPad = HostVirtualPadAttach("Zora Test Gamepad");
    HostControllersInit();
  }
  TheTaskMgr.Start(new Shopper, kTaskUISeconds, 0);
  HostSongSetEnterHook([] { TheTaskMgr.Start(new ResultsWatcher, kTaskUISeconds, 0); });
}

void RecordStorePurchase() {
  std::ofstream out(gAppRunResult);
  for (const std::string& s : gShopperSteps) out << "step " << s << "\n";
  for (const std::string& s : gPurchase) out << s << "\n";
}

void RecordBoughtSong() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}

// The purchase's record, then the played song's.
void RecordPurchaseAndPlay() {
  RecordStorePurchase();
  std::ofstream out(gAppRunResult, std::ios::app);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

TEST(StorePurchase, ASongBoughtWithAControllerIsInstalledInTheFlashFolderAndPlaysToItsEnd) {
  TempDir flash;
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()}, RecordStorePurchase, 0,
                      "", StartShopping, false);
  EXPECT_EQ(lines, (std::vector<std::string>{"step the music store from the main menu", "step confirm all_music",
                                             "step confirm night_ferry", "step confirm store_buy_now",
                                             "step bought", "points 1000 -> 920", "offer owned installed",
                                             "library has night_ferry"}));
  // Both contents of its pair, whole: the song list and the song's chart and stream.
  EXPECT_TRUE(flash.Exists("title/HOST/023/content/songs/songs.dta"));
  EXPECT_TRUE(flash.Exists("title/HOST/024/content/songs/night_ferry/night_ferry.mid"));
  EXPECT_TRUE(flash.Exists("title/HOST/024/content/songs/night_ferry/night_ferry.bik"));
  EXPECT_NE(flash.Read("shop/account.txt").find("3024"), std::string::npos) << flash.Read("shop/account.txt");

  std::vector<std::string> song = RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand",
                                                   flash.Path().c_str(), "-host_song", "night_ferry", "-host_autoplay"},
                                                  RecordBoughtSong, 0, "song library: HOST/023 brings 1 song: night_ferry");
  ASSERT_FALSE(song.empty());
  EXPECT_EQ(song.front().rfind("host_song night_ferry: ", 0), 0u) << song.front();
  EXPECT_NE(song.back().find("game over"), std::string::npos) << song.back();

  // A third run: the store has it owned and installed, and charges nothing more.
  gShopperSteps.clear();
  gPointsBefore = -1;
  gShopperLooks = true;
  std::vector<std::string> again =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()}, RecordStorePurchase, 0,
                      "", StartShopping, false);
  gShopperLooks = false;
  EXPECT_EQ(again, (std::vector<std::string>{"step the music store from the main menu", "step confirm all_music",
                                             "step confirm night_ferry", "step looked at night_ferry",
                                             "points 920 -> 920", "offer owned installed",
                                             "library has night_ferry"}));
}

// A purchase the shop cannot make: with too few points for the song, or a flash folder with no
// room left for it. The player is told why in the store's dialog, nothing is spent, owned or
// installed, and once the dialog is confirmed the store's pages work as before.
TEST(StorePurchase, ASongTooDearOrTooBigForTheFlashFolderIsRefusedInADialogAndTheStoreGoesOn) {
  const struct {
    const char* account;  // the shop's account file; none: a new one's thousand points
    bool flashFull;
    const char* why;
    const char* points;
  } cases[] = {{"balance 50\n", false, "store_no_points", "points 50 -> 50"},
               {nullptr, true, "store_no_space", "points 1000 -> 1000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir flash;
    if (c.account) flash.Write("shop/account.txt", c.account);
    gShopperSteps.clear();
    gPointsBefore = -1;
    gShopperFlashFull = c.flashFull;
    std::vector<std::string> lines =
        RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()}, RecordStorePurchase,
                        0, "", StartShopping, false);
    gShopperFlashFull = false;
    EXPECT_EQ(lines, (std::vector<std::string>{"step the music store from the main menu", "step confirm all_music",
                                               "step confirm night_ferry", "step confirm store_buy_now",
                                               std::string("step refused: ") + c.why, "step confirm the dialog",
                                               "step on store_info_screen, back to the browser",
                                               "step on store_browse_screen", c.points, "offer not owned not installed",
                                               "library lacks night_ferry"}));
    EXPECT_FALSE(flash.Exists("title/HOST/023"));
    EXPECT_FALSE(flash.Exists("title/HOST/024"));
    EXPECT_EQ(flash.Read("shop/account.txt").find("3024"), std::string::npos) << flash.Read("shop/account.txt");
  }
}

TEST(StorePurchase, ASongBoughtWithTheKeyboardInAWindowIsListedInSongSelectionAndPlayedToItsEnd) {
  FreshAppRuns fresh;
  VirtualX x(!fresh.InProgram());
  if (x.Display().empty()) GTEST_SKIP() << "no virtual X server to open a window on: " << x.Why();
  x.OpenWindowsHere();
  TempDir flash = fresh.Folder("store_window_flash");
  gShopperOnKeys = true;
  gShopperOnTitle = flash.File("on_title");
  // The boot screen waits in a window for a key: one a second until the title is up (a key the
  // guitar's profile leaves alone), through the X server too.
  const std::string presser = "for i in $(seq 60); do [ -e " + gShopperOnTitle +
                              " ] && break; xdotool key shift; sleep 0.5; done >/dev/null 2>&1 &";
  if (!fresh.InProgram()) { ASSERT_EQ(std::system(presser.c_str()), 0); }
  // The keyboard seated as a guitar works the menus; the song chosen in song selection is played
  // by the band the program seats for it (automatic players, as -host_autoplay asks).
  std::vector<std::string> lines = RunAppRecording(
      {"-host_audio", "pump", "-host_nand", flash.Path().c_str(), "-host_seat", "guitar=keyboard", "-host_autoplay"},
      RecordPurchaseAndPlay, 0, "", StartShopping, false);
  gShopperOnKeys = false;
  gShopperOnTitle.clear();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_GE(lines.size(), 14u) << all;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 14),
            (std::vector<std::string>{"step confirm the autosave warning", "step the music store from the main menu", "step confirm all_music", "step confirm night_ferry",
                                      "step confirm store_buy_now", "step bought", "step back to the browser",
                                      "step back to the store's menu", "step back to the main menu", "step song selection",
                                      "step confirm night_ferry in song selection", "points 1000 -> 920",
                                      "offer owned installed", "library has night_ferry"}))
      << all;
  // The song chosen in song selection, played from its content to the game's end.
  EXPECT_NE(all.find("host_song night_ferry: player 1 (guitar): "), std::string::npos) << all;
  EXPECT_EQ(lines.back().rfind("host_song night_ferry: game over, result 2", 0), 0u) << all;
  EXPECT_TRUE(flash.Exists("title/HOST/024/content/songs/night_ferry/night_ferry.mid"));
}
