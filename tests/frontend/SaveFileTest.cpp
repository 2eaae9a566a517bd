// The save file: its bytes with a fixed seed, what a load takes in and what it refuses, saves and
// loads on the worker thread into a flash folder with the banner beside the file, the space they
// need, and saves cut at random moments by killing the process that makes them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frontend/MemcardMgr.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "platform/Memcard.h"
#include "platform/MemcardWii.h"
#include "platform/PlatformMgr.h"
#include "platform/ThreadCall.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/nand/NAND.h"
#include "support/NoticeCatcher.h"
#include "support/TempDir.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

namespace {
class SaveFileTest : public testing::Test {
 protected:
  void SetUp() override {
    NANDSetRoot(mFlash.Path().c_str());
    mProfile.Init(0);
    TheFrontEndProfileMgr.SetFxVolume(7);
    TheMemcardMgr.SetSaveSeed(1);
  }
  void TearDown() override {
    TheMemcardMgr.SetSaveSeed(-1);
    TheFrontEndProfileMgr.SetFxVolume(11);
    NANDHostSetQuota(512ull << 20, 6143);
  }
  // Runs the worker thread's part to its end; its result.
  int Finish() {
    for (int i = 0; i < 200000 && TheMemcardMgr.IsBusy(); i++) {
      ThreadCallPoll();
      if (TheMemcardMgr.IsBusy()) usleep(100);
    }
    EXPECT_FALSE(TheMemcardMgr.IsBusy());
    return TheMemcardMgr.LastResult();
  }
  int Save(bool overwrite) {
    TheMemcardMgr.OnSaveGame(&mProfile, overwrite);
    return Finish();
  }
  int Load(FrontEndProfile& p) {
    TheMemcardMgr.OnLoadGame(&p);
    return Finish();
  }
  TempDir mFlash;
  FrontEndProfile mProfile;
};

std::string Bytes(const FrontEndProfile& p) {
  MemStream s(true);
  p.Save(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}
}  // namespace

TEST_F(SaveFileTest, TheFileIsAMegabyteOfVersionSeedScrambledRecordsAndZeros) {
  mProfile.UpdateScore(5, kScoreGuitar, 2, 1234, 4, 2, true);
  std::vector<char> file = TheMemcardMgr.SaveBytes(&mProfile, 1);
  ASSERT_EQ(file.size(), size_t(1 << 20));
  EXPECT_EQ(std::string(file.data(), 8), std::string("\x2f\0\0\0\x01\0\0\0", 8)) << "version 47 and the seed, plain";
  // The first byte after the seed is the options' version, 13, scrambled with the generator's
  // first value after seed 1 (16807).
  EXPECT_EQ(uint8_t(file[8]), uint8_t(13 ^ (16807 & 0xff)));
  BufStream s(file.data(), int(file.size()), true);
  int32_t version = 0;
  s >> version;
  s.EnableReadEncryption();
  FrontEndProfileMgr options;
  int at = s.Tell();
  options.LoadGlobalOptions(s, false);
  EXPECT_EQ(s.Tell() - at, TheFrontEndProfileMgr.GetGlobalOptionsSize());
  EXPECT_EQ(options.GetFxVolume(), 7);
  FrontEndProfile back;
  back.Init(0);
  at = s.Tell();
  ASSERT_EQ(back.Read(s, version), FixedSizeSaveable::kLoadOK);
  EXPECT_EQ(s.Tell() - at, 369596);
  EXPECT_EQ(back.GetSongHighScore(5, kScoreGuitar), 1234);
  TheMemcardMgr.LoadLastRecord(s, version);
  const int end = s.Tell();
  EXPECT_EQ(std::string(file.data() + end, file.size() - size_t(end)), std::string(file.size() - size_t(end), '\0'))
      << "the rest is zero, not scrambled";
  EXPECT_EQ(TheMemcardMgr.SaveBytes(&mProfile, 1), file) << "the same seed, the same bytes";
}

TEST_F(SaveFileTest, ALoadTakesInAWholeFileOrNothing) {
  mProfile.SetLessonComplete(Symbol("lesson_saved"));
  std::vector<char> file = TheMemcardMgr.SaveBytes(&mProfile, 99);
  FrontEndProfile p;
  p.Init(0);
  p.SetLessonComplete(Symbol("lesson_held"));
  TheFrontEndProfileMgr.SetFxVolume(3);
  auto patched = [&](int32_t version) {
    std::vector<char> f = file;
    std::memcpy(f.data(), &version, 4);
    return f;
  };
  // A profile of a hostile file: as many lessons as the count says, scrambled as a save is.
  std::string record = Bytes(mProfile);
  int32_t many = 9999;
  std::memcpy(record.data() + 4 + 5 * (4 + 22756), &many, 4);
  std::vector<char> hostile(size_t(1 << 20), 0);
  {
    BufStream s(hostile.data(), int(hostile.size()), true);
    s << int32_t(47);
    s.EnableWriteEncryption(5);
    TheFrontEndProfileMgr.SaveGlobalOptions(s);
    s.Write(record.data(), int(record.size()));
  }
  const struct {
    const char* what;
    std::vector<char> bytes;
    int result;
  } kCases[] = {
      {"version 40", patched(40), 10},
      {"version 48", patched(48), 11},
      {"a wrong length", std::vector<char>(file.begin(), file.begin() + 1000), 5},
      {"a count past its list", hostile, 5},
  };
  NoticeCatcher notices;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TheMemcardMgr.LoadBytes(&p, c.bytes.data(), int(c.bytes.size())), c.result);
    EXPECT_TRUE(p.IsLessonComplete(Symbol("lesson_held")));
    EXPECT_FALSE(p.IsLessonComplete(Symbol("lesson_saved")));
    EXPECT_EQ(TheFrontEndProfileMgr.GetFxVolume(), 3) << "the options too stay as they were";
    EXPECT_EQ(TheMemcardMgr.GetSaveVersion(), 47);
  }
  ASSERT_EQ(TheMemcardMgr.LoadBytes(&p, file.data(), int(file.size())), 0);
  EXPECT_TRUE(p.IsLessonComplete(Symbol("lesson_saved")));
  EXPECT_FALSE(p.IsLessonComplete(Symbol("lesson_held")));
  EXPECT_EQ(TheFrontEndProfileMgr.GetFxVolume(), 7);
  EXPECT_EQ(Bytes(p), Bytes(mProfile)) << "the profile as it was saved";
}

