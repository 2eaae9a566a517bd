// The store's embedded server: with no address configured the program serves a folder itself, and
// the network cache, the downloads' root certificate and the shop follow it; the folder answers
// only paths inside it; each injected fault reaches the downloads as the network would bring it.
#include "util/LocalStoreServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/WiiCommerceMgr.h"
#include "script/DataRead.h"
#include "sdk/ec/ECHost.h"
#include "sdk/httpd/HttpsHost.h"
#include "sdk/nand/NAND.h"
#include "sdk/os/OS.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"
#include "util/CacheMgr.h"
#include "util/HttpWii.h"
#include "util/MemMgr.h"
#include "util/NetCacheMgr.h"

namespace {
const char* kConfig = R"(
(net (game (name "zora") (code "HOST")) (http (max_body 65536)))
(store
   (netcache_init "one" "two" 3 1024 "five" 6
      (servers (store (server "") (port 0) (root "/") (index "catalogue.txt")))
      (default_server store))))";

// The fixture starts the cache, the shop and the downloads but not the server. Each test starts
// that itself, so the state before the start can be checked too.
class LocalStoreServerTest : public testing::Test {
 protected:
  // The old root is saved here, before SetUp points the flash at a temporary folder.
  LocalStoreServerTest() : mConfig(kConfig), mOldNand(NANDRoot()) {}
  void SetUp() override {
    NANDSetRoot(mFlash.Path().c_str());
    mStore.Write("catalogue.txt", "(offers)");
    mStore.Write("art/cover.png_wii", std::string(3000, 'c'));
    NetCacheMgrInit();
    TheWiiCommerceMgr.InitCommerce(nullptr);
    TheHttpWii.Init();
  }
  // The server stops first, then the managers go down in the reverse of the order SetUp started
  // them. A test may have stopped the server already.
  void TearDown() override {
    LocalStoreServerStop();
    TheHttpWii.Terminate();
    TheWiiCommerceMgr.DestroyCommerce();
    NetCacheMgrTerminate();
    NANDSetRoot(mOldNand.c_str());
    OSSetManualClock(false);
  }
  // Needs a running server, as the port is asked from it on each call.
  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(LocalStoreServer()->Port()) + path;
  }
  // The request's end: its result and its body. With stall, once the server has the request the
  // clock moves a minute on, past the longest a request may go without progress.
  int Get(const std::string& path, std::string& body, bool stall = false) {
    body.clear();
    int slot = TheHttpWii.GetFileAsync(Url(path).c_str(), nullptr, 0);
    // -2 marks a request that was never accepted, apart from the -1 of one that started and
    // failed.
    if (slot < 0) return -2;
    unsigned int bytes = 0;
    char* got = nullptr;
    int r = 0;
    size_t asked = LocalStoreServer()->Paths().size() + 1;
    // The deadline uses the host's clock because the OS clock may be manual and then stands still.
    // It keeps a request that never ends from hanging the test.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      r = TheHttpWii.CompleteAsync(slot, bytes, &got);
      // 100 means complete and a negative value means failed; anything else is still in progress.
      if (r < 0 || r == 100) break;
      if (stall && LocalStoreServer()->Paths().size() >= asked) OSAdvanceClock(OSMillisecondsToTicks(61000));
      std::this_thread::yield();
    }
    // The body is filled only on success, so after a failure it stays empty.
    if (r == 100 && got) body.assign(got, bytes);
    MemFree(got);
    return r;
  }
  ScopedConfig mConfig;
  TempDir mFlash, mStore;
  std::string mOldNand;
};
}  // namespace

