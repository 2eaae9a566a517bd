/*
 * Runs the file calls against a temporary directory set as their root and compares what they
 * return with what is on disk. A file opened for writing is changed in a copy, which takes the old
 * file's place only at a successful close, so the tests look at the directory before and after
 * closing. Injected faults, the quota and the step hook are set apart from any open file: TearDown
 * clears the faults, while the tests that set a quota or a hook put it back themselves.
 */
#include "sdk/nand/NAND.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace {
class NANDTest : public testing::Test {
 protected:
  void SetUp() override { NANDSetRoot(mDir.Path().c_str()); }
  void TearDown() override { NANDClearFaults(); }
  TempDir mDir;
};
}  // namespace

TEST_F(NANDTest, WritesReplaceTheFileWhenClosed) {
  mDir.Write("save.dat", "old contents");
  NANDFileInfo f;
  ASSERT_EQ(NANDOpen("/save.dat", &f, NAND_ACCESS_RW), NAND_RESULT_OK);
  char buf[3];
  EXPECT_EQ(NANDRead(&f, buf, 3), 3);  // a writer reads the old bytes from its copy
  EXPECT_EQ(std::string(buf, 3), "old");
  // The read moved the position to 3. Without the seek the result would be "oldNEWntents".
  EXPECT_EQ(NANDSeek(&f, 0, NAND_SEEK_SET), 0);
  EXPECT_EQ(NANDWrite(&f, "NEW", 3), 3);
  EXPECT_EQ(mDir.Read("save.dat"), "old contents");  // not yet in place
  EXPECT_EQ(NANDClose(&f), NAND_RESULT_OK);
  EXPECT_EQ(mDir.Read("save.dat"), "NEW contents");
  EXPECT_FALSE(mDir.Exists("save.dat.tmp"));
}

TEST_F(NANDTest, AnInterruptedWriteLeavesTheOldFileWhole) {
  mDir.Write("save.dat", std::string(100, 'a'));
  NANDFileInfo f;
  ASSERT_EQ(NANDOpen("save.dat", &f, NAND_ACCESS_RW), NAND_RESULT_OK);
  // The first 50 bytes stay under the limit of 60, and the second 50 would cross it. The close
  // then repeats the error and discards the copy instead of putting it in place.
  NANDInjectWriteFault(60, NAND_RESULT_CORRUPT);
  EXPECT_EQ(NANDWrite(&f, std::string(50, 'b').data(), 50), 50);
  EXPECT_EQ(NANDWrite(&f, std::string(50, 'b').data(), 50), NAND_RESULT_CORRUPT);
  EXPECT_EQ(NANDClose(&f), NAND_RESULT_CORRUPT);
  EXPECT_EQ(mDir.Read("save.dat"), std::string(100, 'a'));
  EXPECT_FALSE(mDir.Exists("save.dat.tmp"));
}

