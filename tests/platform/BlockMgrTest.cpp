/*
 * Checks how the block manager turns file reads into block reads of an ark, caches the blocks and
 * recovers from disc trouble. A file's ReadAsync is served from a cached block or queues a request
 * by block number, and polling, through ReadDone or Poll, moves the requests on. Holding the disc
 * freezes that path so the queue can be inspected, and injected faults stand for disc errors.
 * TheBlockMgr and the disc layer are global, so their state is shared by the tests.
 */
#include "platform/BlockMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformMgr.h"
#include "sdk/os/OS.h"
#include "support/ArkDisc.h"
#include "support/DiscErrorLog.h"
#include "support/NoticeCatcher.h"

namespace {
// One block further on, i * 13 is unchanged modulo 256 but i / 509 has grown by 128 or 129, so
// neighbouring blocks never compare equal. The seed tells the two files apart.
std::string BlockMgrPattern(int n, int seed) {
  std::string s(size_t(n), 0);
  for (int i = 0; i < n; i++) s[size_t(i)] = char(i * 13 + i / 509 + seed);
  return s;
}

// One ark: "a.bin" fills blocks 0-15, "b.bin" blocks 16-19.
class BlockMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    mA = BlockMgrPattern(16 * kArkBlockSize, 1);
    mB = BlockMgrPattern(4 * kArkBlockSize, 2);
    mDisc.Pack({{"a.bin", mA}, {"b.bin", mB}});
  }
  // With the disc held, a read of a.bin in flight and one of b.bin queued behind it.
  void HoldTwoReads() {
    mReading = NewFile("a.bin", kFileRead);
    mWaiting = NewFile("b.bin", kFileRead);
    DVDHoldReads(true);
    // The buffers are members because the data arrives after this helper has returned. The caller
    // has to release the disc and delete both files.
    ASSERT_TRUE(mReading->ReadAsync(mBuf.data(), 100));
    ASSERT_TRUE(mWaiting->ReadAsync(mOther.data(), 100));
  }
  // Waits for the read, polling the block manager.
  static int Finish(File* f) {
    int got = 0;
    while (!f->ReadDone(got)) {}
    return got;
  }
  std::string mA, mB;
  ArkDisc mDisc;
  File* mReading = nullptr;
  File* mWaiting = nullptr;
  std::string mBuf = std::string(100, 0), mOther = std::string(100, 0);
};
}  // namespace

