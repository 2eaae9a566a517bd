/*
 * Runs the net cache manager against a local HTTPS server and a storage directory, from a request
 * for a path to the bytes in a loader's buffer. A loader downloads a file and stores it, or reads
 * it from storage if the manager already knows it as local; Poll drives both ways. Clients must
 * hand loaders back with DeleteNetCacheLoader, since a held loader keeps its buffer, the download
 * slot and the mounted cache in use. The server's request count tells a download from a cache
 * read. Other tests cover eviction, failures, path checks and script messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/vf/VF.h"
#include "support/NoticeCatcher.h"
#include "util/NetCacheLoader.h"
#include "util/NetCacheMgr.h"
#include "support/NetTestEnv.h"

namespace {
// Adds fetch helpers to the shared environment, which supplies the server, the storage and a
// running manager.
class NetCacheTest : public NetTestEnv {
 protected:
  // Asks for the path and polls until its loader has ended; the loader, still held.
  NetCacheLoader* Fetch(const char* path) {
    // A refused path gives null. EXPECT_NE only records that, so the return below is what keeps
    // the poll from using a null pointer.
    NetCacheLoader* l = TheNetCacheMgr->AddNetCacheLoader(path);
    EXPECT_NE(l, nullptr) << path;
    if (!l) return nullptr;
    // Waiting for either outcome lets tests of failing files use this helper too; the caller
    // checks which one it got and must release the loader.
    EXPECT_TRUE(PollUntil([l] { return l->IsLoaded() || l->HasFailed(); })) << path;
    return l;
  }
  // Fetches, checks the bytes, and lets go.
  void FetchAndRelease(const char* path, const std::string& want) {
    NetCacheLoader* l = Fetch(path);
    ASSERT_TRUE(l && l->IsLoaded()) << path;
    EXPECT_EQ(std::string(l->GetBuffer(), size_t(l->GetSize())), want) << path;
    TheNetCacheMgr->DeleteNetCacheLoader(l);
    // One more poll lets the manager act on the release before the next step of the test.
    TheNetCacheMgr->Poll();
  }
  // Stands for a new run of the program: the manager is rebuilt with other settings, while the
  // files in storage and the server's request count carry over.
  void Restart(const NetSettings& s) {
    Stop();
    Start(s);
  }
  // A day of the hand-moved clock, so that each use is later than the one before.
  static void NextDay() { OSAdvanceClock(OSMillisecondsToTicks(86400000)); }
};
}  // namespace

TEST_F(NetCacheTest, AFileIsDownloadedOnceIntoTheCacheAndReadLocallyAfterwards) {
  // Clients ask for paths without the server's root, so art/cover.png is served under /dlc/.
  mServer.Serve("/dlc/art/cover.png", "cover art");
  FetchAndRelease("art/cover.png", "cover art");
  EXPECT_EQ(mServer.Requests(), 1);
  EXPECT_EQ(Cached("art/cover.png"), "cover art");
  const NetCacheEntry* e = TheNetCacheMgr->FindEntry("art/cover.png");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->mLocal);
  EXPECT_EQ(e->mSize, 9);
  EXPECT_EQ(TheNetCacheMgr->GetCacheSize(), 9u);
  EXPECT_EQ(TheNetCacheMgr->NumLoaderRefs(), 0);

  NetCacheLoader* again = TheNetCacheMgr->AddNetCacheLoader("art/cover.png");
  ASSERT_NE(again, nullptr);
  // The entry is local, so the loader starts out reading from storage before any poll; the request
  // count stays at 1.
  EXPECT_EQ(again->GetState(), NetCacheLoader::kCacheRead);
  ASSERT_TRUE(PollUntil([again] { return again->IsLoaded(); }));
  EXPECT_EQ(std::string(again->GetBuffer(), size_t(again->GetSize())), "cover art");
  TheNetCacheMgr->DeleteNetCacheLoader(again);
  EXPECT_EQ(mServer.Requests(), 1);
}

TEST_F(NetCacheTest, FilesFromEarlierRunsAreFoundOnStorage) {
  mServer.Serve("/dlc/a.bin", std::string(3000, 'a'));
  FetchAndRelease("a.bin", std::string(3000, 'a'));
  // The next run lists the storage: the file counts against the budget before it is asked for.
  Restart(NetSettings());
  EXPECT_EQ(TheNetCacheMgr->GetCacheSize(), 3000u);
  FetchAndRelease("a.bin", std::string(3000, 'a'));
  EXPECT_EQ(mServer.Requests(), 1);
  // One put there by other means, after the listing, is found by asking the storage.
  mFlash.Write("MSTORE.vff/DLC/late.bin", "late");
  EXPECT_TRUE(TheNetCacheMgr->IsLocalFile("late.bin"));
  FetchAndRelease("late.bin", "late");
  EXPECT_EQ(mServer.Requests(), 1);
}

TEST_F(NetCacheTest, TheLeastRecentlyUsedFilesGoToMakeRoom) {
  NetSettings s;
  // 10 KB is 10240 bytes: two files of 4000 fit, but a third would make 12000, so exactly one has
  // to go.
  s.maxSizeKB = 10;
  Restart(s);
  // With a hand-moved clock the last uses lie a day apart, so the choice of file to evict does not
  // depend on how fast the test runs.
  OSSetManualClock(true);
  for (const char* name : {"a", "b", "c"}) mServer.Serve(std::string("/dlc/") + name, std::string(4000, name[0]));
  FetchAndRelease("a", std::string(4000, 'a'));
  NextDay();
  FetchAndRelease("b", std::string(4000, 'b'));
  NextDay();
  FetchAndRelease("a", std::string(4000, 'a'));  // read again from storage: now b is the oldest
  NextDay();
  FetchAndRelease("c", std::string(4000, 'c'));
  EXPECT_TRUE(IsCached("a"));
  EXPECT_FALSE(IsCached("b"));
  EXPECT_TRUE(IsCached("c"));
  // Eviction removes the file but keeps its entry, now marked as not local.
  EXPECT_FALSE(TheNetCacheMgr->FindEntry("b")->mLocal);
  EXPECT_EQ(TheNetCacheMgr->GetCacheSize(), 8000u);
  EXPECT_TRUE(TheNetCacheMgr->IsReady());
}

TEST_F(NetCacheTest, AFileLargerThanTheWholeCacheFailsTheManagerForWantOfSpace) {
  NetSettings s;
  // 2 KB is 2048 bytes, so the 3000-byte file could not fit even in an empty cache. Unlike a
  // failed download, this puts the manager itself in the failed state.
  s.maxSizeKB = 2;
  Restart(s);
  mServer.Serve("/dlc/big", std::string(3000, 'x'));
  NetCacheLoader* l = Fetch("big");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->HasFailed());
  EXPECT_EQ(l->GetFailType(), NetCacheMgr::kFailNoSpace);
  EXPECT_TRUE(TheNetCacheMgr->HasFailed());
  EXPECT_EQ(TheNetCacheMgr->GetFailType(), NetCacheMgr::kFailNoSpace);
  EXPECT_FALSE(IsCached("big"));
  TheNetCacheMgr->DeleteNetCacheLoader(l);
  // Loading again brings it back, its storage still mounted.
  TheNetCacheMgr->Load();
  ASSERT_TRUE(PollUntil([] { return TheNetCacheMgr->IsReady(); }));
}

TEST_F(NetCacheTest, AFullStorageMakesRoomAsTheBudgetDoesAndAFailedWriteCachesNothing) {
  NetSettings s;
  // The storage holds 4096 bytes here: one file of 3000 fits, two do not, although the cache
  // budget would allow them.
  s.quotaKB = 4;
  Restart(s);
  mServer.Serve("/dlc/a", std::string(3000, 'a'));
  mServer.Serve("/dlc/b", std::string(3000, 'b'));
  FetchAndRelease("a", std::string(3000, 'a'));
  // The budget has room, the storage does not: the oldest file goes, then b fits.
  FetchAndRelease("b", std::string(3000, 'b'));
  EXPECT_FALSE(IsCached("a"));
  EXPECT_TRUE(IsCached("b"));

  mServer.Serve("/dlc/c", "c");
  // The error is set before the fetch because the file is written while the loader is polled.
  VFInjectWriteError(VF_ERR_IO);
  NetCacheLoader* l = Fetch("c");
  EXPECT_TRUE(l->HasFailed());
  EXPECT_EQ(l->GetFailType(), NetCacheMgr::kFailStorage);
  EXPECT_FALSE(TheNetCacheMgr->FindEntry("c")->mLocal);
  EXPECT_FALSE(IsCached("c"));
  // A storage error on one file fails its loader alone; the manager goes on working.
  EXPECT_TRUE(TheNetCacheMgr->IsReady());
  TheNetCacheMgr->DeleteNetCacheLoader(l);
}

TEST_F(NetCacheTest, TwoClientsShareOneLoaderUntilBothLetGo) {
  mServer.Serve("/dlc/shared", "shared");
  NetCacheLoader* first = TheNetCacheMgr->AddNetCacheLoader("shared");
  NetCacheLoader* second = TheNetCacheMgr->AddNetCacheLoader("shared");
  // Asking again for a path whose loader is still held returns the same loader and adds a
  // reference, so each client must release it once.
  EXPECT_EQ(first, second);
  ASSERT_TRUE(PollUntil([first] { return first->IsLoaded(); }));
  TheNetCacheMgr->DeleteNetCacheLoader(first);
  TheNetCacheMgr->Poll();
  EXPECT_EQ(TheNetCacheMgr->NumLoaderRefs(), 1);
  // The first client's release must leave the buffer in place for the second.
  EXPECT_EQ(std::string(second->GetBuffer(), 6), "shared");
  TheNetCacheMgr->DeleteNetCacheLoader(second);
  TheNetCacheMgr->Poll();
  EXPECT_EQ(TheNetCacheMgr->NumLoaderRefs(), 0);
  EXPECT_EQ(mServer.Requests(), 1);
}

TEST_F(NetCacheTest, DownloadsRunOneAtATime) {
  HttpsServer::Response stalled;
  stalled.mBody = std::string(1000, 's');
  // The server stops after 10 of 1000 bytes, so the first download stays unfinished and keeps the
  // only slot for as long as the test needs.
  stalled.mStallAfter = 10;
  mServer.Serve("/dlc/first", stalled);
  mServer.Serve("/dlc/second", "second");
  NetCacheLoader* first = TheNetCacheMgr->AddNetCacheLoader("first");
  NetCacheLoader* second = TheNetCacheMgr->AddNetCacheLoader("second");
  ASSERT_TRUE(PollUntil([this] { return mServer.Paths().size() == 1; }));
  // A hundred polls give the second loader ample chance to start early, if the manager would let
  // it.
  for (int i = 0; i < 100; i++) TheNetCacheMgr->Poll();
  EXPECT_EQ(second->GetState(), NetCacheLoader::kDownloadWanted);
  EXPECT_EQ(mServer.Paths(), std::vector<std::string>{"/dlc/first"});
  // Once the first lets go, the second goes ahead.
  TheNetCacheMgr->DeleteNetCacheLoader(first);
  ASSERT_TRUE(PollUntil([second] { return second->IsLoaded(); }));
  TheNetCacheMgr->DeleteNetCacheLoader(second);
}

TEST_F(NetCacheTest, UnloadingWaitsForEveryLoaderToBeReleased) {
  HttpsServer::Response stalled;
  stalled.mBody = std::string(1000, 's');
  stalled.mStallAfter = 10;
  mServer.Serve("/dlc/slow", stalled);
  NetCacheLoader* l = TheNetCacheMgr->AddNetCacheLoader("slow");
  ASSERT_TRUE(PollUntil([this] { return mServer.Paths().size() == 1; }));
  // The loader is still held in mid-download, so unloading can only begin: the cache object must
  // outlive it. Once it is released, further polls bring the manager to kUnloaded and the cache
  // pointer to null.
  TheNetCacheMgr->Unload();
  for (int i = 0; i < 20; i++) TheNetCacheMgr->Poll();
  EXPECT_EQ(TheNetCacheMgr->GetState(), NetCacheMgr::kUnloading);
  EXPECT_NE(TheNetCacheMgr->GetCache(), nullptr);
  TheNetCacheMgr->DeleteNetCacheLoader(l);
  ASSERT_TRUE(PollUntil([] { return TheNetCacheMgr->GetState() == NetCacheMgr::kUnloaded; }));
  EXPECT_EQ(TheNetCacheMgr->GetCache(), nullptr);
  EXPECT_TRUE(TheNetCacheMgr->IsUnloaded());
}

TEST_F(NetCacheTest, AFailedDownloadFailsOnlyItsLoader) {
  // Nothing is served under this path, so the download fails, leaving no file in storage and the
  // manager ready.
  NetCacheLoader* l = Fetch("not/there.png");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->HasFailed());
  EXPECT_EQ(l->GetFailType(), NetCacheMgr::kFailDownload);
  EXPECT_TRUE(TheNetCacheMgr->IsReady());
  EXPECT_FALSE(IsCached("not/there.png"));
  TheNetCacheMgr->DeleteNetCacheLoader(l);
}

TEST_F(NetCacheTest, RemotePathsFromCataloguesNeverLeaveTheCache) {
  NoticeCatcher notices;
  // One character over the longest path the cache accepts.
  const std::string longName(kMaxCachePath + 1, 'n');
  // These climb out directly or after first going down, are absolute or drive paths, are empty, or
  // are too long. Each is refused at once with a null loader, so no request reaches the server.
  for (const char* path :
       {"../../escape", "/../x", "art/../../x", "/abs/../../x", "//abs", "C:/x", "", longName.c_str()}) {
    EXPECT_EQ(TheNetCacheMgr->AddNetCacheLoader(path), nullptr) << path;
  }
  EXPECT_EQ(mServer.Requests(), 0);
  EXPECT_TRUE(notices.Saw("would leave the cache"));
}

TEST_F(NetCacheTest, TheInitMessageSetsTheServersAndTheManagerAnswersScripts) {
  // In these messages x stands in the receiver's place and the second element selects the handler.
  // The 77 is the cache size in KB, checked below as 77 * 1024 bytes, and default_server picks the
  // live entry.
  DataArray* msg = DataReadString(
      "(x init (netcache_init \"a\" \"b\" 0 77 \"c\" 0"
      " (servers (live (server \"dl.example\") (port 443) (root \"/r/\") (index \"idx_%s_%s.dtz\") (verify_ssl 0))"
      " (here (local 1) (root \"dir\") (index \"i.dta\")))"
      " (default_server live)))");
  EXPECT_EQ(TheNetCacheMgr->Handle(msg->Array(0), true).Int(), 0);
  msg->Release();
  EXPECT_STREQ(TheNetCacheMgr->GetServer(), "dl.example");
  EXPECT_EQ(TheNetCacheMgr->GetPort(), 443);
  EXPECT_STREQ(TheNetCacheMgr->GetServerRoot(), "/r/");
  EXPECT_FALSE(TheNetCacheMgr->IsServerLocal());
  // The two %s of the index name are filled with the region and then the language; a name without
  // them, such as i.dta, stays as written.
  std::string index = std::string("idx_") + PlatformRegionToSymbol(ThePlatformMgr.GetRegion()).Str() + "_" +
                      SystemLanguage().Str() + ".dtz";
  EXPECT_STREQ(TheNetCacheMgr->GetServerIndexFile(), index.c_str());
  EXPECT_TRUE(TheNetCacheMgr->Servers()[0].mVerifySSL == false);
  EXPECT_STREQ(TheNetCacheMgr->Servers()[1].mIndexFile.c_str(), "i.dta");
  EXPECT_TRUE(TheNetCacheMgr->Servers()[1].mLocal);
  EXPECT_EQ(TheNetCacheMgr->GetMaxSize(), 77u * 1024);

  // The same message is sent before and after unloading, so it is released only at the end.
  DataArray* ask = DataReadString("(x is_unloaded)");
  EXPECT_EQ(TheNetCacheMgr->Handle(ask->Array(0), true).Int(), 0);
  TheNetCacheMgr->Unload();
  ASSERT_TRUE(PollUntil([] { return TheNetCacheMgr->IsUnloaded(); }));
  EXPECT_EQ(TheNetCacheMgr->Handle(ask->Array(0), true).Int(), 1);
  ask->Release();
}
