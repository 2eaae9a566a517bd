#include <gtest/gtest.h>

#include <string>
#include <vector>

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
