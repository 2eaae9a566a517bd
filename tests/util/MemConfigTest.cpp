#include <gtest/gtest.h>

#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MemMgr.h"

namespace {
DataNode Pair(const char* key, DataNode value) { return ListNode({Symbol(key), value}); }
}  // namespace

TEST(MemConfig, ReadsEveryKeyWithDefaults) {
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
  EXPECT_NE(notices.Last().find("\"size\""), std::string::npos);
  DataArrayPtr noPool = List({Symbol("mem"), Pair("check_consistency", 0), Pair("enable_tracking", 0),
                              Pair("disable_mgr", 1)});
  EXPECT_FALSE(MemReadConfig(noPool.Ptr(), c));
  EXPECT_FALSE(MemReadConfig(nullptr, c));
}
