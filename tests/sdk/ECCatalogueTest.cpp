// The shop's catalogue reader: what it keeps of good lines, and every bad line left out by name.
#include "sdk/ec/ECCatalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "support/HostNoticeCatcher.h"

namespace {
// Gives back the entries that were kept and, on request, the number of lines left out. The name
// "test.txt" is only a label, which the notices repeat.
ECCatalogue Read(const std::string& text, int* skipped = nullptr) {
  ECCatalogue c;
  int n = ECReadCatalogue(text.data(), text.size(), "test.txt", c);
  if (skipped) *skipped = n;
  return c;
}
}  // namespace

TEST(ECCatalogue, ReadsTitlesSetsBalanceAndOwnership) {
  // The text also covers what surrounds the entries: a whole-line comment, a carriage return
  // before the newline, and a comment after the last field.
  ECCatalogue c = Read(
      "# a comment\n"
      "balance 1200\r\n"
      "title HOST version 2 size 65536\n"
      "set HOST 3 item 1003 points 150 size 40000 inodes 4 files demo2/list   # the list\n"
      "set HOST 4 item 1004 points 50 files demo2/song unreleased\n"
      "owned 1003\n");
  EXPECT_TRUE(c.mHasBalance);
  EXPECT_EQ(c.mBalance, 1200);
  ASSERT_EQ(c.mTitles.size(), 1u);
  EXPECT_STREQ(c.mTitles[0].mCode, "HOST");
  EXPECT_EQ(c.mTitles[0].mVersion, 2u);
  EXPECT_EQ(c.mTitles[0].mSize, 65536u);
  ASSERT_EQ(c.mSets.size(), 2u);
  const ECCatalogueSet& list = c.mSets[0];
  EXPECT_EQ(list.mContent, 3u);
  // Contents 3 and 4 both give store index 2, so the index is not simply the content number less
  // one.
  EXPECT_EQ(list.StoreIndex(), 2u);
  EXPECT_EQ(list.mItem, 1003);
  EXPECT_EQ(list.mPoints, 150);
  EXPECT_EQ(list.mMaxFileSize, 40000u);
  EXPECT_EQ(list.mMaxInodes, 4u);
  EXPECT_EQ(list.mFiles, "demo2/list");
  // A set counts as released unless its line carries the word "unreleased", as the second one
  // does.
  EXPECT_TRUE(list.mReleased);
  EXPECT_EQ(c.mSets[1].StoreIndex(), 2u);
  EXPECT_FALSE(c.mSets[1].mReleased);
  EXPECT_EQ(c.mOwned, std::vector<int32_t>{1003});
}

TEST(ECCatalogue, EachBadLineIsLeftOutWithANoticeAndTheRestRead) {
  // Each line is placed second, between a good set and a good balance, and the reason is a piece
  // of the expected notice. The 23-digit balance must be refused, not wrapped into range. A bare
  // "files" with no value is an unknown field, while leaving the field out altogether is reported
  // as missing.
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"balance -5", "balance out of range"},
      {"balance 99999999999999999999999", "balance out of range"},
      {"title HO/T", "four letters or digits"},
      {"title ../x", "four letters or digits"},
      {"set HOST -1 item 1 points 1 files a", "content number out of range"},
      {"set HOST 512 item 1 points 1 files a", "content number out of range"},
      {"set HOST 3 points 1 files a", "item id missing"},
      {"set HOST 3 item 7 points 1000001 files a", "points missing or out of range"},
      {"set HOST 3 item 7 points 5", "files missing"},
      {"set HOST 3 item 7 points 5 files /etc", "not a folder name"},
      {"set HOST 3 item 7 points 5 files a\\b", "not a folder name"},
      {"set HOST 3 item 7 points 5 files a colour red", "unknown field"},
      {"set HOST 3 item 7 points 5 files", "unknown field"},
      {"refund 5", "unknown entry"},
      {"owned 0", "item id out of range"},
      {"set HOST 3 item 7 points 5 files a\x01", "not plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new catcher for each case keeps a notice from an earlier line from satisfying the checks
    // on this one.
    HostNoticeCatcher notices;
    int skipped = 0;
    ECCatalogue cat = Read(std::string("set HOST 1 item 9 points 3 files ok\n") + c.line + "\nbalance 7\n", &skipped);
    EXPECT_EQ(skipped, 1);
    EXPECT_TRUE(notices.Saw("test.txt line 2 left out")) << notices.Last();
    EXPECT_TRUE(notices.Saw(c.reason)) << notices.Last();
    EXPECT_EQ(cat.mBalance, 7);
    EXPECT_EQ(cat.mSets.size(), 1u);
  }
}

TEST(ECCatalogue, ItemsAndContentsAreNotSoldTwice) {
  HostNoticeCatcher notices;
  int skipped = 0;
  ECCatalogue c = Read(
      "set HOST 3 item 5 points 1 files a\n"
      "set HOST 4 item 5 points 1 files b\n"
      "set HOST 3 item 6 points 1 files c\n"
      "set K4QE 3 item 7 points 1 files d\n",
      &skipped);
  EXPECT_EQ(skipped, 2);
  EXPECT_TRUE(notices.Saw("item id used twice"));
  EXPECT_TRUE(notices.Saw("content listed twice"));
  EXPECT_EQ(c.mSets.size(), 2u);
}

TEST(ECCatalogue, TheAccountReadsBackAsItWasWritten) {
  // The written account goes through the same reader as the shop's text, so a change to the
  // balance or owned lines has to be made on both sides.
  ECCatalogue c = Read(ECWriteAccount(420, {1003, 1004}));
  EXPECT_TRUE(c.mHasBalance);
  EXPECT_EQ(c.mBalance, 420);
  EXPECT_EQ(c.mOwned, (std::vector<int32_t>{1003, 1004}));
}

TEST(ECCatalogue, LongLinesAndTooManyEntriesAreBounded) {
  HostNoticeCatcher notices;
  int skipped = 0;
  // The long line is reported for its length, not as an unknown entry, and counts as one skipped
  // line; the balance after it is not skipped.
  Read(std::string(2000, 'x') + "\nbalance 3\n", &skipped);
  EXPECT_EQ(skipped, 1);
  EXPECT_TRUE(notices.Saw("line too long"));
  std::string many;
  // Ids start at 1 because 0 is out of range and would be skipped for another reason. The last
  // five lines pass the limit, and each is counted as skipped while the entries before them are
  // kept.
  for (int i = 1; i <= kECCatalogueMaxEntries + 5; i++) many += "owned " + std::to_string(i) + "\n";
  ECCatalogue c = Read(many, &skipped);
  EXPECT_EQ(c.mOwned.size(), size_t(kECCatalogueMaxEntries));
  EXPECT_EQ(skipped, 5);
}