TEST_F(SaveFileTest, SavesAndLoadsRunOnTheWorkerWithTheBannerBesideTheFile) {
  ThreadCallInit();
  mProfile.UnlockSong(Symbol("song_a"));
  ASSERT_EQ(Save(false), 0);
  EXPECT_EQ(MCFileWii::ValidateFile("tqgame.dat", 1 << 20), 0);
  std::string banner = mFlash.Read("banner.bin");
  ASSERT_EQ(banner.size(), 47776u);
  EXPECT_EQ(uint8_t(banner[7]) & 1, 1) << "flag bit 0";
  EXPECT_EQ(uint16_t(uint8_t(banner[8]) << 8 | uint8_t(banner[9])), 0x03ff) << "five icons animate, the sixth ends";
  EXPECT_FALSE(ThePlatformMgr.StorageWriteInProgress());
  EXPECT_EQ(Save(false), kMCAlreadyExists) << "not over a save without overwrite";
  mProfile.UnlockSong(Symbol("song_b"));
  ASSERT_EQ(Save(true), 0);
  FrontEndProfile p;
  p.Init(0);
  ASSERT_EQ(Load(p), 0);
  EXPECT_TRUE(p.IsSongUnlocked(Symbol("song_b")));
  EXPECT_TRUE(TheMemcardMgr.SaveFileExists());
  DataArray* msgs = DataReadString("(m user_blocks_needed) (m file_exists)");
  EXPECT_EQ(TheMemcardMgr.Handle(msgs->Array(0), false).Int(), 49);
  EXPECT_EQ(TheMemcardMgr.Handle(msgs->Array(1), false).Int(), 1);
  msgs->Release();
  // A file of the wrong length is damaged: reported, and not saved over without overwrite.
  mFlash.Write("tqgame.dat", "short");
  EXPECT_EQ(Load(p), kMCCorrupt);
  EXPECT_EQ(Save(false), kMCCorrupt);
  EXPECT_EQ(mFlash.Read("tqgame.dat"), "short");
  // Space: too few blocks, then too few file entries.
  std::filesystem::remove(mFlash.Path() + "/tqgame.dat");
  std::filesystem::remove(mFlash.Path() + "/banner.bin");
  NANDHostSetQuota(20 * 16384, 6143);
  EXPECT_EQ(Save(false), kMCNotEnoughSpace);
  NANDHostSetQuota(512ull << 20, 0);
  EXPECT_EQ(Save(false), kMCNotEnoughInodes);
  EXPECT_FALSE(TheMemcardMgr.SaveFileExists());
  ThreadCallTerminate();
}

namespace {
// The child: saves two different profiles, one after the other, until it is killed; after its
// first save it tells the parent through `ready`.
[[noreturn]] void SaveForever(const std::string& flash, int ready) {
  NANDSetRoot(flash.c_str());
  FrontEndProfile p;
  p.Init(0);
  for (int i = 0;; i++) {
    p.UpdateScore(1, kScoreDrum, 0, 1000 + (i % 2), 3, 2, true);
    p.GetSongStatus()->Clear();
    p.UpdateScore(1, kScoreDrum, 0, 1000 + (i % 2), 3, 2, true);
    TheMemcardMgr.PrepareSave(&p, true);
    TheMemcardMgr.ThreadDone(TheMemcardMgr.ThreadStart());
    if (i == 0 && write(ready, "s", 1) != 1) _exit(2);
  }
}
}  // namespace

TEST_F(SaveFileTest, SavesKilledAtRandomMomentsLeaveTheOldSaveOrTheNewWhole) {
  mProfile.UpdateScore(1, kScoreDrum, 0, 999, 3, 2, true);
  TheMemcardMgr.PrepareSave(&mProfile, true);
  TheMemcardMgr.ThreadDone(TheMemcardMgr.ThreadStart());
  ASSERT_EQ(TheMemcardMgr.LastResult(), 0);
  std::mt19937 random(2024);
  int seen[3] = {};
  for (int cut = 0; cut < 100; cut++) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveForever(mFlash.Path(), ready[1]);
    // Killed at a random moment of its later saves, however slowly the machine runs the first.
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    usleep(useconds_t(random() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string bytes = mFlash.Read("tqgame.dat");
    FrontEndProfile p;
    p.Init(0);
    ASSERT_EQ(TheMemcardMgr.LoadBytes(&p, bytes.data(), int(bytes.size())), 0) << "cut " << cut;
    int score = p.GetSongHighScore(1, kScoreDrum);
    ASSERT_TRUE(score == 999 || score == 1000 || score == 1001) << "cut " << cut << ": " << score;
    seen[score - 999]++;
  }
  // Every kill comes after a save of the child's: the file changed under them.
  EXPECT_EQ(seen[0], 0);
}
