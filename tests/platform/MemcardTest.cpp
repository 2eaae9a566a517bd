// The save device: containers and save files on a flash folder with a quota, their result
// codes, damaged save files, a save killed at every step, and a power request during a save.
#include "platform/MemcardWii.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/ConsoleTestUtil.h"
#include "platform/PlatformMgr.h"
#include "sdk/nand/NAND.h"
#include "sdk/os/OSPower.h"
#include "support/Messages.h"
#include "support/TempDir.h"

namespace {
class MemcardTest : public testing::Test {
 protected:
  void SetUp() override {
    NANDSetRoot(mDir.Path().c_str());
    mContainer = TheMC.CreateContainer(ContainerId());
    mFile = mContainer->CreateMCFile();
  }
  void TearDown() override {
    mContainer->DestroyMCFile(mFile);
    TheMC.DestroyContainer(mContainer);
    NANDClearFaults();
    NANDHostSetQuota(512ull << 20, 6143);
    NANDHostSetStepHook(nullptr);
  }
  // Writes the whole save through a save file: open (created when asked), write in parts, close.
  int Save(const std::string& bytes, CreateType create, int parts = 4) {
    int r = mFile->Open("save.dat", kAccessWrite, create);
    if (r) return r;
    size_t part = (bytes.size() + size_t(parts) - 1) / size_t(parts);
    for (size_t at = 0; at < bytes.size(); at += part) {
      if ((r = mFile->Write(bytes.data() + at, int(std::min(part, bytes.size() - at))))) {
        mFile->Close();
        return r;
      }
    }
    return mFile->Close();
  }
  TempDir mDir;
  MCContainer* mContainer = nullptr;
  MCFile* mFile = nullptr;
};

std::string Bytes(size_t n, char seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = char(seed + i * 31 + i / 977);
  return s;
}
}  // namespace

TEST_F(MemcardTest, TheDeviceHasNothingToChooseAndItsContainersOnlyMount) {
  MessageSink target;
  TheMC.ShowDeviceSelector(ContainerId(), false, &target, 0);
  EXPECT_EQ(target.mMessages, std::vector<std::string>{"(device_chosen -1)"});
  TheMC.ShowDeviceSelector(ContainerId(), false, nullptr, 0);  // nobody to tell
  EXPECT_TRUE(TheMC.IsDeviceValid(ContainerId()));
  EXPECT_EQ(TheMC.DeleteContainer(ContainerId()), kMCNotSupported);
  EXPECT_STREQ(TheMC.GetContainerName(), "");
  EXPECT_FALSE(mContainer->IsMounted());
  EXPECT_EQ(mContainer->Mount(kCreateFile), kMCNoError);
  EXPECT_TRUE(mContainer->IsMounted());
  int n = 0;
  for (int r : {mContainer->GetFreeSpace(&n), mContainer->Delete("x"), mContainer->RemoveDir("d"),
                mContainer->MakeDir("d"), mContainer->GetSize("x", &n), mContainer->Format(), mContainer->Unformat(),
                mContainer->PrintDir("/", true)}) {
    EXPECT_EQ(r, kMCNotSupported);
  }
  EXPECT_STREQ(mContainer->BuildPath("save.dat").c_str(), "save.dat");
  EXPECT_EQ(mContainer->Unmount(), kMCNoError);
  EXPECT_FALSE(mContainer->IsMounted());
}

TEST_F(MemcardTest, ASaveFileIsCreatedWrittenReadAndDeletedWithItsResultCodes) {
  std::string save = Bytes(50000, 1);
  EXPECT_EQ(Save(save, kCreateFile), kMCNoError);
  EXPECT_TRUE(mDir.Read("save.dat") == save);
  EXPECT_EQ(Save(save, kCreateFile), kMCAlreadyExists);  // creating needs a new file
  EXPECT_EQ(MCFileWii::ValidateFile("save.dat", 50000), kMCNoError);
  ASSERT_EQ(mFile->Open("save.dat", kAccessRead, kOpenExisting), kMCNoError);
  EXPECT_EQ(mFile->Open("save.dat", kAccessRead, kOpenExisting), kMCGeneralError);  // already open
  std::string back(save.size(), 0);
  EXPECT_EQ(mFile->Seek(100, kMCSeekBegin), kMCNoError);
  EXPECT_EQ(mFile->Read(back.data(), 1000), kMCNoError);
  EXPECT_EQ(back.substr(0, 1000), save.substr(100, 1000));
  EXPECT_EQ(mFile->Close(), kMCNoError);
  for (int r : {mFile->Read(back.data(), 1), mFile->Write("x", 1), mFile->Seek(0, kMCSeekBegin), mFile->Close()}) {
    EXPECT_EQ(r, kMCGeneralError);  // not open
  }
  EXPECT_EQ(MCFileWii::DeleteFile("save.dat"), kMCNoError);
  EXPECT_EQ(MCFileWii::DeleteFile("save.dat"), kMCFileNotFound);
  EXPECT_EQ(mFile->Open("save.dat", kAccessRead, kOpenExisting), kMCFileNotFound);
}

