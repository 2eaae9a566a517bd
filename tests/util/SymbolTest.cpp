#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/HashString.h"
#include "util/String.h"
#include "util/StringTable.h"
#include "util/Symbol.h"

TEST(Symbol, EmptyForms) {
  Symbol a, b(""), c(nullptr);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == c);
  EXPECT_TRUE(a.Null());
  EXPECT_EQ(a.Str(), gNullStr);
  EXPECT_TRUE(a == static_cast<const char*>(nullptr));
  EXPECT_FALSE(Symbol("x") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(a == "");
}

TEST(Symbol, InterningIsByText) {
  std::string text = "symbol_test_text";
  Symbol a(text.c_str());
  Symbol b("symbol_test_text");
  EXPECT_EQ(a.Str(), b.Str());
  EXPECT_NE(a.Str(), text.c_str());
  EXPECT_STREQ(a.Str(), "symbol_test_text");
  EXPECT_NE(Symbol("Symbol_test_text"), a);
  EXPECT_TRUE(a == "symbol_test_text");
  EXPECT_TRUE(a != "other");
}

// Slots tell texts apart by their hash first. These two texts have one hash polynomial (127 * 'b'
// + 'a' == 127 * 'a' + 224), so they share their slot's start and their check at every table
// size: only their text tells them apart.
TEST(Symbol, TextsOfOneHashStayApart) {
  const std::string a = "symbol_same_hash_ba", b = std::string("symbol_same_hash_a") + char(224);
  uint32_t checkA, checkB;
  ASSERT_EQ(HashString(a.c_str(), 92681, &checkA), HashString(b.c_str(), 92681, &checkB));
  ASSERT_EQ(checkA, checkB);
  Symbol sa(a.c_str()), sb(b.c_str());
  EXPECT_NE(sa, sb);
  EXPECT_EQ(sa.Str(), a);
  EXPECT_EQ(sb.Str(), b);
  EXPECT_EQ(Symbol(a.c_str()).Str(), sa.Str());
  EXPECT_EQ(Symbol(b.c_str()).Str(), sb.Str());
}

TEST(Symbol, PrintsIntoAStream) {
  String s;
  s << Symbol("abc") << 1;
  EXPECT_EQ(s, "abc1");
}

TEST(StringTable, GrowsByDoublingAndTextsNeverMove) {
  StringTable t(256);
  std::vector<const char*> added;
  std::vector<std::string> texts;
  for (int i = 0; i < 40; i++) texts.push_back("text number " + std::to_string(i));
  for (auto& s : texts) added.push_back(t.Add(s.c_str()));
  EXPECT_EQ(t.Size(), 256 + 256 + 512);
  for (size_t i = 0; i < texts.size(); i++) EXPECT_STREQ(added[i], texts[i].c_str());
}

TEST(StringTable, ReserveAddsABufferThatAddMovesOnTo) {
  StringTable t;
  EXPECT_EQ(t.UsedSize(), 0);
  t.Add("abc");
  EXPECT_EQ(t.Size(), 256);
  EXPECT_EQ(t.UsedSize(), 4);
  t.Reserve(1000);
  EXPECT_EQ(t.Size(), 256 + 1000 - 256 + 64);
  std::string big(300, 'x');
  t.Add(big.c_str());  // does not fit the first buffer: goes to the reserved one
  EXPECT_EQ(t.Size(), 1064);
  EXPECT_EQ(t.UsedSize(), 256 + 301);
}
