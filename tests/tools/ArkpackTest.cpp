/*
 * Runs the built arkpack program on temporary folders and reads the packed files back through the
 * game's archive code, so the writer and the reader are checked against each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Archive.h"
#include "sdk/dvd/DVD.h"
#include "support/ReadAll.h"
#include "support/TempDir.h"

namespace {
// The arguments reach the shell unquoted, so a path with a space would split in two.
int RunArkpack(const std::string& args) {
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/arkpack " + args + " >/dev/null";
  return std::system(cmd.c_str());
}
}  // namespace

TEST(Arkpack, PacksARootAndAPatchThatTheGameReads) {
  TempDir root, patch;
  root.Write("config/gen/a.dtb", "main a");
  root.Write("Songs/B.mid", std::string(100000, 'b'));
  root.Write("skip/x.bin", "not packed");
  patch.Write("config/gen/a.dtb", "patched a");
  ASSERT_EQ(RunArkpack("--exclude skip " + root.Path()), 0);
  ASSERT_EQ(RunArkpack("--patch " + patch.Path() + " " + root.Path()), 0);
  // Packing again replaces the earlier arks.
  ASSERT_EQ(RunArkpack("--exclude skip " + root.Path()), 0);
  EXPECT_TRUE(root.Exists("gen/main_wii_0.ark"));
  EXPECT_FALSE(root.Exists("gen/main_wii_1.ark"));

  DVDSetRoot(root.Path().c_str());
  ArchiveInit();
  // The patch still wins over "main a" although the root was packed again after it.
  EXPECT_EQ(ReadAll("config/gen/a.dtb"), "patched a");
  EXPECT_EQ(ReadAll("songs/b.mid"), std::string(100000, 'b'));
  // The loose file is still on disk under the root, so this shows that exclusion hides it from the
  // game's reads.
  EXPECT_EQ(ReadAll("skip/x.bin"), "<missing>");
  ArchiveTerminate();
  EXPECT_NE(RunArkpack(""), 0);
  EXPECT_NE(RunArkpack("--bogus " + root.Path()), 0);
}
