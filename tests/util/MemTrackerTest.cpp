/*
 * Feeds a MemTracker hand-made allocation events and checks its records, heap statistics, reports,
 * dumps and log. The events use addresses from a static array, so the first tests allocate nothing
 * through the memory manager and know the exact counts and byte totals to expect. Reports and
 * collated dumps compare with an earlier point, so the order of events around each call decides
 * what they show. The last test instead goes through the real allocator and the global tracker, in
 * a child process.
 */
#include "util/MemTracker.h"

#include <gtest/gtest.h>

#include "script/DataFunc.h"
#include "script/ScriptTestUtil.h"
#include "sdk/dvd/DVD.h"
#include "support/StringStream.h"
#include "support/TempDir.h"
#include "util/MemMgr.h"
#include "util/MemTrack.h"

namespace {
// Only the addresses matter: they serve as distinct block keys, and their contents are never read
// or written.
int gBlocks[64];
void* Block(int i) { return &gBlocks[i]; }
}  // namespace

TEST(MemTracker, RecordsFreesAndResizes) {
  MemTracker t(101, 50, 50);
  t.Alloc(10, 16, "Thing", Block(0), 0, false, 0);
  t.Alloc(20, 32, "Thing", Block(1), 1, false, 0);
  t.Alloc(8, 16, "Node", Block(2), 0, true, 0);
  EXPECT_EQ(t.Stats(0).mNumAllocs, 1);  // pooled blocks stay out of the heap statistics
  EXPECT_EQ(t.Stats(1).mBytesAlloc, 32);
  ASSERT_NE(t.GetInfo(Block(1)), nullptr);
  EXPECT_STREQ(t.GetInfo(Block(1))->mType, "Thing");
  // The record moves from the old address to the new one and takes the requested size 40. With -1
  // given as the actual size it keeps the earlier 32, and the block stays in heap 1.
  t.Realloc(Block(1), 40, -1, Block(3));
  EXPECT_EQ(t.GetInfo(Block(1)), nullptr);
  AllocInfo* moved = t.GetInfo(Block(3));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->mReqSize, 40);
  EXPECT_EQ(moved->mActSize, 32);
  EXPECT_EQ(moved->mHeap, 1);
  t.Free(Block(0));
  t.Free(Block(0));  // untracked now: ignored
  EXPECT_EQ(t.Stats(0).mNumAllocs, 0);
  EXPECT_EQ(t.Stats(0).mPeakNumAllocs, 1);
  StringTextStream out;
  moved->Print(out);
  // Print shows the requested size, 40, not the actual 32.
  EXPECT_EQ(out.mText, "(type \"Thing\") (bytes 40) ");
}

TEST(MemTracker, ReportTablesAndDifferences) {
  MemTracker t(101, 50, 50);
  t.Alloc(600, 600, "Big", Block(0), 0, false, 0);
  t.Alloc(600, 600, "Big", Block(1), 0, false, 0);
  t.Alloc(10, 16, "Small", Block(2), 0, false, 0);
  StringTextStream first;
  // Big adds up to 1200 bytes, above the 1000 passed here, while Small has only 16.
  t.Report(first, 1000);
  EXPECT_NE(first.mText.find("  Big"), std::string::npos);
  EXPECT_EQ(first.mText.find("  Small "), first.mText.find("  Small    "));  // only in the diff
  EXPECT_NE(first.mText.find("Diff from last report:\nMALLOC DIFF TYPES"), std::string::npos);
  t.Free(Block(0));
  t.Alloc(30, 32, "Small", Block(3), 0, false, 0);
  StringTextStream second;
  t.Report(second, 1000);
  size_t diff = second.mText.find("MALLOC DIFF TYPES");
  ASSERT_NE(diff, std::string::npos);
  std::string rows = second.mText.substr(diff);
  char want[200];
  // One Big block of 600 bytes went and one Small block came since the first report. Bytes are
  // actual sizes, so Small counts 32 rather than the 30 requested, and the total is 32 - 600 =
  // -568.
  std::snprintf(want, sizeof(want), "  %-60s %8d %8d\n", "Big", -1, -600);
  EXPECT_NE(rows.find(want), std::string::npos) << rows;
  std::snprintf(want, sizeof(want), "  %-60s %8d %8d\n", "Small", 1, 32);
  EXPECT_NE(rows.find(want), std::string::npos) << rows;
  std::snprintf(want, sizeof(want), " %-61s %8d %8d\n\n", "TOTAL ------", 0, -568);
  EXPECT_NE(rows.find(want), std::string::npos) << rows;
}

