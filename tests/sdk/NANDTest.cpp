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
  uint32_t len = 1;
  EXPECT_EQ(NANDGetLength(&f, &len), NAND_RESULT_OK);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(NANDWrite(&f, "x", 1), NAND_RESULT_ACCESS);
  EXPECT_EQ(NANDClose(&f), NAND_RESULT_OK);
  EXPECT_EQ(NANDDelete("made.dat"), NAND_RESULT_OK);
  EXPECT_EQ(NANDDelete("made.dat"), NAND_RESULT_NOEXISTS);
  NANDInjectOpenFault(NAND_RESULT_BUSY);
  mDir.Write("x.dat", "x");
  EXPECT_EQ(NANDOpen("x.dat", &f, NAND_ACCESS_READ), NAND_RESULT_BUSY);
}
