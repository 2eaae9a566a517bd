/*
 * Runs the cache manager and its mounted cache against a temporary folder that serves as the
 * console's flash storage. The fixture sets the storage root and a small quota, and Mount creates
 * an id and then a cache from it, in that order, because mounting needs the id. Calls are named as
 * asynchronous, but these tests take their outcome from the return value and GetLastResult
 * straight after the call. Results are checked through the cache and, in several tests, also in
 * the host folder, where files of the cache lie under the storage file's name.
 */
#include "util/CacheMgrWii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/nand/NAND.h"
#include "sdk/vf/VF.h"
#include "support/ScopedConfig.h"
#include "support/TempDir.h"

namespace {
// Once the pointer holds the parsed array, Release gives up the reference that came from the
// parser, leaving the pointer as the owner.
DataArrayPtr Config(const char* text) {
  DataArrayPtr a(DataReadString(text));
  a->Release();
  return a;
}

class CacheTest : public testing::Test {
 protected:
  // The old root is saved before the body replaces it. The quota of 64 counts kilobytes, as the
  // free space test shows with 64 * 1024.
  CacheTest() : mOldRoot(NANDRoot()), mConfig(Config("(net (cache (quota 64)))").Ptr()) {
    NANDSetRoot(mFlash.Path().c_str());
  }
  // The cache goes before the id it was mounted from. The root is put back here because the
  // temporary folder is destroyed only after this body, and later tests must not be left pointing
  // at it. Clearing the faults keeps an unused injected error from reaching another test.
  ~CacheTest() override {
    delete mCache;
    delete mID;
    VFClearFaults();
    NANDSetRoot(mOldRoot.c_str());
  }
  // Call it once per test: both outputs must be null on entry, so a second call would be refused.
  // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  Cache* Mount() {
    EXPECT_TRUE(mMgr.CreateCacheID("cache", "banner", nullptr, "desc", nullptr, 1024, &mID));
    EXPECT_TRUE(mMgr.MountAsync(mID, &mCache, nullptr));
    return mCache;
  }
  // The file as the host holds it, inside the storage file's folder.
  std::string Host(const std::string& name) const { return "MSTORE.vff/DLC/" + name; }

  std::string mOldRoot;
  TempDir mFlash;
  ScopedConfig mConfig;
  CacheMgrWii mMgr;
  CacheID* mID = nullptr;
  Cache* mCache = nullptr;
};
}  // namespace

TEST_F(CacheTest, IdsAndMountsRefuseWhatTheyCannotUse) {
  CacheID* id = nullptr;
  // The three refused calls lack, in turn, the first name, the description and the place for the
  // result.
  EXPECT_FALSE(mMgr.CreateCacheID(nullptr, "b", nullptr, "d", nullptr, 1, &id));
  EXPECT_EQ(mMgr.GetLastResult(), kCacheInvalidArgument);
  EXPECT_FALSE(mMgr.CreateCacheID("f", "b", nullptr, nullptr, nullptr, 1, &id));
  EXPECT_FALSE(mMgr.CreateCacheID("f", "b", nullptr, "d", nullptr, 1, nullptr));
  ASSERT_TRUE(mMgr.CreateCacheID("f", "b", nullptr, "d", nullptr, 1, &id));
  CacheID* held = id;
  EXPECT_FALSE(mMgr.CreateCacheID("f", "b", nullptr, "d", nullptr, 1, &id));  // the output holds one
  EXPECT_EQ(id, held);

  Cache* cache = nullptr;
  EXPECT_FALSE(mMgr.MountAsync(nullptr, &cache, nullptr));
  EXPECT_EQ(mMgr.GetLastResult(), kCacheInvalidArgument);
  ASSERT_TRUE(mMgr.MountAsync(id, &cache, nullptr));
  EXPECT_EQ(mMgr.GetLastResult(), kCacheSuccess);
  Cache* other = cache;
  EXPECT_FALSE(mMgr.MountAsync(id, &other, nullptr));  // the output holds a cache
  // Unmounting clears the caller's pointer, so the second call finds nothing to unmount and
  // reports an invalid argument.
  EXPECT_TRUE(mMgr.UnmountAsync(&cache, nullptr));
  EXPECT_EQ(cache, nullptr);
  EXPECT_FALSE(mMgr.UnmountAsync(&cache, nullptr));
  EXPECT_EQ(mMgr.GetLastResult(), kCacheInvalidArgument);
  // The id belongs to the caller and outlasts the caches mounted from it.
  delete id;

  // The base manager supports none of these.
  CacheMgr& base = mMgr;
  // The qualified name bypasses virtual dispatch, so the base version runs although the object is
  // a CacheMgrWii.
  EXPECT_FALSE(base.CacheMgr::SearchAsync("x", &id));
  EXPECT_EQ(base.GetLastResult(), kCacheFailure);
}

