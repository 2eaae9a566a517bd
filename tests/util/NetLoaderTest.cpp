/*
 * Tests the loaders beneath the cache: a download over HTTPS, a stub that reads local files at
 * download speed, and DataNetLoader, which turns the received bytes into a DataArray. A loader
 * advances only when its PollLoading is called, and ends either loaded or failed. The manager must
 * be running first, since its settings choose the server and the kind of loader that Create
 * returns. The data tests also check that received data cannot run script or define macros, and
 * that damaged compressed files are refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataContext.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "support/Dtz.h"
#include "support/NoticeCatcher.h"
#include "util/Compress.h"
#include "util/MemStream.h"
#include "util/NetLoader.h"
#include "support/NetTestEnv.h"

namespace {
class NetLoaderTest : public NetTestEnv {
 protected:
  // A template, so that it takes NetLoader and DataNetLoader alike. True means only that the
  // loader ended, so callers still check whether it loaded or failed.
  template <class L>
  bool Finish(L& loader) {
    return PollUntil([&] {
      loader.PollLoading();
      return loader.IsLoaded() || loader.HasFailed();
    });
  }
};

// Naming the server "stub" makes NetLoader::Create return the local-file loader.
class StubTest : public NetLoaderTest {
 protected:
  void SetUp() override {
    // The task manager must be up before the environment starts and is shut down after it stops,
    // since the stub reads its clock.
    TheTaskMgr.Init();  // its UI clock paces the stub
    NetSettings s;
    s.server = "stub";
    Start(s);
  }
  void TearDown() override {
    Stop();
    TheTaskMgr.Terminate();
  }
};
}  // namespace

TEST_F(NetLoaderTest, ADownloadLoadsTheBufferAndRecordsItsEntry) {
  mServer.Serve("/dlc/songs/art.png", "picture bytes");
  std::unique_ptr<NetLoader> l(NetLoader::Create("songs/art.png"));
  auto* wii = dynamic_cast<NetLoaderWii*>(l.get());
  ASSERT_NE(wii, nullptr);
  EXPECT_EQ(std::string(wii->Url().c_str()),
            "https://127.0.0.1:" + std::to_string(mServer.Port()) + "/dlc/songs/art.png");
  NetCacheEntry* e = TheNetCacheMgr->FindEntry("songs/art.png");
  ASSERT_NE(e, nullptr);
  // Create records the entry at once, with -1 for a size not yet known; finishing the download
  // fills in 13, the length of the body.
  EXPECT_EQ(e->mSize, -1);
  EXPECT_FALSE(e->mLocal);
  EXPECT_EQ(l->GetBuffer(), nullptr);
  ASSERT_TRUE(Finish(*l));
  ASSERT_TRUE(l->IsLoaded());
  EXPECT_EQ(std::string(l->GetBuffer(), size_t(l->GetSize())), "picture bytes");
  EXPECT_EQ(TheNetCacheMgr->FindEntry("songs/art.png")->mSize, 13);
}

TEST_F(NetLoaderTest, EmptyMissingAndOutsideFilesFail) {
  mServer.Serve("/dlc/empty", "");
  // An empty body counts as a failure, just like a missing file. The two paths with .. must fail
  // before a request is sent, which the last loop checks against the paths the server saw.
  for (const char* path : {"empty", "missing", "../secret", "/../secret"}) {
    std::unique_ptr<NetLoader> l(NetLoader::Create(path));
    ASSERT_TRUE(Finish(*l)) << path;
    EXPECT_TRUE(l->HasFailed()) << path;
    EXPECT_EQ(l->GetBuffer(), nullptr) << path;
  }
  for (const std::string& p : mServer.Paths()) EXPECT_EQ(p.find(".."), std::string::npos) << p;
}

TEST_F(StubTest, ALocalFileArrivesNoSoonerThanADownloadWould) {
  TheTaskMgr.SetUISeconds(10.0f, true);
  // 65536 bytes in 2 seconds is 32768 bytes a second. Started at 10.0, the big file is due at
  // 12.2; the 4-byte file is due just after 10.2. Each case looks 0.01 s before and after that.
  mDisc.Write("local/big.bin", std::string(64 * 1024, 'z'));  // 0.2 s + 2 s
  mDisc.Write("local/small.bin", "tiny");                     // 0.2 s and a little
  struct Case {
    const char* path;
    float notYet, ready;
  } cases[] = {{"small.bin", 10.19f, 10.21f}, {"big.bin", 12.19f, 12.21f}};
  for (const Case& c : cases) {
    // The clock goes back to 10.0 before Create, because the delay is counted from the loader's
    // start.
    TheTaskMgr.SetUISeconds(10.0f, true);
    std::unique_ptr<NetLoader> l(NetLoader::Create(c.path));
    ASSERT_NE(dynamic_cast<NetLoaderStub*>(l.get()), nullptr);
    TheTaskMgr.SetUISeconds(c.notYet, false);
    // The file itself is read by now: only the time holds it back.
    ASSERT_TRUE(PollUntil([&] {
      l->PollLoading();
      return TheLoadMgr.Head() == nullptr;
    }));
    l->PollLoading();
    EXPECT_FALSE(l->IsLoaded()) << c.path;
    TheTaskMgr.SetUISeconds(c.ready, false);
    l->PollLoading();
    EXPECT_TRUE(l->IsLoaded()) << c.path;
  }
}

TEST_F(StubTest, AMissingLocalFileIsAFailureNotAnEmptySuccess) {
  TheTaskMgr.SetUISeconds(0.0f, true);
  for (const char* path : {"nothing_here.bin", "../outside.bin"}) {
    std::unique_ptr<NetLoader> l(NetLoader::Create(path));
    // So much time has passed that the delay cannot hold the loader back; only the missing or
    // outside file decides the result.
    TheTaskMgr.SetUISeconds(100.0f, false);
    ASSERT_TRUE(Finish(*l)) << path;
    EXPECT_TRUE(l->HasFailed()) << path;
    EXPECT_FALSE(l->IsLoaded()) << path;
  }
}

TEST_F(NetLoaderTest, ADtzIsInflatedAndReadAsDataAndTextIsParsedAsData) {
  mServer.Serve("/dlc/index.dtz", Dtz("(songs (one 1) (two 2))"));
  mServer.Serve("/dlc/index.dta", "(songs (three 3)) (name \"x\")");
  struct Case {
    const char* path;
    const char* key;
    int value;
  } cases[] = {{"index.dtz", "two", 2}, {"index.dta", "three", 3}};
  for (const Case& c : cases) {
    DataNetLoader l(c.path);
    ASSERT_TRUE(Finish(l)) << c.path;
    ASSERT_TRUE(l.IsLoaded()) << c.path;
    EXPECT_FALSE(l.HasFailed());
    DataArray* songs = l.GetData()->FindArray("songs", false);
    ASSERT_NE(songs, nullptr) << c.path;
    EXPECT_EQ(songs->FindArray(c.key, false)->Int(1), c.value) << c.path;
    // The array carries the requested path as its file name.
    EXPECT_EQ(l.GetData()->File(), Symbol(c.path));
  }
}

TEST_F(NetLoaderTest, DownloadedDataRunsNothing) {
  *DataVariable("ran") = DataNode(0);
  NoticeCatcher notices;
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"autorun.dtz", Dtz("(a 1) #autorun {set $ran 1} (b 2)", kDataReadCompile)},
      {"define.dtz", Dtz("#define NET_MACRO (1) (a 1)", kDataReadCompile)},
      {"include.dta", "#include ../../config/tqgame.dta (a 1)"},
      {"autorun.dta", "#autorun {set $ran 1} (a 1)"},
  };
  for (const Case& c : cases) {
    mServer.Serve(std::string("/dlc/") + c.path, c.body);
    DataNetLoader l(c.path);
    ASSERT_TRUE(Finish(l)) << c.path;
    ASSERT_TRUE(l.IsLoaded()) << c.path;
    // Only the directive is dropped: the data around it still loads, so (a 1) must be readable in
    // each case.
    EXPECT_EQ(l.GetData()->FindArray("a", false)->Int(1), 1) << c.path;
  }
  EXPECT_EQ(DataVariable("ran")->Int(), 0);
  EXPECT_EQ(DataGetMacro("NET_MACRO"), nullptr);
  EXPECT_TRUE(notices.Saw("refused"));
}

TEST_F(NetLoaderTest, DamagedDtzFilesAreRefusedBeforeAnythingIsAllocatedForThem) {
  std::string good = Dtz("(a 1)");
  // The last four bytes of a dtz hold the inflated size, low byte first. This one claims
  // 0x7fffffff bytes, far over the limit of 1 << 20 passed below, and must be refused before a
  // buffer of that size is requested.
  std::string huge = good.substr(0, good.size() - 4) + std::string("\xff\xff\xff\x7f", 4);
  std::string shorter = good;
  // Lowers the stated size by one, so the inflated data would overrun a buffer of that size.
  shorter[shorter.size() - 4] = char(shorter[shorter.size() - 4] - 1);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"trailer past the limit", huge},
      {"trailer smaller than the data", shorter},
      {"not deflate", std::string("garbage!\x05\x00\x00\x00", 12)},
      {"too short", std::string("\x01\x00", 2)},
      {"zero size", std::string("\x00\x00\x00\x00", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataNetLoader::ReadData("x.dtz", c.bytes.data(), int(c.bytes.size()), 1 << 20), nullptr) << c.name;
  }
  // The oversized file again, now through a whole download: the bytes arrive, but the loader fails
  // and has no data.
  mServer.Serve("/dlc/bad.dtz", huge);
  DataNetLoader l("bad.dtz");
  ASSERT_TRUE(Finish(l));
  EXPECT_TRUE(l.HasFailed());
  EXPECT_EQ(l.GetData(), nullptr);
}
