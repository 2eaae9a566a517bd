// The instant rank: the service's reply read field by field (empty fields skipped), and the one
// sentence of the player's language each result code gives.
#include <gtest/gtest.h>

#include <string>

#include "frontend/songselect/Instarank.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "util/Locale.h"

namespace {
class InstarankTest : public testing::Test {
 protected:
  InstarankTest() {
    DataArray* texts = DataReadString(
        "(locale_separator \",\") (ir_among_friends \"among friends\") (ir_among_all \"among all\")"
        " (ir_at_rank \"%s %s: %s with %s\") (ir_number_one \"One! %s %s\") (ir_unranked \"Unranked: %s, %s\")"
        " (ir_not_best \"Best %s %s: %s %s\") (ir_still_rank \"Still %s %s: %s %s\")");
    TheLocale.Build(&texts, 1);
    texts->Release();
  }
  ~InstarankTest() override { TheLocale.Terminate(); }

  static std::string Ordinal(int n) { return LocalizeOrdinal(n, LocaleGenderMasculine, LocaleSingular); }
};
}  // namespace

TEST_F(InstarankTest, EachResultCodeGivesItsSentence) {
  const struct {
    const char* reply;
    bool friends;
    std::string sentence;
  } kCases[] = {
      {"a|12|Sam|34567", true, Ordinal(12) + " among friends: Sam with 34,567"},
      {"b|3|Kim|900", false, "Best " + Ordinal(3) + " among all: Kim 900"},
      {"c|1|x|5", true, "One! " + Ordinal(1) + " among friends"},
      {"e|40|Lu|1000000", false, "Still " + Ordinal(40) + " among all: Lu 1,000,000"},
      // The empty field is skipped: the name takes the score's place and the score reads 0.
      {"d||Sam|10", false, "Unranked: 10, 0"},
      {"z|1|a|2", false, ""},
      {"", true, ""},
      {"|||", true, ""},
  };
  for (const auto& c : kCases) {
    Instarank rank(c.reply, c.friends);
    EXPECT_EQ(std::string(rank.Str()), c.sentence) << c.reply;
  }
  EXPECT_EQ(std::string(Instarank(nullptr, false).Str()), "");
}

TEST_F(InstarankTest, TheReplysFieldsAndItsBounds) {
  Instarank rank("d||Sam|10", false);
  EXPECT_EQ(rank.ResultCode(), 'd');
  EXPECT_EQ(rank.Rank(), 0) << "Sam is no number";
  EXPECT_STREQ(rank.Name(), "10");
  EXPECT_EQ(rank.Score(), 0);
  // Only 255 characters are read, so a name running past them is cut there.
  std::string reply = "a|2|" + std::string(400, 'n') + "|77";
  Instarank longer(reply.c_str(), true);
  EXPECT_EQ(std::string(longer.Name()).size(), size_t(Instarank::kMaxReply - 4));
  EXPECT_EQ(longer.Score(), 0);
  // A sentence from a name holding conversions prints it as text.
  Instarank odd("a|1|%s%n%d|5", true);
  EXPECT_EQ(std::string(odd.Str()), Ordinal(1) + " among friends: %s%n%d with 5");
}
