// The host store: a file or a folder put in place fails at any of its steps, or is cut at any of
// them by a power loss, and what is there after is the old copy or the new one, whole.
#include "sdk/HostStore.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/HostTree.h"
#include "sdk/nand/NAND.h"
#include "sdk/vf/VF.h"
#include "support/TempDir.h"

namespace {
int gFailAt = 0, gKillAt = 0;
bool FailAt(int step) { return step != gFailAt; }
bool KillAt(int step) {
  if (step == gKillAt) raise(SIGKILL);
  return true;
}

struct Hooked {
  explicit Hooked(HostStoreHook hook) { HostStoreSetHook(hook); }
  ~Hooked() { HostStoreSetHook(nullptr); }
};

const int kFileSteps[] = {kHostStoreWrite, kHostStoreSync, kHostStoreRename, kHostStoreSyncFolder};
const int kFolderSteps[] = {kHostStoreAside, kHostStoreRename, kHostStoreSyncFolder};

// A folder of two files that say which copy they are.
void WriteCopy(const TempDir& dir, const std::string& name, const std::string& which) {
  dir.Write(name + "/a.txt", which);
  dir.Write(name + "/sub/b.txt", which + which);
}
// "old", "new", or what else the folder holds.
std::string CopyIn(const TempDir& dir, const std::string& name) {
  std::string a = dir.Read(name + "/a.txt"), b = dir.Read(name + "/sub/b.txt");
  return b == a + a ? a : "mixed: " + a + " / " + b;
}
}  // namespace

TEST(HostStore, AFileFailingAtAnyStepIsLeftAsItWas) {
  TempDir dir;
  std::string path = dir.File("save.dat");
  for (int step : kFileSteps) {
    SCOPED_TRACE(step);
    dir.Write("save.dat", "old");
    gFailAt = step;
    bool stored;
    {
      Hooked hook(FailAt);
      stored = HostStoreWriteFile(path, "new", 3);
    }
    // Once renamed the new copy is whole: a folder that will not sync fails nothing.
    bool inPlace = step == kHostStoreSyncFolder;
    EXPECT_EQ(stored, inPlace);
    EXPECT_EQ(dir.Read("save.dat"), inPlace ? "new" : "old");
    EXPECT_FALSE(dir.Exists("save.dat.tmp"));
  }
  // A new file, too.
  gFailAt = kHostStoreRename;
  {
    Hooked hook(FailAt);
    EXPECT_FALSE(HostStoreWriteFile(dir.File("fresh.dat"), "x", 1));
  }
  EXPECT_FALSE(dir.Exists("fresh.dat"));
  EXPECT_TRUE(HostStoreWriteFile(dir.File("fresh.dat"), "x", 1));
  EXPECT_EQ(dir.Read("fresh.dat"), "x");
}

TEST(HostStore, AFileCutAtAnyStepIsTheOldOrTheNewWhole) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  for (int step : kFileSteps) {
    dir.Write("save.dat", std::string(5000, 'o'));
    gKillAt = step;
    EXPECT_EXIT(
        {
          HostStoreSetHook(KillAt);
          HostStoreWriteFile(dir.File("save.dat"), std::string(8000, 'n').data(), 8000);
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "")
        << step;
    std::string left = dir.Read("save.dat");
    EXPECT_TRUE(left == std::string(5000, 'o') || left == std::string(8000, 'n')) << step;
    EXPECT_EQ(left[0], step <= kHostStoreRename ? 'o' : 'n') << step;
  }
}

TEST(HostStore, AFolderFailingAtAnyStepIsLeftAsItWas) {
  TempDir dir;
  for (int step : kFolderSteps) {
    SCOPED_TRACE(step);
    WriteCopy(dir, "content", "old");
    WriteCopy(dir, "new", "new");
    ASSERT_TRUE(HostTreeCopy(dir.File("new"), dir.File("staged")));
    gFailAt = step;
    bool stored;
    {
      Hooked hook(FailAt);
      stored = HostStoreReplaceFolder(dir.File("staged"), dir.File("content"));
    }
    bool inPlace = step == kHostStoreSyncFolder;
    EXPECT_EQ(stored, inPlace);
    EXPECT_EQ(CopyIn(dir, "content"), inPlace ? "new" : "old");
    EXPECT_FALSE(dir.Exists("staged"));
    EXPECT_FALSE(dir.Exists("content.old"));
  }
}

// A content install (a tree copied in) cut at any step: after the recovery the next use runs,
// the old copy or the new one is there, whole.
TEST(HostStore, AnInstallCutAtAnyStepLeavesOneWholeCopy) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  for (int step : kFolderSteps) {
    HostTreeRemove(dir.File("content"));
    WriteCopy(dir, "content", "old");
    WriteCopy(dir, "download", "new");
    gKillAt = step;
    EXPECT_EXIT(
        {
          HostStoreSetHook(KillAt);
          HostTreeCopy(dir.File("download"), dir.File("content"));
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "")
        << step;
    HostStoreRecover(dir.File("content"));
    EXPECT_EQ(CopyIn(dir, "content"), step == kHostStoreSyncFolder ? "new" : "old") << step;
    EXPECT_FALSE(dir.Exists("content.old")) << step;
  }
}

