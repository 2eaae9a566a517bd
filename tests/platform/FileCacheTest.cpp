#include "platform/FileCache.h"

#include <gtest/gtest.h>

#include <string>

#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "support/ArkDisc.h"
#include "support/ReadAll.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"

namespace {
class FileCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    mDisc.Pack({{"a.bin", std::string(1000, 'a')},
                {"b.bin", std::string(2000, 'b')},
                {"c.bin", std::string(3000, 'c')},
                {"dir/gen/s.vesk_wii", "scene"}});
  }
  void TearDown() override { DirLoader::SetCacheMode(false); }

  static FileCacheEntry* Find(FileCache& cache, const char* name) {
    for (FileCacheEntry* e : cache.Entries()) {
      if (e->mName == name) return e;
    }
    return nullptr;
  }
  ArkDisc mDisc;
};
}  // namespace

TEST_F(FileCacheTest, LoadedFilesAreServedFromMemory) {
  FileCache cache(100000);
  cache.StartSet(0);
  cache.Add("a.bin", 1, "");
  cache.Add("missing.bin", 1, "");
  cache.EndSet();
  // Still loading: the open goes to the archive.
  File* f = NewFile("a.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dynamic_cast<FileCacheFile*>(f), nullptr);
  delete f;
  cache.PollUntilLoaded();
  EXPECT_TRUE(cache.DoneCaching());
  EXPECT_EQ(cache.CurSize(), 1000);
  f = NewFile("./A.bin", kFileRead);
  FileCacheFile* cached = dynamic_cast<FileCacheFile*>(f);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(ReadAll(f), std::string(1000, 'a'));
  EXPECT_TRUE(f->Eof());
  EXPECT_EQ(f->Seek(-10, 2), 990);
  EXPECT_EQ(f->Seek(5000, 0), 1000);
  EXPECT_EQ(Find(cache, "a.bin")->mInUse, 1);
  delete f;
  EXPECT_EQ(Find(cache, "a.bin")->mInUse, 0);
  // A file that could not be read holds no data and is never served.
  EXPECT_EQ(cache.GetFile("missing.bin"), nullptr);
  EXPECT_TRUE(cache.FileCached("a.bin"));
  EXPECT_FALSE(cache.FileCached("missing.bin"));
  // NoCache reads the real file.
  f = NewFile("a.bin", kFileRead | kFileNoCache);
  EXPECT_EQ(dynamic_cast<FileCacheFile*>(f), nullptr);
  delete f;
}

TEST_F(FileCacheTest, SetsKeepWhatIsWantedAndEvictTheRestFirst) {
  FileCache cache(4500);
  cache.StartSet(0);
  cache.Add("a.bin", 1, "");
  cache.Add("a.bin", 3, "");  // one entry, the higher priority
  cache.Add("b.bin", 2, "");
  cache.EndSet();
  EXPECT_EQ(cache.Entries().size(), 2u);
  EXPECT_EQ(cache.Entries().front()->mPriority, 3);
  cache.PollUntilLoaded();
  EXPECT_EQ(cache.CurSize(), 3000);
  const char* loadedA = Find(cache, "a.bin")->mBuf;
  // A new set: a.bin is wanted again, b.bin only kept at the set's priority; c.bin pushes the
  // cache over its budget.
  cache.StartSet(0);
  cache.Add("c.bin", 1, "");
  cache.Add("a.bin", 1, "");
  cache.EndSet();
  cache.PollUntilLoaded();
  EXPECT_EQ(Find(cache, "b.bin"), nullptr);  // the old file not in the new set went first
  ASSERT_NE(Find(cache, "a.bin"), nullptr);
  ASSERT_NE(Find(cache, "c.bin"), nullptr);
  EXPECT_EQ(Find(cache, "a.bin")->mBuf, loadedA);  // loaded once
  EXPECT_EQ(cache.CurSize(), 4000);
}

TEST_F(FileCacheTest, ABudgetBelowOneFileEvictsItUnlessInUse) {
  FileCache cache(500);
  cache.StartSet(0);
  cache.Add("a.bin", 1, "");
  cache.EndSet();
  // Loads whatever the budget; the budget applies again right after.
  cache.PollUntilLoaded();
  EXPECT_EQ(Find(cache, "a.bin"), nullptr);
  cache.StartSet(0);
  cache.Add("a.bin", 1, "");
  cache.EndSet();
  FileCacheEntry* a = Find(cache, "a.bin");
  TheLoadMgr.PollUntilLoaded(a->mLoader);
  a->CollectLoad();
  File* open = cache.GetFile("a.bin");
  ASSERT_NE(open, nullptr);
  cache.Poll();
  EXPECT_NE(Find(cache, "a.bin"), nullptr);  // in use: kept
  delete open;
  cache.Poll();
  EXPECT_EQ(Find(cache, "a.bin"), nullptr);
  // Clear drops what is idle, and the cleared cache keeps nothing loaded.
  cache.StartSet(0);
  cache.Add("b.bin", 1, "");
  cache.EndSet();
  cache.Clear();
  cache.PollUntilLoaded();
  EXPECT_EQ(cache.CurSize(), 0);
}

TEST_F(FileCacheTest, SceneFilesAreCachedInTheirPlatformForm) {
  DirLoader::SetCacheMode(true);
  EXPECT_STREQ(DirLoader::CachedPath("dir/s.vesk", false), "dir/gen/s.vesk_wii");
  EXPECT_STREQ(DirLoader::CachedPath("dir/s.bin", true), "dir/s.bin");
  FileCache cache(100000);
  cache.StartSet(0);
  cache.Add("dir/s.vesk", 1, "");
  cache.EndSet();
  cache.PollUntilLoaded();
  File* f = NewFile("dir/gen/s.vesk_wii", kFileRead);
  ASSERT_NE(dynamic_cast<FileCacheFile*>(f), nullptr);
  EXPECT_EQ(ReadAll(f), "scene");
  delete f;
  DirLoader::SetCacheMode(false);
  EXPECT_STREQ(DirLoader::CachedPath("dir/s.vesk", false), "dir/s.vesk");
  EXPECT_STREQ(DirLoader::CachedPath("dir/s.vesk", true), "dir/gen/s.vesk_wii");
}