TEST(MemTracker, CollatedDumpCancelsLikeForLike) {
  MemTracker t(101, 50, 50);
  t.Alloc(8, 8, "Old", Block(0), 0, false, 0);
  StringTextStream none;
  t.CollatedDump(none);  // the first generation is not dumped
  EXPECT_TRUE(none.mText.empty());
  t.Free(Block(0));                               // freed from an earlier generation
  t.Alloc(8, 8, "Old", Block(1), 0, false, 0);   // the same kind again: cancels
  t.Alloc(4, 4, "New", Block(2), 0, false, 0);
  t.Alloc(4, 4, "Gone", Block(3), 0, false, 0);
  t.Free(Block(3));                              // made and freed in one generation: forgotten
  StringTextStream dump;
  t.CollatedDump(dump);
  EXPECT_NE(dump.mText.find("(data\n  ((com alloc) (rep 1 ) (type \"New\") (bytes 4) )\n)\n"), std::string::npos)
      << dump.mText;
  EXPECT_EQ(dump.mText.find("Old"), std::string::npos);
  EXPECT_EQ(dump.mText.find("Gone"), std::string::npos);
}

TEST(MemTracker, OperationLogOfHeapZero) {
  MemTracker t(101, 50, 50);
  StringTextStream log;
  t.SetLog(&log);
  t.Alloc(8, 8, "A", Block(0), 0, false, 0);
  t.Alloc(8, 8, "B", Block(1), 2, false, 0);  // another heap: not logged
  t.Alloc(8, 16, "C", Block(2), 0, true, 0);  // pooled: not logged
  t.Free(Block(0));
  EXPECT_EQ(log.mText,
            " ((com new) (mem true) (type \"A\") (bytes 8) )\n"
            " ((com free) (true) (type \"A\") (bytes 8) )\n");
}

TEST(MemTracker, RecordPoolAndTableLimits) {
  // Ten live blocks are offered to a tracker built with 3 as its second argument. Three can be
  // looked up afterwards; the others go unrecorded without stopping the program.
  MemTracker t(7, 3, 1);
  for (int i = 0; i < 10; i++) t.Alloc(4, 4, "X", Block(i), 0, false, 0);
  int tracked = 0;
  for (int i = 0; i < 10; i++) tracked += t.GetInfo(Block(i)) != nullptr;
  EXPECT_EQ(tracked, 3);
}

TEST(MemTrack, TheGlobalTrackerWritesItsReports) {
  // The threadsafe style runs the test binary afresh for the child, so it does not inherit this
  // process's threads or allocator state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir disc;
  // The allocator mode and the global tracker are process-wide, so they are changed only in the
  // child. It exits with 0 only if the block was tracked, then forgotten, and both report files
  // were written.
  EXPECT_EXIT(
      {
        DVDSetRoot(disc.Path().c_str());
        MemSetPassThrough(false);
        MemTrackInit();
        void* p = MemAlloc(5000, 0);
        bool tracked = MemTrackGetInfo(p) != nullptr;
        DataArrayPtr cmd = List({Symbol("heap_report")});
        cmd->Execute();
        MemFree(p);
        bool forgotten = MemTrackGetInfo(p) == nullptr;
        std::exit(tracked && forgotten && disc.Exists("mem_report_000.txt") && disc.Exists("mem_diff_000.txt") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
