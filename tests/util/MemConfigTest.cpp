/*
 * Checks how the memory configuration is read from script data: given values, defaults for
 * optional keys, and failure with a notice when a required key is missing. The last test takes the
 * game's real configuration from the source tree and compares its heaps with those the test
 * process already runs on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/DataRead.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MemMgr.h"

namespace {
// Builds a two-element list, the key as a symbol and then its value.
DataNode Pair(const char* key, DataNode value) { return ListNode({Symbol(key), value}); }
}  // namespace

TEST(MemConfig, ReadsEveryKeyWithDefaults) {
  // The two heaps leave out different keys. main has no handle, region or strategy, which must
  // read as false, 0 and 0.
  DataArrayPtr mem = List({Symbol("mem"), Pair("check_consistency", 0), Pair("enable_tracking", 0),
                           Pair("disable_mgr", 0), ListNode({Symbol("pool"), Pair("big_hunk", 100000)}),
                           ListNode({Symbol("heaps"),
                                     ListNode({Symbol("main"), Pair("size", 1000), Pair("debug", 1)}),
                                     ListNode({Symbol("net"), Pair("size", 2000), Pair("handle", 1),
                                               Pair("region", 1), Pair("strategy", 3)})})});
  MemConfig c;
  ASSERT_TRUE(MemReadConfig(mem.Ptr(), c));
  EXPECT_EQ(c.mBigHunk, 100000);
  ASSERT_EQ(c.mNumHeaps, 2);
  EXPECT_STREQ(c.mHeaps[0].mName, "main");
  EXPECT_EQ(c.mHeaps[0].mSize, 1000);
  EXPECT_EQ(c.mHeaps[0].mDebug, 1);
  EXPECT_FALSE(c.mHeaps[0].mHandle);
  EXPECT_EQ(c.mHeaps[0].mRegion, 0);
  EXPECT_EQ(c.mHeaps[0].mStrategy, 0);
  EXPECT_STREQ(c.mHeaps[1].mName, "net");
  EXPECT_TRUE(c.mHeaps[1].mHandle);
  EXPECT_EQ(c.mHeaps[1].mRegion, 1);
  EXPECT_EQ(c.mHeaps[1].mStrategy, 3);
}

TEST(MemConfig, MissingRequiredKeysAreReported) {
  NoticeCatcher notices;
  MemConfig c;
  DataArrayPtr noSize = List({Symbol("mem"), Pair("check_consistency", 0), Pair("enable_tracking", 0),
                              Pair("disable_mgr", 1), ListNode({Symbol("pool"), Pair("big_hunk", 1)}),
                              ListNode({Symbol("heaps"), ListNode({Symbol("main")})})});
  EXPECT_FALSE(MemReadConfig(noSize.Ptr(), c));
  // The notice has to name the missing key in quotes.
  EXPECT_NE(notices.Last().find("\"size\""), std::string::npos);
  // Here the whole pool list is absent, not just a key inside a list.
  DataArrayPtr noPool = List({Symbol("mem"), Pair("check_consistency", 0), Pair("enable_tracking", 0),
                              Pair("disable_mgr", 1)});
  EXPECT_FALSE(MemReadConfig(noPool.Ptr(), c));
  EXPECT_FALSE(MemReadConfig(nullptr, c));
}

// A program run inside a test or benchmark process finds the heaps already made and keeps them, so
// each must be no smaller than the game's own; a smaller one runs the program out of memory.
TEST(MemConfig, TheTestHeapsHoldTheGamesConfiguration) {
  std::ifstream in(ZORA_SOURCE_DIR "/data/config/tqgame_preinit.dta");
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  size_t start = all.find("(mem");
  ASSERT_NE(start, std::string::npos);
  size_t end = start;
  // Finds the parenthesis that closes the section: for (mem (a 1)) the depth goes 1, 2, 1, 0 and
  // the loop stops there. It counts every parenthesis, so those in comments or strings within the
  // section must balance.
  for (int depth = 0; end < all.size(); end++) {
    if (all[end] == '(') depth++;
    if (all[end] == ')' && --depth == 0) break;
  }
  DataArray* raw = DataReadString(all.substr(start, end - start + 1).c_str());
  DataArrayPtr read(raw);
  // The smart pointer holds its own reference by now; a failed parse gives null, which the next
  // check reports.
  if (raw) raw->Release();
  ASSERT_TRUE(read.Ptr() && read->Size() == 1);
  MemConfig game;
  ASSERT_TRUE(MemReadConfig(read->Array(0), game));
  // Without a heap the loop below would pass having compared nothing.
  ASSERT_GT(game.mNumHeaps, 0);
  for (int i = 0; i < game.mNumHeaps; i++) {
    // Heaps are matched by name, so their order may differ between the two configurations.
    int heap = MemFindHeap(game.mHeaps[i].mName);
    ASSERT_GE(heap, 0) << game.mHeaps[i].mName;
    EXPECT_GE(MemHeapSize(heap), game.mHeaps[i].mSize) << game.mHeaps[i].mName;
  }
}