TEST_F(NANDTest, MissingFilesAndNamesOutsideTheRoot) {
  NANDFileInfo f;
  EXPECT_EQ(NANDOpen("nothing.dat", &f, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
  EXPECT_EQ(NANDOpen("../escape.dat", &f, NAND_ACCESS_READ), NAND_RESULT_INVALID);
  EXPECT_EQ(NANDOpen(std::string(80, 'x').c_str(), &f, NAND_ACCESS_READ), NAND_RESULT_INVALID);
  EXPECT_EQ(NANDCreate("made.dat", 0x30, 0), NAND_RESULT_OK);
  EXPECT_EQ(NANDCreate("made.dat", 0x30, 0), NAND_RESULT_EXISTS);
  ASSERT_EQ(NANDOpen("made.dat", &f, NAND_ACCESS_READ), NAND_RESULT_OK);
  // Preset to 1, so a length that was never filled in cannot pass for 0.
  uint32_t len = 1;
  EXPECT_EQ(NANDGetLength(&f, &len), NAND_RESULT_OK);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(NANDWrite(&f, "x", 1), NAND_RESULT_ACCESS);
  EXPECT_EQ(NANDClose(&f), NAND_RESULT_OK);
  EXPECT_EQ(NANDDelete("made.dat"), NAND_RESULT_OK);
  EXPECT_EQ(NANDDelete("made.dat"), NAND_RESULT_NOEXISTS);
  NANDInjectOpenFault(NAND_RESULT_BUSY);
  // The file exists, so the error can only come from the injected fault.
  mDir.Write("x.dat", "x");
  EXPECT_EQ(NANDOpen("x.dat", &f, NAND_ACCESS_READ), NAND_RESULT_BUSY);
}

TEST_F(NANDTest, TheQuotaCountsWholeBlocksAndFileEntries) {
  NANDHostSetQuota(4 * kNANDBlockSize, 3);
  mDir.Write("a.dat", std::string(kNANDBlockSize + 1, 'a'));  // two blocks, one entry
  uint32_t bytes = 0, inodes = 0;
  ASSERT_EQ(NANDFreeBlocks(&bytes, &inodes), NAND_RESULT_OK);
  EXPECT_EQ(bytes, 2 * kNANDBlockSize);
  EXPECT_EQ(inodes, 2u);
  // 9 is none of the expected answers, so a value left unwritten fails.
  uint32_t answer = 9;
  struct Case {
    uint32_t blocks, inodes, answer;
  } cases[] = {{2, 2, 0}, {3, 2, 1}, {2, 3, 2}, {3, 3, 3}};
  // Two blocks and two entries are free. The answer adds 1 for too few blocks and 2 for too few
  // entries, and the call itself returns OK either way.
  for (const Case& c : cases) {
    EXPECT_EQ(NANDCheck(c.blocks, c.inodes, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, c.answer) << c.blocks << " blocks, " << c.inodes << " entries";
  }
  // A quota this small would starve later tests if it stayed.
  NANDHostSetQuota(512ull << 20, 6143);
}

TEST_F(NANDTest, WritesAndCreationsPastTheQuotaFailAndKeepTheOldFile) {
  NANDHostSetQuota(3 * kNANDBlockSize, 2);
  mDir.Write("save.dat", std::string(kNANDBlockSize, 's'));
  NANDFileInfo f;
  ASSERT_EQ(NANDOpen("save.dat", &f, NAND_ACCESS_RW), NAND_RESULT_OK);
  // The new contents may take the old file's block and the two free ones, not a fourth.
  std::string block(kNANDBlockSize, 'n');
  for (int i = 0; i < 3; i++) EXPECT_EQ(NANDWrite(&f, block.data(), uint32_t(block.size())), int(block.size()));
  // One byte more would need a fourth block. The failure sticks, so the close reports it too and
  // keeps the old file.
  EXPECT_EQ(NANDWrite(&f, "x", 1), NAND_RESULT_MAXBLOCKS);
  EXPECT_EQ(NANDClose(&f), NAND_RESULT_MAXBLOCKS);
  EXPECT_EQ(mDir.Read("save.dat"), std::string(kNANDBlockSize, 's'));
  // An empty file still takes an entry: with save.dat it fills the quota of two.
  EXPECT_EQ(NANDCreate("b.dat", 0x30, 0), NAND_RESULT_OK);
  EXPECT_EQ(NANDCreate("c.dat", 0x30, 0), NAND_RESULT_MAXFILES);
  NANDHostSetQuota(512ull << 20, 6143);
}

namespace {
// The hook receives only the step number and no context, so the steps are kept in a global.
std::vector<int> gSteps;
void RecordStep(int step) { gSteps.push_back(step); }
}  // namespace

TEST_F(NANDTest, StoringAFileGoesThroughNumberedSteps) {
  mDir.Write("save.dat", "old");
  gSteps.clear();
  // Set before the open, because making the copy is already step 1.
  NANDHostSetStepHook(RecordStep);
  NANDFileInfo f;
  ASSERT_EQ(NANDOpen("save.dat", &f, NAND_ACCESS_RW), NAND_RESULT_OK);
  EXPECT_EQ(NANDWrite(&f, "ab", 2), 2);
  EXPECT_EQ(NANDWrite(&f, "c", 1), 1);
  EXPECT_EQ(NANDClose(&f), NAND_RESULT_OK);
  NANDHostSetStepHook(nullptr);
  // The copy, two writes, the copy closed, the copy in place.
  EXPECT_EQ(gSteps, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(mDir.Read("save.dat"), "abc");
}