TEST_F(CacheTest, PathsOfTheId) {
  CacheIDWii id("store", "b", "d", 1024);
  EXPECT_STREQ(id.GetCachePath(nullptr), "store/");
  // Backslashes become slashes and one leading separator is dropped. Only one goes, so "//x" below
  // keeps a slash.
  EXPECT_STREQ(id.GetCachePath("\\art\\cover.png"), "art/cover.png");
  EXPECT_STREQ(id.GetCachePath("//x"), "/x");
  EXPECT_STREQ(id.GetCacheSearchPath(nullptr), "store/*");
  EXPECT_STREQ(id.GetCacheSearchPath("a\\b"), "a/b");
}

TEST_F(CacheTest, FilesAreWrittenReadSizedListedAndDeleted) {
  Cache* c = Mount();
  char data[] = "preview bytes";
  // 13 is the length without the terminator, so no zero byte is stored.
  ASSERT_TRUE(c->WriteAsync("art/cover.png", data, 13, nullptr));
  EXPECT_TRUE(c->IsDone());
  EXPECT_EQ(c->GetLastResult(), kCacheSuccess);
  EXPECT_EQ(mFlash.Read(Host("art/cover.png")), "preview bytes");
  unsigned int size = 0;
  ASSERT_TRUE(c->GetFileSizeAsync("art/cover.png", &size, nullptr));
  EXPECT_EQ(size, 13u);
  char back[32] = {};
  // Asking for 32 bytes of a 13-byte file still succeeds. The zeroed buffer supplies the
  // terminator for the comparison.
  ASSERT_TRUE(c->ReadAsync("\\art\\cover.png", back, sizeof(back), nullptr));
  EXPECT_STREQ(back, "preview bytes");

  // Writing again replaces the whole file, even with fewer bytes.
  ASSERT_TRUE(c->WriteAsync("art/cover.png", data, 7, nullptr));
  EXPECT_EQ(mFlash.Read(Host("art/cover.png")), "preview");

  ASSERT_TRUE(c->WriteAsync("index.dta", data, 4, nullptr));
  std::vector<CacheDirEntry> list;
  // An empty path lists from the top of the cache, and files in folders come back with their
  // folder in the name. The names are sorted so that the listing order does not matter.
  ASSERT_TRUE(c->GetDirectoryAsync("", &list, nullptr));
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> names = {list[0].mName.c_str(), list[1].mName.c_str()};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"art/cover.png", "index.dta"}));

  EXPECT_TRUE(c->DeleteAsync("index.dta", nullptr));
  EXPECT_FALSE(mFlash.Exists(Host("index.dta")));
  EXPECT_TRUE(c->DeleteSync("art/cover.png"));
  // What is not there fails, with the failure result.
  EXPECT_FALSE(c->GetFileSizeAsync("art/cover.png", &size, nullptr));
  EXPECT_EQ(c->GetLastResult(), kCacheFailure);
  EXPECT_FALSE(c->ReadAsync("art/cover.png", back, sizeof(back), nullptr));
  EXPECT_EQ(c->GetLastResult(), kCacheFailure);
  EXPECT_FALSE(c->ReadAsync(nullptr, back, 1, nullptr));
  EXPECT_EQ(c->GetLastResult(), kCacheInvalidArgument);
}