// The cache drive's files are stores of the host too.
TEST(HostStore, ACacheDriveFileFailingAtAnyStepIsLeftAsItWas) {
  TempDir flash;
  NANDSetRoot(flash.Path().c_str());
  char work[64];
  ASSERT_EQ(VFInitEx(work, sizeof(work), 0), VF_OK);
  ASSERT_EQ(VFMountDriveNANDFlash("cache", "cache.vff"), VF_OK);
  auto write = [](const char* text) -> int {
    VFFile* f = VFOpenFile("cache:/songs.dtb", "w");
    if (!f) return VF_ERR_IO;
    VFWriteFile(f, text, uint32_t(std::strlen(text)));
    return VFCloseFile(f);
  };
  ASSERT_EQ(write("old"), VF_OK);
  for (int step : kFileSteps) {
    gFailAt = step;
    {
      Hooked hook(FailAt);
      EXPECT_EQ(write("new") == VF_OK, step == kHostStoreSyncFolder) << step;
    }
    EXPECT_EQ(flash.Read("cache.vff/songs.dtb"), step == kHostStoreSyncFolder ? "new" : "old") << step;
    ASSERT_EQ(write("old"), VF_OK);
  }
  VFFinalize();
  NANDSetRoot(".");
}

// And a save in flash: its written copy goes in, or the save stays as it was.
TEST(HostStore, ASaveFailingAtAnyStepIsLeftAsItWas) {
  TempDir flash;
  NANDSetRoot(flash.Path().c_str());
  flash.Write("save.dat", "old");
  for (int step : {kHostStoreSync, kHostStoreRename, kHostStoreSyncFolder}) {
    gFailAt = step;
    NANDFileInfo info;
    ASSERT_EQ(NANDOpen("save.dat", &info, NAND_ACCESS_RW), NAND_RESULT_OK);
    ASSERT_EQ(NANDWrite(&info, "new", 3), 3);
    int result;
    {
      Hooked hook(FailAt);
      result = NANDClose(&info);
    }
    bool inPlace = step == kHostStoreSyncFolder;
    EXPECT_EQ(result == NAND_RESULT_OK, inPlace) << step;
    EXPECT_EQ(flash.Read("save.dat"), inPlace ? "new" : "old") << step;
    EXPECT_FALSE(flash.Exists("save.dat.tmp")) << step;
    flash.Write("save.dat", "old");
  }
  NANDSetRoot(".");
}

namespace {
std::vector<std::string> gSynced;
std::string Normal(const std::string& folder) {
  std::filesystem::path p = std::filesystem::path(folder).lexically_normal();
  return (p.has_filename() ? p : p.parent_path()).string();
}
void Record(const std::string& folder) { gSynced.push_back(Normal(folder)); }

struct Watched {
  Watched() {
    gSynced.clear();
    HostStoreSetSyncWatch(Record);
  }
  ~Watched() { HostStoreSetSyncWatch(nullptr); }
  bool Synced(const std::string& folder) const {
    return std::find(gSynced.begin(), gSynced.end(), Normal(folder)) != gSynced.end();
  }
};
}  // namespace

// A new folder, or a file made or removed, is kept only once the folder holding it is synced.
TEST(HostStore, NewFoldersAndFilesMadeOrRemovedAreSyncedIntoTheirParents) {
  TempDir flash;
  NANDSetRoot(flash.Path().c_str());
  {
    Watched w;
    char work[64];
    ASSERT_EQ(VFInitEx(work, sizeof(work), 0), VF_OK);
    ASSERT_EQ(VFMountDriveNANDFlash("cache", "drive/cache.vff"), VF_OK);
    EXPECT_TRUE(w.Synced(flash.Path())) << "the new drive's parent";
    EXPECT_TRUE(w.Synced(flash.File("drive"))) << "the new drive";
    ASSERT_EQ(VFCreateDir("cache:/DLC"), VF_OK);
    EXPECT_TRUE(flash.Exists("drive/cache.vff/DLC"));
    EXPECT_EQ(gSynced.back(), Normal(flash.File("drive/cache.vff")));
    VFFinalize();
  }
  {
    Watched w;
    ASSERT_EQ(NANDCreate("save.dat", 0, 0), NAND_RESULT_OK);
    EXPECT_TRUE(w.Synced(flash.Path()));
    gSynced.clear();
    ASSERT_EQ(NANDDelete("save.dat"), NAND_RESULT_OK);
    EXPECT_TRUE(w.Synced(flash.Path()));
    EXPECT_FALSE(flash.Exists("save.dat"));
  }
  NANDSetRoot(".");
  // A content copied in under a title folder not made yet.
  TempDir dir;
  WriteCopy(dir, "download", "new");
  Watched w;
  ASSERT_TRUE(HostTreeCopy(dir.File("download"), dir.File("titles/0001/content")));
  EXPECT_EQ(CopyIn(dir, "titles/0001/content"), "new");
  for (const char* folder : {"", "titles", "titles/0001"}) EXPECT_TRUE(w.Synced(dir.File(folder))) << folder;
}
