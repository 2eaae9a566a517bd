// A whole purchase from the music store the program serves itself, with a controller as a
// player would: start on the title opens the store (its server, its catalogue, the shop's
// listing), the menu's cursor goes to All Music and confirms it, the browser's to Night Ferry,
// and Buy now on its page buys it with the shop's points. The song's two contents are installed in
// the flash folder, the shop's account holds it and its points are spent, and the song library
// has it; a second run on the same flash folder plays it to the game's end from its content.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/HostSong.h"
#include "app/PadPresses.h"
#include "frontend/StorePanel.h"
#include "frontend/store/StoreListPanel.h"
#include "gameplay/SongMgr.h"
#include "platform/ContentMgr.h"
#include "platform/HostControllers.h"
#include "platform/WiiCommerceMgr.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/hostinput/HostPads.h"
#include "support/TempDir.h"
#include "ui/UIListProvider.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
int gShopperPad = -1;
// What the shopper did, step by step, for the record.
std::vector<std::string> gShopperSteps;
int gPointsBefore = -1;

StoreListPanel* StoreList(const char* name) {
  return dynamic_cast<StoreListPanel*>(ObjectDir::sMainDir->FindObject(name, false));
}

// Up or down toward the list's row for the offer or option, or none when the cursor is on it (or
// the list lacks it).
const char* Toward(StoreListPanel* list, Symbol target) {
  UIListProvider* p = list ? list->Provider() : nullptr;
  int at = p ? p->DataIndex(target) : -1;
  if (at < 0 || list->Selected() == at) return nullptr;
  return at > list->Selected() ? "dpdown" : "dpup";
}

// What a press changes: the screen, the cursor of the store list in focus, the checkout.
std::string ShopState() {
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  auto* list = screen ? dynamic_cast<StoreListPanel*>(screen->FocusPanel()) : nullptr;
  StorePanel* store = StorePanel::Instance();
  return std::string(screen ? screen->Name() : "") + " " + std::to_string(list ? list->Selected() : -1) + " " +
         std::to_string(store && store->InCheckout());
}

// Holds each button until what it does is seen (however long the controller takes to be read),
// then rests a few passes after letting go; acts only on a screen at rest, and moves toward each
// row it wants from wherever the cursor is, so a held button's repeats only take it a longer
// way there.
class Shopper : public Task {
  OBJ_ABSTRACT_CLASS(Shopper)
  void Poll(float) override {
    if (++mPasses > 1000000) TheDebug.Exit(2, true);
    if (mPresses.Busy(gShopperPad, ShopState())) return;
    if (!TheUI || TheUI->InTransition()) return;
    UIScreen* screen = TheUI->CurrentScreen();
    std::string on = screen ? screen->Name() : "";
    StorePanel* store = StorePanel::Instance();
    switch (mStep) {
      case 0:
        if (on == "title_screen" && ++mWait > 30) Press("start", "start on the title");
        break;
      case 1:
        if (on == "store_main_screen" && store && store->LoadOk()) {
          if (gPointsBefore < 0) gPointsBefore = TheWiiCommerceMgr.CurrentPoints();
          Choose(StoreList("store_menu_panel"), "all_music");
        }
        break;
      case 2:
        if (on == "store_browse_screen") Choose(StoreList("store_browse_panel"), "night_ferry");
        break;
      case 3:
        if (on == "store_info_screen") Choose(StoreList("store_info_panel"), "store_buy_now");
        break;
      case 4:
        // The purchase is over once the shop has been listed again and the library refreshed.
        if (store && !store->InCheckout() && !store->ReenumeratePending() && !store->IsEnumerating() &&
            TheContentMgr->RefreshDone() && TheSongMgr->HasSong(Symbol("night_ferry"))) {
          gShopperSteps.push_back("bought");
          TheDebug.Exit(0, true);
        }
        break;
    }
  }
  // Confirms the row once the cursor is on it, else moves toward it.
  void Choose(StoreListPanel* list, const char* row) {
    if (const char* move = Toward(list, Symbol(row))) {
      Hold(move);
    } else if (list && list->SelectedSym() == Symbol(row)) {
      Press("a", (std::string("confirm ") + row).c_str());
    }
  }
  void Hold(const char* button) { mPresses.Hold(gShopperPad, button, ShopState()); }
  void Press(const char* button, const char* what) {
    Hold(button);
    mStep++;
    gShopperSteps.push_back(what);
  }
  int mPasses = 0, mStep = 0, mWait = 0;
  PadPresses mPresses;
};
BEGIN_HANDLERS(Shopper)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(Shopper)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartShopping() {
  gShopperPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new Shopper, kTaskUISeconds, 0);
}

void RecordStorePurchase() {
  std::ofstream out(gAppRunResult);
  for (const std::string& s : gShopperSteps) out << "step " << s << "\n";
  out << "points " << gPointsBefore << " -> " << TheWiiCommerceMgr.CurrentPoints() << "\n";
  StoreOffer* offer = StorePanel::Instance() ? StorePanel::Instance()->FindOffer(Symbol("night_ferry")) : nullptr;
  out << "offer " << (offer && offer->IsOwned() ? "owned" : "not owned") << " "
      << (offer && offer->IsInstalled() ? "installed" : "not installed") << "\n";
  out << "library " << (TheSongMgr->HasSong(Symbol("night_ferry")) ? "has" : "lacks") << " night_ferry\n";
}

void RecordBoughtSong() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

TEST(StorePurchase, ASongBoughtWithAControllerIsInstalledInTheFlashFolderAndPlaysToItsEnd) {
  TempDir flash;
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", "pump", "-host_nand", flash.Path().c_str()}, RecordStorePurchase, 0,
                      "", StartShopping, false);
  EXPECT_EQ(lines, (std::vector<std::string>{"step start on the title", "step confirm all_music",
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
}