TEST_F(MemcardTest, DamagedOrMissingSaveFilesAreReportedWithTheirCodes) {
  mDir.Write("save.dat", Bytes(600, 2));
  char buf[1000];
  struct Case {
    const char* what;
    std::function<int()> run;
    int code;
  } cases[] = {
      {"a file shorter than its reader expects",
       [&] {
         mFile->Open("save.dat", kAccessRead, kOpenExisting);
         return mFile->Read(buf, 1000);
       },
       kMCCorrupt},
      {"an uncorrectable data error",
       [&] {
         mFile->Open("save.dat", kAccessRead, kOpenExisting);
         NANDInjectReadFault(10, NAND_RESULT_ECC_CRIT);
         return mFile->Read(buf, 100);
       },
       kMCCorrupt},
      {"a failed authentication",
       [&] {
         mFile->Open("save.dat", kAccessRead, kOpenExisting);
         NANDInjectReadFault(0, NAND_RESULT_AUTHENTICATION);
         return mFile->Read(buf, 100);
       },
       kMCCorrupt},
      {"corrupt storage",
       [&] {
         mFile->Open("save.dat", kAccessRead, kOpenExisting);
         NANDInjectReadFault(0, NAND_RESULT_CORRUPT);
         return mFile->Read(buf, 100);
       },
       kMCStorageCorrupt},
      {"a wrong length", [] { return MCFileWii::ValidateFile("save.dat", 601); }, kMCCorrupt},
      {"a missing file", [] { return MCFileWii::ValidateFile("other.dat", 600); }, kMCFileNotFound},
      {"busy storage",
       [] {
         NANDInjectOpenFault(NAND_RESULT_BUSY);
         return MCFileWii::ValidateFile("save.dat", 600);
       },
       kMCBusy},
      {"storage that refuses",
       [] {
         NANDInjectOpenFault(NAND_RESULT_ACCESS);
         return MCFileWii::ValidateFile("save.dat", 600);
       },
       kMCGeneralError},
      {"a negative length", [&] {
         mFile->Open("save.dat", kAccessRead, kOpenExisting);
         return mFile->Read(buf, -1);
       },
       kMCInvalidArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.code) << c.what;
    if (mFile->IsOpen()) mFile->Close();
    NANDClearFaults();
  }
  EXPECT_EQ(MCFileWii::ValidateFile("save.dat", 600), kMCNoError);
}

TEST_F(MemcardTest, ValidatingAMegabyteSave) {
  mDir.Write("big.dat", std::string(1048576, 'x'));
  EXPECT_EQ(MCFileWii::ValidateFile("big.dat", 1048576), kMCNoError);
  EXPECT_EQ(MCFileWii::ValidateFile("big.dat", 1048577), kMCCorrupt);
}

TEST_F(MemcardTest, FreeSpaceAndFileEntriesComeFromTheQuota) {
  // 163,839 bytes hold only 9 whole blocks.
  NANDHostSetQuota(163839, 5);
  EXPECT_EQ(MCFileWii::CheckTotalSpace(10, 2), kMCNotEnoughSpace);
  EXPECT_EQ(MCFileWii::CheckTotalSpace(9, 5), kMCNoError);
  EXPECT_EQ(MCFileWii::CheckTotalSpace(9, 6), kMCNotEnoughInodes);
  EXPECT_EQ(MCFileWii::GetFreeUserBlocks(), 9);
  EXPECT_EQ(MCFileWii::GetFreeInodes(), 5);
  struct Case {
    int blocks, inodes, code;
  } open[] = {{9, 5, kMCNoError}, {10, 1, kMCNotEnoughSpace}, {1, 6, kMCNotEnoughInodes}, {10, 6, kMCNotEnoughSpace}};
  for (const Case& c : open) EXPECT_EQ(MCFileWii::CheckOpenSpace(c.blocks, c.inodes), c.code) << c.blocks << " " << c.inodes;
  // A save that does not fit fails and leaves nothing of itself.
  EXPECT_EQ(Save(std::string(10 * kNANDBlockSize, 's'), kCreateFile), kMCMaxBlocks);
  EXPECT_EQ(mDir.Read("save.dat"), "");
  EXPECT_EQ(MCFileWii::GetFreeInodes(), 4);  // the file made empty stays
  NANDHostSetQuota(163839, 1);
  EXPECT_EQ(mFile->Open("more.dat", kAccessWrite, kCreateFile), kMCMaxFiles);
}

