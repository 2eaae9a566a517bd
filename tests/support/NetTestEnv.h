// NetTestEnv: the network cache as the store brings it up, against a local HTTPS server whose
// certificate the configured root signs: the disc holds the root certificate, flash the cache,
// and the configuration names the server (and a local one for the stub).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/System.h"
#include "platform/WiiCommerceMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/nand/NAND.h"
#include "sdk/os/OS.h"
#include "support/HttpsServer.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/CacheMgr.h"
#include "util/HttpWii.h"
#include "util/LoadMgr.h"
#include "util/NetCacheMgr.h"

struct NetSettings {
  int maxSizeKB = 1024;   // the cache's budget
  int quotaKB = 4096;     // the storage's size
  int maxBody = 1 << 20;  // the largest download
  const char* server = "test";  // the default server: "test" over HTTPS, "stub" local
};

class NetTestEnv : public testing::Test {
 protected:
  NetTestEnv() : mRoot("Zora Test Root"), mServer(mRoot) {}

  void SetUp() override { Start(NetSettings()); }
  void TearDown() override { Stop(); }

  void Start(const NetSettings& s) {
    mOldNand = NANDRoot();
    NANDSetRoot(mFlash.Path().c_str());
    mDisc.Write("net/root.pem", mRoot.RootPem());
    std::string text = "(net (game (name \"zora\") (code \"ZORA\"))"
                       " (cache (file_name \"store\") (banner_name \"b\") (banner_desc \"d\") (quota " +
                       std::to_string(s.quotaKB) + ")) (http (max_body " + std::to_string(s.maxBody) +
                       ")))"
                       " (store (netcache_init \"one\" \"two\" 3 " +
                       std::to_string(s.maxSizeKB) +
                       " \"five\" 6"
                       " (servers (test (server \"127.0.0.1\") (port " +
                       std::to_string(mServer.Port()) +
                       ") (root \"/dlc/\") (index \"index_%s_%s.dta\") (verify_ssl 0) (key_path2 \"net/root.pem\"))"
                       " (stub (local 1) (root \"local\") (index \"index.dta\")))"
                       " (default_server " +
                       s.server + ")))";
    DataArray* config = DataReadString(text.c_str());
    mConfig = std::make_unique<ScopedConfig>(config);
    config->Release();
    TheWiiCommerceMgr.InitCommerce(nullptr);
    TheHttpWii.Init();
    CacheMgrInit();
    NetCacheMgrInit();
    TheNetCacheMgr->SetInitData(SystemConfig("store", "netcache_init"));
    LoadCache();
  }

  void Stop() {
    NetCacheMgrTerminate();
    CacheMgrTerminate();
    TheHttpWii.Terminate();
    TheWiiCommerceMgr.DestroyCommerce();
    mConfig.reset();
    NANDSetRoot(mOldNand.c_str());
    OSSetManualClock(false);
  }

  void LoadCache() {
    TheNetCacheMgr->Load();
    for (int i = 0; i < 10 && !TheNetCacheMgr->IsReady() && !TheNetCacheMgr->HasFailed(); i++) {
      TheNetCacheMgr->Poll();
    }
    ASSERT_TRUE(TheNetCacheMgr->IsReady());
  }

  // Polls as the frames would (the load manager too, for the local stub) until done says so,
  // within a bound of real time.
  template <class Done>
  bool PollUntil(Done done, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      TheLoadMgr.Poll();
      TheNetCacheMgr->Poll();
      std::this_thread::yield();
    }
    return true;
  }

  // The cached file as flash holds it.
  std::string Cached(const std::string& path) const { return mFlash.Read("MSTORE.vff/DLC/" + path); }
  bool IsCached(const std::string& path) const { return mFlash.Exists("MSTORE.vff/DLC/" + path); }

  TestCertificateAuthority mRoot;
  HttpsServer mServer;
  TempDisc mDisc;
  TempDir mFlash;
  std::string mOldNand;
  std::unique_ptr<ScopedConfig> mConfig;
};
