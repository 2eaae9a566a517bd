// What the store panel's tests share: the store as the program serves it to itself. A store folder
// of the test's own (the catalogue of StoreFixture.h, art made by the engine's own bitmap code, and
// the shop's catalogue selling every offer's pair of contents from folders beside it) served by the
// embedded HTTPS server on a loopback port; flash holding the network cache and the shop's account;
// the shop's stand-in, the network cache and the UI event manager brought up as the program does;
// and the store panel found as "store_panel". The UI clock is the test's to move.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "StoreFixture.h"
#include "frontend/StorePanel.h"
#include "frontend/shell/UIEventMgr.h"
#include "platform/WiiCommerceMgr.h"
#include "platform/ContentMgr.h"
#include "platform/WiiContentMgr.h"
#include "render/Bitmap.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "sdk/ec/ECHost.h"
#include "sdk/httpd/HttpsHost.h"
#include "sdk/nand/NAND.h"
#include "support/TempDir.h"
#include "util/CacheMgr.h"
#include "util/HttpWii.h"
#include "util/LoadMgr.h"
#include "util/LocalStoreServer.h"
#include "util/MemStream.h"
#include "util/NetCacheMgr.h"

// The store's server (an empty address: the embedded one), joined to the model's store block.
inline const char* kStorePanelTestServers = R"(
   (netcache_init "one" "two" 3 16384 "five" 6
      (servers (store (server "") (port 0) (root "/") (index "catalogue.txt")))
      (default_server store)))";

// The network, the panel's type and the store's error dialog, besides the model's configuration.
inline const char* kStorePanelTestConfig = R"(
(net
   (game (name "zora") (code "HOST"))
   (cache (file_name "store_cache") (banner_name "b") (banner_desc "d") (quota 32768))
   (http (max_body 16777216)))
(objects_store
   (StorePanel
      (types
         (store
            (enum_start {set $store_enum_starts {+ $store_enum_starts 1}})
            (enum_finished {set $store_enum_finishes {+ $store_enum_finishes 1}}))))
   (SynthFader (types))
   (StoreUIPanel (types (page)))
   (StoreMainPanel (types (front)))
   (StoreListPanel
      (types
         (menu (provider filters) (rows 3) (columns filter))
         (browse
            (provider offers) (rows 4) (columns group song album cost)
            (list_selected ($data $sym) {set $store_list_moves {+ $store_list_moves 1}})
            (list_confirm ($data $sym) {set $store_list_confirmed $sym})))))
(rnd (shadow_plane 0 0 1 0) (overlays))
(synth (mics 0))
(ui
   (ui_event_mgr
      (dialog_events (store_load_failed (init ($code) {set $store_error $code})))
      (transition_events)))
)";

// A converted picture (the engine's bitmap file) of the size, filled with one colour.
inline std::string StoreTestArt(int width, int height, uint8_t shade) {
  RndBitmap b;
  b.Create(width, height, 0, 32, 0, nullptr, nullptr, nullptr);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) b.SetPixelColor(x, y, shade, uint8_t(255 - shade), 40, 255);
  }
  MemStream s(true);
  b.Save(s);
  return std::string(static_cast<const char*>(s.Buffer()), size_t(s.BufferSize()));
}

// The shop's catalogue: every store index of the test catalogue sold as its two contents, from
// folders of the store folder's shop/; a balance of 1000 points.
inline std::string StoreTestShop() {
  std::string s = "balance 1000\ntitle HOST version 1 size 65536\n";
  for (int i = 1; i <= 30; i++) {
    s += "set HOST " + std::to_string(2 * i - 1) + " item " + std::to_string(1000 + 2 * i - 1) +
         " points 100 size 4096 inodes 4 files sold/" + std::to_string(i) + "/list\n";
    s += "set HOST " + std::to_string(2 * i) + " item " + std::to_string(1000 + 2 * i) +
         " points 60 size 4096 inodes 4 files sold/" + std::to_string(i) + "/song\n";
  }
  return s;
}

class StorePanelTest : public testing::Test {
 protected:
  StorePanelTest()
      : mConfig(StorePanelTestConfig().c_str()), mOldNand(NANDRoot()) {}

