// The content manager's SD mode over a host folder standing for the card: discovery of the
// card's backups, restores before a mount, backups that move pairs off the flash, and the checks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ContentTestUtil.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/PlatformMgr.h"
#include "sdk/os/OS.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ReadAll.h"

namespace {
// Drives the content manager in SD mode, with a temporary folder acting as the card. A test puts
// the card in and writes its backups first, then switches the mode, since the switch starts the
// refresh that lists them. Copies between card and flash run on a thread of their own, so the
// helpers poll and yield until a refresh, mount or backup has ended. Script messages return the
// outcome of the checks as numbers.
class WiiContentSDTest : public ContentTest {
 protected:
  // The manager outlives each test, so it goes back to flash mode and finishes that refresh before
  // the base class clears up. The transfer callback is dropped because it points at mTransfers,
  // which dies with the fixture, and the capacity is reset because a test may have shrunk it.
  void TearDown() override {
    TheWiiContentMgr.SetMode(WiiContentMgr::kFlashMode);
    Frames([] { return TheContentMgr->RefreshDone(); });
    Send(&TheWiiContentMgr, {S("clear_transfer_callback")});
    CNTSDHostSetCardCapacity(131072);
    ContentTest::TearDown();
  }
  // The transfer thread runs beside the polls.
  void Frame() override {
    ContentTest::Frame();
    OSYieldThread();
  }
  void InsertCard() { CNTSDHostSetCard(mCard.Path().c_str()); }
  // Content 1 lands in backup/HOST/001/content/songs/, 30 characters and a terminator. Any int
  // fits the 40 bytes: the longest takes 11 characters and makes 39 in all.
  void Backup(int n, const std::string& songs) {
    char dir[40];
    std::snprintf(dir, sizeof(dir), "backup/HOST/%03d/content/songs/", n);
    mCard.Write(std::string(dir) + "songs.dta", songs);
  }
  bool ToSDMode() {
    TheWiiContentMgr.SetMode(WiiContentMgr::kSDMode);
    return FramesWhileCopying([] { return TheContentMgr->RefreshDone(); });
  }
  bool BackupsDone() {
    return FramesWhileCopying([] { return Send(&TheWiiContentMgr, {S("backup_is_finished")}).LiteralInt() == 1; });
  }
  TempDir mCard;
  MessageRecorder mTransfers;
};
}  // namespace

TEST_F(WiiContentSDTest, WithNoCardNothingIsDiscovered) {
  Pair(1, "(song_a)");
  ASSERT_TRUE(ToSDMode());
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("get_mode")}).LiteralInt(), 0);
  // In SD mode with no card even the pair on the flash is left out of the list, though its files
  // stay.
  EXPECT_TRUE(ContentNames().empty());
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 2);
  EXPECT_TRUE(mFlash.Exists("title/HOST/001"));
}

TEST_F(WiiContentSDTest, TheCardsPairsAreFoundAndRestoredToBeMounted) {
  InsertCard();
  Backup(1, "(card_song)");
  Backup(2, "");
  Backup(7, "(lone)");
  NoticeCatcher notices;
  ASSERT_TRUE(ToSDMode());
  EXPECT_EQ(ContentNames(), (std::vector<std::string>{"HOST/001", "HOST/001_song"}));
  EXPECT_EQ(Find("HOST/001")->Location(), kContentLocSDCard);
  EXPECT_TRUE(notices.Saw("HOST/007 has no partner"));
  EXPECT_FALSE(mCard.Exists("backup/HOST/007"));
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 10);
  EXPECT_TRUE(TheWiiContentMgr.ContentExists(1));
  EXPECT_FALSE(TheWiiContentMgr.ContentExists(3));

  Send(&TheWiiContentMgr, {S("set_transfer_callback"), DataNode(&mTransfers)});
  // The content lies on the card, so it is first copied to the flash and then mounted from there.
  // One transfer message arrives, because the _song half is not copied along.
  EXPECT_FALSE(TheContentMgr->MountContent("HOST/001"));
  ASSERT_TRUE(FramesWhileCopying([] { return TheContentMgr->IsMounted("HOST/001"); }));
  EXPECT_EQ(mTransfers.mMessages, std::vector<std::string>{"transfer_complete 0"});
  EXPECT_FALSE(ThePlatformMgr.StorageWriteInProgress());
  File* f = NewFile("dlc/content/songs/songs.dta", kFileRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "(card_song)");
  delete f;
  // Unmounted, the restored copy leaves the flash.
  TheContentMgr->MountContent(Symbol());
  Frames([] { return TheContentMgr->RefreshDone(); });
  EXPECT_FALSE(mFlash.Exists("title/HOST/001"));
}

TEST_F(WiiContentSDTest, ARefreshThatReadsTheCardsListsLeavesTheSongDataOnTheCard) {
  InsertCard();
  Backup(1, "(card_song)");
  Backup(2, "");
  mRecorder.mKnown = false;
  ASSERT_TRUE(ToSDMode());
  EXPECT_EQ(mRecorder.Only("loaded"), std::vector<std::string>{"loaded HOST/001 card_song"});
  EXPECT_TRUE(mRecorder.Only("failed").empty());
  EXPECT_NE(Find("HOST/001_song"), nullptr);
  // The song list is in the first half, so the refresh needs to restore only 001 and leaves 002 on
  // the card.
  EXPECT_FALSE(mFlash.Exists("title/HOST/002"));
}