TEST_F(LocalStoreServerTest, WithNoAddressConfiguredTheProgramServesTheStoreItself) {
  // This has to be asked before the start, because starting gives the cache an address and the
  // answer becomes false for good.
  ASSERT_TRUE(LocalStoreServerWanted());
  EXPECT_FALSE(TheHttpWii.HasCertificate()) << "no root is configured";
  ASSERT_TRUE(LocalStoreServerStart(mStore.Path().c_str()));
  EXPECT_STREQ(TheNetCacheMgr->GetServer(), "127.0.0.1");
  EXPECT_EQ(TheNetCacheMgr->GetPort(), LocalStoreServer()->Port());
  EXPECT_TRUE(TheHttpWii.HasCertificate());
  EXPECT_EQ(std::string(ECHostShopFolder()), mStore.Path() + "/shop");
  // A full download over https shows that the address, the port and the root certificate work
  // together.
  std::string body;
  EXPECT_EQ(Get("/catalogue.txt", body), 100);
  EXPECT_EQ(body, "(offers)");
  LocalStoreServerStop();
  EXPECT_EQ(std::string(ECHostShopFolder()), mFlash.Path() + "/shop") << "the shop sells from flash again";
  EXPECT_FALSE(LocalStoreServerWanted()) << "the cache keeps the address it was given";
}

TEST_F(LocalStoreServerTest, TheFolderAnswersOnlyPathsInsideIt) {
  ASSERT_TRUE(LocalStoreServerStart(mStore.Path().c_str()));
  // The last row below names this file by its full path. The file exists, so a path join that let
  // an absolute path replace the store's folder would find it.
  mFlash.Write("secret.txt", "not the store's");
  // A "." step is accepted, but ".." is refused even where the result stays inside, as in
  // /art/../catalogue.txt. A folder is not a file, and a path must begin with a slash.
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/catalogue.txt", 200},       {"/art/cover.png_wii", 200}, {"/art/./cover.png_wii", 200},
      {"/art/../catalogue.txt", 404}, {"/../secret.txt", 404},     {"/%2e%2e/secret.txt", 404},
      {"/art\\cover.png_wii", 404},  {"/art", 404},               {"/missing.txt", 404},
      {"catalogue.txt", 404},        {"/", 404},                  {"/" + mFlash.Path() + "/secret.txt", 404},
  };
  for (const auto& c : cases) {
    // The server object is asked directly, so each path arrives exactly as written, with no client
    // in between to tidy it.
    EXPECT_EQ(LocalStoreServer()->FileResponse(c.path).mStatus, c.status) << c.path;
  }
}

TEST_F(LocalStoreServerTest, EachFaultReachesTheDownloadsAsTheNetworkWouldBringIt) {
  ASSERT_TRUE(LocalStoreServerStart(mStore.Path().c_str()));
  // With the clock under the test's control, the silent fault's timeout passes at once instead of
  // after a minute. TearDown switches it back.
  OSSetManualClock(true);
  const std::string cover(3000, 'c');
  // Damage still ends in 100: the length is right and the download itself doesn't notice changed
  // bytes. Faults that break the transfer end in -1, so each of those requests was accepted first.
  const struct {
    HttpsHost::Fault fault;
    int result;
    const char* body;  // "same": the file; "changed": as long, other bytes
  } cases[] = {
      {HttpsHost::kFaultNone, 100, "same"},     {HttpsHost::kFaultSlow, 100, "same"},
      {HttpsHost::kFaultDamage, 100, "changed"}, {HttpsHost::kFaultMissing, -1, ""},
      {HttpsHost::kFaultTruncate, -1, ""},      {HttpsHost::kFaultOversize, -1, ""},
      {HttpsHost::kFaultDown, -1, ""},          {HttpsHost::kFaultSilent, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.fault));
    LocalStoreServer()->SetFault(c.fault, "/art/cover.png_wii", 1);
    std::string body;
    // Only the silent fault needs the clock pushed on; the others end by themselves.
    EXPECT_EQ(Get("/art/cover.png_wii", body, c.fault == HttpsHost::kFaultSilent), c.result);
    if (std::string(c.body) == "same") { EXPECT_EQ(body, cover); }
    if (std::string(c.body) == "changed") {
      // Equal length with different content tells damage apart from truncation.
      EXPECT_EQ(body.size(), cover.size());
      EXPECT_NE(body, cover);
    }
    // The fault was for one request: the next is whole.
    EXPECT_EQ(Get("/art/cover.png_wii", body), 100);
    // This also shows that a failed download leaves the client able to make the next one.
    EXPECT_EQ(body, cover);
  }
}