  static std::string StorePanelTestConfig() {
    std::string model = kStoreTestConfig;
    const std::string key = "(titles \"HOST\")";
    model.insert(model.find(key) + key.size(), kStorePanelTestServers);
    // The panels' classes join the model's objects.
    std::string more = kStorePanelTestConfig;
    size_t at = more.find("(objects_store");
    size_t end = at;
    for (int depth = 0; end < more.size(); end++) {
      if (more[end] == '(') depth++;
      if (more[end] == ')' && --depth == 0) break;
    }
    std::string classes = more.substr(at + 14, end - at - 14);
    more.erase(at, end + 1 - at);
    const std::string objects = "(objects";
    model.insert(model.find(objects) + objects.size(), classes);
    return model + more;
  }

  void SetUp() override {
    NANDSetRoot(mFlash.Path().c_str());
    WriteStore(StoreTestCatalogue());
    TheTaskMgr.Init();
    TheTaskMgr.SetUISeconds(0.0f, true);
    for (const char* v : {"store_enum_starts", "store_enum_finishes", "store_error", "store_list_moves",
                         "store_list_confirmed"}) *DataVariable(v) = DataNode(0);
    TheWiiContentMgr.PreInit();
    TheWiiContentMgr.Init();
    TheWiiCommerceMgr.Init();
    CacheMgrInit();
    NetCacheMgrInit();
    TheHttpWii.Init();
    ASSERT_TRUE(LocalStoreServerWanted());
    ASSERT_TRUE(LocalStoreServerStart(mStore.Path().c_str()));
    UIEventMgr::Init();
    mPanel.SetName("store_panel", ObjectDir::sMainDir);
    mPanel.SetType("store");
  }

  void TearDown() override {
    mPanel.Unload();
    for (int i = 0; i < 50 && TheNetCacheMgr && !TheNetCacheMgr->IsUnloaded(); i++) Frame();
    mPanel.SetName(nullptr, nullptr);
    UIEventMgr::Terminate();
    LocalStoreServerStop();
    NetCacheMgrTerminate();
    CacheMgrTerminate();
    TheHttpWii.Terminate();
    TheWiiCommerceMgr.DestroyCommerce();
    ECHostClearFaults();
    TheWiiContentMgr.Terminate();
    TheTaskMgr.Terminate();
    NANDSetRoot(mOldNand.c_str());
  }

  // The store folder: the catalogue, two pictures and the shop.
  void WriteStore(const std::string& catalogue) {
    mStore.Write("catalogue.txt", catalogue);
    mStore.Write("art/red.png_wii", StoreTestArt(32, 32, 200));
    mStore.Write("art/blue.png_wii", StoreTestArt(32, 32, 20));
    mStore.Write("shop/catalogue.txt", StoreTestShop());
    for (int i = 1; i <= 30; i++) {
      mStore.Write("shop/sold/" + std::to_string(i) + "/list/content/songs/songs.dta", "; none\n");
      mStore.Write("shop/sold/" + std::to_string(i) + "/song/content/songs/readme.txt", "song\n");
    }
  }

  // One frame of the services the panel rides on.
  void Frame() {
    TheWiiCommerceMgr.Poll();
    TheContentMgr->PollRefresh();
    if (TheNetCacheMgr) TheNetCacheMgr->Poll();
    TheLoadMgr.Poll();
  }

  // Frames until done says so, within a bound of real time (the server answers on a thread).
  template <class Done>
  bool FramesUntil(Done done, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frame();
      std::this_thread::yield();
    }
    return true;
  }

  // Loads the panel as the UI does: Load, IsLoaded every frame until it answers true, FinishLoad.
  bool LoadPanel() {
    mPanel.Load();
    bool loaded = FramesUntil([this] { return mPanel.IsLoaded(); });
    if (loaded) mPanel.FinishLoad();
    return loaded;
  }

  // The store error the player was shown (the event's init argument), or 0 for none.
  int ShownError() const {
    if (!TheUIEventMgr || TheUIEventMgr->CurrentEvent() != Symbol("store_load_failed")) return 0;
    const DataArray* args = TheUIEventMgr->Queue().front()->mArgs.Ptr();
    return args && args->Size() > 2 ? args->Int(2) : -1;
  }

  HttpsHost& Server() { return *LocalStoreServer(); }

  ScopedConfig mConfig;
  TempDir mFlash;
  TempDir mStore;
  std::string mOldNand;
  StorePanel mPanel;
};