TEST_F(CacheTest, PathsThatWouldLeaveTheCacheAreRefused) {
  Cache* c = Mount();
  char data[] = "x";
  // One character over the limit, while a path of exactly kMaxCachePath is accepted below.
  const std::string longName(kMaxCachePath + 1, 'a');
  // "a/../../escape" enters one folder and climbs two, ending above the cache. "dir/" and "/" name
  // no file at all.
  for (const char* bad : {"../escape", "/../escape", "a/../../escape", "a\\..\\..\\escape", "//abs", "A:/DLC/x",
                          "", "/", "dir/", "bad\x01name", longName.c_str()}) {
    EXPECT_FALSE(c->WriteAsync(bad, data, 1, nullptr)) << bad;
    EXPECT_EQ(c->GetLastResult(), kCacheInvalidArgument) << bad;
    EXPECT_FALSE(CachePathSafe(bad)) << bad;
  }
  std::vector<std::string> everything;
  for (auto& e : std::filesystem::recursive_directory_iterator(mFlash.Path())) {
    if (e.is_regular_file()) everything.push_back(e.path().string());
  }
  // Not even the storage file may exist: the paths are refused before anything is written, and
  // mounting alone creates no file.
  EXPECT_TRUE(everything.empty());
  const std::string longest(kMaxCachePath, 'b');
  // Dots inside a name, as in "a..b", are not a step up, and "." stays in the same folder.
  for (const char* good : {"a", "/a/b.png", "a/./b", "a..b", longest.c_str()}) {
    EXPECT_TRUE(CachePathSafe(good)) << good;
  }
}

TEST_F(CacheTest, TheQuotaBoundsTheFreeSpaceAndAWriteOverItFails) {
  Cache* c = Mount();
  unsigned long long free = 0;
  ASSERT_TRUE(c->GetFreeSpaceSync(&free));
  EXPECT_EQ(free, 64u * 1024);
  std::string bytes(40 * 1024, 'x');
  ASSERT_TRUE(c->WriteAsync("a.bin", bytes.data(), unsigned(bytes.size()), nullptr));
  ASSERT_TRUE(c->GetFreeSpaceSync(&free));
  EXPECT_EQ(free, 24u * 1024);
  // 40 KB do not fit in the 24 KB left, and no partial file may remain.
  EXPECT_FALSE(c->WriteAsync("b.bin", bytes.data(), unsigned(bytes.size()), nullptr));
  EXPECT_EQ(c->GetLastResult(), kCacheFailure);
  EXPECT_FALSE(mFlash.Exists(Host("b.bin")));
  // Replacing a file counts only the difference.
  std::string bigger(60 * 1024, 'y');
  // Growing from 40 to 60 KB needs 20 KB more, which fits in the 24 KB free. Counted as a new
  // file, it would be refused.
  EXPECT_TRUE(c->WriteAsync("a.bin", bigger.data(), unsigned(bigger.size()), nullptr));
  VFInjectWriteError(VF_ERR_IO);
  EXPECT_FALSE(c->WriteAsync("a.bin", bytes.data(), 10, nullptr));
  EXPECT_EQ(mFlash.Read(Host("a.bin")), bigger);  // a failed write leaves the old file
}

TEST_F(CacheTest, ADamagedStorageFileIsDeletedAndTheNextMountStartsAfresh) {
  mFlash.Write("MSTORE.vff", "not a drive");
  Cache* c = Mount();
  unsigned long long free = 0;
  // Mounting does not look inside the storage file, so the damage shows at the first use.
  EXPECT_FALSE(c->GetFreeSpaceSync(&free));
  EXPECT_EQ(c->GetLastResult(), kCacheFailure);
  EXPECT_FALSE(mFlash.Exists("MSTORE.vff"));
  // The output must be emptied first, since MountAsync refuses one that still holds a cache.
  EXPECT_TRUE(mMgr.UnmountAsync(&mCache, nullptr));
  ASSERT_TRUE(mMgr.MountAsync(mID, &mCache, nullptr));
  EXPECT_TRUE(mCache->GetFreeSpaceSync(&free));
  char data[] = "ok";
  EXPECT_TRUE(mCache->WriteAsync("f", data, 2, nullptr));
}