TEST_F(WiiContentSDTest, ABackupMovesTheFlashPairsToTheCard) {
  InsertCard();
  mFlash.Write("title/HOST/000/content/base", "the title's own");
  Pair(3, "(song_b)");
  ASSERT_TRUE(ToSDMode());
  ASSERT_EQ(ContentNames(), (std::vector<std::string>{"HOST/003", "HOST/003_song"}));
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 9);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("backup_check")}).LiteralInt(), 0);
  Send(&TheWiiContentMgr, {S("set_transfer_callback"), DataNode(&mTransfers)});
  Send(&TheWiiContentMgr, {S("start_backup")});
  ASSERT_TRUE(BackupsDone());
  EXPECT_EQ(mTransfers.mMessages, (std::vector<std::string>{"transfer_complete 0", "transfer_complete 0",
                                                            "transfer_complete 0"}));
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("backup_percent")}).LiteralInt(), 100);
  EXPECT_EQ(mCard.Read("backup/HOST/003/content/songs/songs.dta"), "(song_b)");
  EXPECT_TRUE(mCard.Exists("backup/HOST/004/content/songs/data.bin"));
  EXPECT_TRUE(mCard.Exists("backup/HOST/000/content/base"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/003"));
  EXPECT_FALSE(mFlash.Exists("title/HOST/004"));
  // 000 is copied but not moved: it stays on the flash and does not count as left to back up.
  EXPECT_TRUE(mFlash.Exists("title/HOST/000"));
  EXPECT_EQ(Find("HOST/003")->Location(), kContentLocSDCard);
  EXPECT_EQ(TheWiiContentMgr.BackupCount(), 0);
}

TEST_F(WiiContentSDTest, ABackupTheCardCannotHoldFailsAndLeavesTheFlashAlone) {
  InsertCard();
  mFlash.Write("title/HOST/000/content/base", "the title's own");
  Pair(3, "(song_b)");
  ASSERT_TRUE(ToSDMode());
  CNTSDHostSetCardCapacity(16);  // two store blocks
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("backup_check")}).LiteralInt(), 11);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("get_last_result_value")}).LiteralInt(), 3);
  CNTSDHostSetCardCapacity(0);
  Send(&TheWiiContentMgr, {S("set_transfer_callback"), DataNode(&mTransfers)});
  Send(&TheWiiContentMgr, {S("start_backup")});
  ASSERT_TRUE(BackupsDone());
  // With no room at all, the copies of 000, 003 and 004 each fail, and one failure does not stop
  // the next. A flash folder is removed only after its copy has succeeded, so the pair is still
  // there.
  EXPECT_EQ(mTransfers.mMessages, (std::vector<std::string>{"transfer_complete 11", "transfer_complete 11",
                                                            "transfer_complete 11"}));
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("get_last_result")}).LiteralInt(), 11);
  EXPECT_TRUE(mFlash.Exists("title/HOST/003"));
  EXPECT_TRUE(mFlash.Exists("title/HOST/004"));
}

TEST_F(WiiContentSDTest, TheModeChecksAnswerWhatStandsInTheWay) {
  InsertCard();
  ASSERT_TRUE(ToSDMode());
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 0);
  CNTSDHostInjectResult("list", CNTSD_RESULT_CARD_UNUSABLE);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 3);
  Backup(1, "(a)");
  CNTSDHostInjectResult("restore", CNTSD_RESULT_DAMAGED);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 8);
  uint32_t used, inodes;
  CNTFlashUsage(used, inodes);
  // Two above what is in use is too little room on the flash for restoring the backup, so the
  // check answers 4.
  CNTSetFlashCapacity(used + 2, 6000);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("sd_mode_check")}).LiteralInt(), 4);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("get_needed_blocks")}).LiteralInt(), 1);
  CNTSetFlashCapacity(32768, 6000);
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("is_sdcard_inserted")}).LiteralInt(), 1);
  // The whole card has 131072 / 8 = 16384 blocks; with the one backup on it, 16383 are free.
  EXPECT_EQ(Send(&TheWiiContentMgr, {S("get_sd_free_blocks")}).LiteralInt(), 131072 / 8 - 1);
}

// A way out of the program unmounts every content first and takes the card's restored copies off
// the flash.
TEST_F(WiiContentSDTest, LeavingTheProgramUnmountsTheContentsAndClearsTheRestoredCopies) {
  // In this style the child process starts the test program afresh and runs this test from its
  // beginning. A plain fork would copy only the calling thread and not the transfer thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InsertCard();
  Backup(1, "(card_song)");
  Backup(2, "");
  ASSERT_TRUE(ToSDMode());
  EXPECT_FALSE(TheContentMgr->MountContent("HOST/001"));
  ASSERT_TRUE(FramesWhileCopying([] { return TheContentMgr->IsMounted("HOST/001"); }));
  ASSERT_TRUE(mFlash.Exists("title/HOST/001"));
  // The exit callback captures nothing, so it reaches the fixture's flash folder through a static.
  static TempDir* sFlash;
  sFlash = &mFlash;
  EXPECT_EXIT(
      {
        TheDebug.AddExitCallback([] {
          // This runs in the child during the shutdown, so an exit code of 5 proves that
          // unmounting and clearing came before this exit callback.
          bool gone = !TheContentMgr->IsMounted("HOST/001") && !sFlash->Exists("title/HOST/001") &&
                      !CNTSDCacheInUseRSO();
          std::_Exit(gone ? 5 : 6);
        });
        ThePlatformMgr.WiiShutdown(kQuitMenu);
      },
      testing::ExitedWithCode(5), "");
}