TEST_F(BlockMgrTest, CachedBlocksAreServedWithoutTheDisc) {
  File* f = NewFile("a.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  std::string buf(1000, 0);
  EXPECT_EQ(f->Read(buf.data(), 1000), 1000);
  EXPECT_EQ(buf, mA.substr(0, 1000));
  // With the disc held, a read inside the cached block completes inside ReadAsync.
  DVDHoldReads(true);
  // Bytes 5000 to 5999 lie in block 0, which the first read brought in. A null CurrentBlock
  // afterwards shows that no disc read was started.
  f->Seek(5000, 0);
  ASSERT_TRUE(f->ReadAsync(buf.data(), 1000));
  int got = 0;
  EXPECT_TRUE(f->ReadDone(got));
  EXPECT_EQ(got, 1000);
  EXPECT_EQ(buf, mA.substr(5000, 1000));
  EXPECT_EQ(TheBlockMgr.CurrentBlock(), nullptr);
  delete f;
}

TEST_F(BlockMgrTest, TheLowestPendingBlockIsReadFirstAndSharedBlocksAreReadOnce) {
  File* first = NewFile("a.bin", kFileRead);
  File* late = NewFile("a.bin", kFileRead);
  File* early = NewFile("a.bin", kFileRead);
  File* again = NewFile("a.bin", kFileRead);
  std::string b1(100, 0), b12(100, 0), b9(100, 0), b9again(100, 0);
  DVDHoldReads(true);
  first->Seek(1 * kArkBlockSize, 0);
  ASSERT_TRUE(first->ReadAsync(b1.data(), 100));  // in flight, held
  // late asks before early but for a higher block, so serving in order of arrival would give 12
  // before 9. again wants the same block as early and joins its request, which is why four reads
  // make three requests.
  late->Seek(12 * kArkBlockSize, 0);
  ASSERT_TRUE(late->ReadAsync(b12.data(), 100));
  early->Seek(9 * kArkBlockSize + 50, 0);
  ASSERT_TRUE(early->ReadAsync(b9.data(), 100));
  again->Seek(9 * kArkBlockSize + 10, 0);
  ASSERT_TRUE(again->ReadAsync(b9again.data(), 100));
  ASSERT_EQ(TheBlockMgr.Requests().size(), 3u);
  auto it = TheBlockMgr.Requests().begin();
  EXPECT_EQ(it->mBlockNum, 1);
  EXPECT_EQ((++it)->mBlockNum, 9);
  EXPECT_EQ(it->mTasks.size(), 2u);  // one disc read serves both files, in arrival order
  EXPECT_EQ(it->mTasks.front().mFile, early);
  EXPECT_EQ((++it)->mBlockNum, 12);
  DVDHoldReads(false);
  // Block 9 arrives before block 12.
  bool earlyDone = false;
  for (int got = 0;;) {
    // late is asked first in each round, so earlyDone still holds the previous round's answer. If
    // block 12 came first, late would be done while earlyDone was false.
    if (late->ReadDone(got)) {
      EXPECT_TRUE(earlyDone);
      break;
    }
    earlyDone = early->ReadDone(got);
  }
  int got = 0;
  EXPECT_TRUE(again->ReadDone(got));
  EXPECT_EQ(Finish(first), 100);
  EXPECT_EQ(b1, mA.substr(size_t(kArkBlockSize), 100));
  EXPECT_EQ(b9, mA.substr(size_t(9 * kArkBlockSize + 50), 100));
  EXPECT_EQ(b9again, mA.substr(size_t(9 * kArkBlockSize + 10), 100));
  EXPECT_EQ(b12, mA.substr(size_t(12 * kArkBlockSize), 100));
  for (File* f : {first, late, early, again}) delete f;
}

TEST_F(BlockMgrTest, DeletingAFileWithdrawsItsPiecesButNotTheReadInFlight) {
  HoldTwoReads();
  EXPECT_EQ(TheBlockMgr.Requests().size(), 2u);
  delete mReading;  // its block is being read: the request stays, with no pieces
  // This request had not reached the disc, so it disappears together with its only piece.
  delete mWaiting;
  ASSERT_EQ(TheBlockMgr.Requests().size(), 1u);
  EXPECT_TRUE(TheBlockMgr.Requests().front().mTasks.empty());
  DVDHoldReads(false);
  while (TheBlockMgr.CurrentBlock()) TheBlockMgr.Poll();
  EXPECT_TRUE(TheBlockMgr.Requests().empty());
  EXPECT_NE(TheBlockMgr.FindBlock(0, 0), nullptr);  // the block arrived normally
}

TEST_F(BlockMgrTest, AFailedReadIsNeverServedAndIsReadAgain) {
  File* f = NewFile("b.bin", kFileRead);
  std::string buf(100, 0);
  // Both failures are retried inside the polling loop: the error shows as 1 meanwhile and returns
  // to 0, and the file itself never counts as failed.
  DVDInjectReadErrors(2);
  ASSERT_TRUE(f->ReadAsync(buf.data(), 100));
  int got = 0;
  bool sawError = false;
  while (!f->ReadDone(got)) sawError |= ThePlatformMgr.GetDiskError() == 1;
  EXPECT_TRUE(sawError);
  EXPECT_EQ(ThePlatformMgr.GetDiskError(), 0);
  EXPECT_EQ(buf, mB.substr(0, 100));
  EXPECT_FALSE(f->Fail());
  delete f;
}

TEST_F(BlockMgrTest, DiscErrorsWaitForTheDiscAndRecover) {
  DiscErrorLog errors;
  File* f = NewFile("b.bin", kFileRead);
  std::string buf(3000, 0);
  DVDInjectReadState(DVD_STATE_NO_DISK, 3);
  EXPECT_EQ(f->Read(buf.data(), 3000), 3000);
  EXPECT_EQ(buf, mB.substr(0, 3000));
  // No disc (2) while it is out, none once it is back.
  EXPECT_EQ(errors.Take(), (std::vector<std::string>{"2", "0"}));
  // Each part moves on to a block not read before, since a cached one would be served without
  // meeting the injected state.
  f->Seek(kArkBlockSize, 0);
  DVDInjectReadState(DVD_STATE_RETRY, 25);  // past the retry counter: the retry error screen
  EXPECT_EQ(f->Read(buf.data(), 3000), 3000);
  EXPECT_EQ(buf, mB.substr(size_t(kArkBlockSize), 3000));
  EXPECT_EQ(errors.Take(), (std::vector<std::string>{"1", "0"}));
  // A few retries within the counter show nothing.
  f->Seek(2 * kArkBlockSize, 0);
  DVDInjectReadState(DVD_STATE_RETRY, 5);
  EXPECT_EQ(f->Read(buf.data(), 3000), 3000);
  EXPECT_EQ(buf, mB.substr(size_t(2 * kArkBlockSize), 3000));
  EXPECT_TRUE(errors.Take().empty());
  delete f;
}

TEST_F(BlockMgrTest, AnArkThatCannotBeOpenedFailsTheReadInsteadOfWaiting) {
  // The index is already loaded, so NewFile still succeeds. The missing ark is noticed only when
  // the first block is wanted.
  std::filesystem::remove(mDisc.Dir().File("gen/main_wii_0.ark"));
  NoticeCatcher notices;
  File* f = NewFile("a.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  char c;
  EXPECT_EQ(f->Read(&c, 1), 0);
  EXPECT_TRUE(f->Fail());
  EXPECT_NE(notices.Last().find("COULDN'T OPEN gen/main_wii_0.ark"), std::string::npos);
  EXPECT_EQ(TheBlockMgr.FindBlock(0, 0), nullptr);  // the chosen block holds nothing
  EXPECT_TRUE(TheBlockMgr.Requests().empty());
  delete f;
}

TEST_F(BlockMgrTest, ItsEndFailsThePiecesStillWaitingAndLaterReadsFailAtOnce) {
  HoldTwoReads();
  int got = -1;
  EXPECT_FALSE(mWaiting->ReadDone(got));
  // Terminate waits for the read in flight, so the disc must be released before it is called.
  DVDHoldReads(false);
  // The read in flight is let finish; nobody is left waiting for a block.
  TheBlockMgr.Terminate();
  EXPECT_TRUE(TheBlockMgr.Requests().empty());
  for (File* f : {mReading, mWaiting}) {
    // Both files report done with 0 bytes and a failure, so a caller polling ReadDone gets out of
    // its loop.
    EXPECT_TRUE(f->ReadDone(got));
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(f->Fail());
  }
  File* late = NewFile("b.bin", kFileRead);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->Read(mOther.data(), 100), 0);
  EXPECT_TRUE(late->Fail());
  for (File* f : {mReading, mWaiting, late}) delete f;
  // The manager is global, so it is started again for the tests that follow.
  TheBlockMgr.Init();
}

TEST_F(BlockMgrTest, ReadAheadFetchesTheNextBlocksWithinTheArk) {
  // The bits from 19 up carry the number of blocks to read ahead, here 2. After block 16 that
  // means 17 and 18, while 19 stays unread although the ark has it.
  File* f = NewFile("b.bin", kFileRead | (2 << 19));
  char c;
  ASSERT_EQ(f->Read(&c, 1), 1);  // block 16, asking for 17 and 18
  while (TheBlockMgr.CurrentBlock() || !TheBlockMgr.ReadAheadRequests().empty()) TheBlockMgr.Poll();
  EXPECT_NE(TheBlockMgr.FindBlock(0, 17), nullptr);
  EXPECT_NE(TheBlockMgr.FindBlock(0, 18), nullptr);
  EXPECT_EQ(TheBlockMgr.FindBlock(0, 19), nullptr);
  // Past the ark's end nothing is read ahead.
  TheBlockMgr.ReadAheadBlocks(0, 20, 3);
  EXPECT_TRUE(TheBlockMgr.ReadAheadRequests().empty());
  delete f;
}

TEST_F(BlockMgrTest, TheLeastRecentlyUsedBlockIsReused) {
  File* f = NewFile("a.bin", kFileRead);
  char c;
  // One byte from each block is enough to fill the whole cache. Block 10, read further down, must
  // not be among these, or nothing would be replaced.
  for (int b = 0; b < BlockMgr::kNumBlocks; b++) {
    f->Seek(b * kArkBlockSize, 0);
    ASSERT_EQ(f->Read(&c, 1), 1);
  }
  f->Seek(0, 0);
  ASSERT_EQ(f->Read(&c, 1), 1);  // block 0 touched again: block 1 is now the oldest
  EXPECT_EQ(TheBlockMgr.FindLRUBlock(), TheBlockMgr.FindBlock(0, 1));
  f->Seek(10 * kArkBlockSize, 0);
  ASSERT_EQ(f->Read(&c, 1), 1);
  EXPECT_EQ(TheBlockMgr.FindBlock(0, 1), nullptr);
  EXPECT_NE(TheBlockMgr.FindBlock(0, 0), nullptr);
  delete f;
}

TEST_F(BlockMgrTest, SpunDownAfterTwoMinutesWithoutADiscRead) {
  OSSetManualClock(true);
  TheBlockMgr.MarkDiscRead();
  // 119 seconds are still within the limit, and 2 more make 121, just past it. The read of b.bin
  // then goes to the disc and starts the count anew.
  OSAdvanceClock(OSMillisecondsToTicks(119000));
  EXPECT_FALSE(FileDiscSpunDown());
  OSAdvanceClock(OSMillisecondsToTicks(2000));
  EXPECT_TRUE(FileDiscSpunDown());
  File* f = NewFile("b.bin", kFileRead);
  char c;
  ASSERT_EQ(f->Read(&c, 1), 1);
  EXPECT_FALSE(FileDiscSpunDown());
  delete f;
  OSSetManualClock(false);
}

TEST(BlockMgr, AssociatedBlocks) {
  // The count runs from the block of the first byte to that of the last: 100 + 3 * 65536 ends at
  // byte 196707 in block 3, which makes four. Zero bytes still give one block. The last row's
  // offset does not fit in 32 bits and gives block 327680.
  struct { uint64_t offset; int bytes; int first, count; } cases[] = {
      {0, 0, 0, 1},          {0, 65536, 0, 1},       {0, 65537, 0, 2},
      {65535, 2, 0, 2},      {65536, 1, 1, 1},       {100, 3 * 65536, 0, 4},
      {uint64_t(5) << 32, 10, int((uint64_t(5) << 32) / 65536), 1},
  };
  for (auto& c : cases) {
    int first = -1, count = -1, size = 0;
    TheBlockMgr.GetAssociatedBlocks(c.offset, c.bytes, first, count, size);
    EXPECT_EQ(size, 65536);
    EXPECT_EQ(first, c.first) << c.offset << "+" << c.bytes;
    EXPECT_EQ(count, c.count) << c.offset << "+" << c.bytes;
  }
}
