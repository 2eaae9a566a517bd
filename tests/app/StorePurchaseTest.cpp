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
#include "app/StoreShopper.h"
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

class Shopper : public Task {
  OBJ_ABSTRACT_CLASS(Shopper)
  void Poll(float) override {
    if (++mPasses > 1000000) TheDebug.Exit(2, true);
    if (!mHands.Free()) return;
    std::string on = StoreScreenName();
    StorePanel* store = StorePanel::Instance();
    switch (mStep) {
      case 0:
        if (on == "title_screen" && ++mWait > 30) Press("start", "start on the title");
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
        if (on == "store_info_screen") Choose("store_info_panel", "store_buy_now");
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
  void Choose(const char* list, const char* row) {
    if (mHands.Choose(StoreList(list), row)) Done((std::string("confirm ") + row).c_str());
  }
  void Press(const char* button, const char* what) {
    mHands.Hold(button);
    Done(what);
  }
  void Done(const char* what) {
    mStep++;
    gShopperSteps.push_back(what);
  }
  StoreHands mHands{gShopperPad};
  int mPasses = 0, mStep = 0, mWait = 0;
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