namespace {
int gKillAt = 0;
void KillAtStep(int step) {
  if (step == gKillAt) raise(SIGKILL);
}
}  // namespace

// The steps of storing a save: the copy made, four writes, the copy closed, the copy in place.
// Killed at any of them, the save left is the old one whole, or the new one whole.
TEST_F(MemcardTest, ASaveKilledAtEveryStepLeavesAWholeSave) {
  // The child is a fork of this process, so that it saves into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string old = Bytes(40000, 3), now = Bytes(40000, 4);
  ASSERT_EQ(Save(old, kCreateFile), kMCNoError);
  const int kSteps = 7;
  for (gKillAt = 1; gKillAt <= kSteps; gKillAt++) {
    EXPECT_EXIT(
        {
          NANDHostSetStepHook(KillAtStep);
          Save(now, kOpenExisting);
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "")
        << "step " << gKillAt;
    EXPECT_EQ(MCFileWii::ValidateFile("save.dat", 40000), kMCNoError) << "step " << gKillAt;
    EXPECT_TRUE(mDir.Read("save.dat") == (gKillAt < kSteps ? old : now)) << "step " << gKillAt;
  }
  // What a killed save left behind does not stand in the way of the next one.
  ASSERT_EQ(Save(old, kOpenExisting), kMCNoError);
  EXPECT_TRUE(mDir.Read("save.dat") == old);
}

// A power request while a save writes waits, with the screen black, for the save to finish;
// then the program powers off, and the save is there whole.
TEST_F(MemcardTest, PowerDuringASaveWaitsForItThenTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string old = Bytes(60000, 5), now = Bytes(60000, 6);
  ASSERT_EQ(Save(old, kCreateFile), kMCNoError);
  EXPECT_EXIT(
      {
        ThePlatformMgr.SystemInitPowerCallbacks();
        std::atomic<int> stage{0};  // 1 the save has begun, 2 power has been pressed
        ThePlatformMgr.SetStorageWriteInProgress(true);
        std::thread saver([&] {
          MCFile* f = mContainer->CreateMCFile();
          f->Open("save.dat", kAccessWrite, kOpenExisting);
          f->Write(now.data(), 30000);
          stage = 1;
          while (stage != 2) std::this_thread::yield();
          f->Write(now.data() + 30000, 30000);
          f->Close();
          mContainer->DestroyMCFile(f);
          ThePlatformMgr.SetStorageWriteInProgress(false);
        });
        while (stage != 1) std::this_thread::yield();
        OSHostPressPower();
        VISetBlack(false);
        ThePlatformMgr.WiiPoll();
        if (!VIHostBlack()) std::_Exit(7);  // it should only have blacked the screen
        stage = 2;
        for (;;) ThePlatformMgr.WiiPoll();
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(MCFileWii::ValidateFile("save.dat", 60000), kMCNoError);
  EXPECT_TRUE(mDir.Read("save.dat") == now);
}

TEST_F(MemcardTest, PowerPressedTwiceEndsTheProgramAtOnceAndTheOldSaveStays) {
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string old = Bytes(20000, 7);
  ASSERT_EQ(Save(old, kCreateFile), kMCNoError);
  EXPECT_EXIT(
      {
        ThePlatformMgr.SystemInitPowerCallbacks();
        ThePlatformMgr.SetStorageWriteInProgress(true);
        mFile->Open("save.dat", kAccessWrite, kOpenExisting);
        mFile->Write("cut short", 9);
        OSHostPressPower();
        ThePlatformMgr.WiiPoll();  // waits for the write
        OSHostPressPower();
        std::_Exit(9);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(mDir.Read("save.dat") == old);
}
