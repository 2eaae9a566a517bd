/*
 * Builds the global locale from short data texts and checks how tokens, integers, floats, ordinals
 * and dates come out. Most tests go through a helper that parses the texts and hands them over as
 * if they were files; the last one writes real files and lets the locale find them through the
 * configuration. The locale and the system language are both global, so the fixture clears the one
 * and sets the other up again after each test. Tests that build nothing exercise the built-in
 * defaults.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/DateTime.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/FileStream.h"
#include "util/Locale.h"
#include "util/String.h"

namespace {
// The parser returns an array that already carries a reference, and the smart pointer adds its
// own. Releasing the first leaves the pointer as sole owner. The text must parse.
DataArrayPtr Read(const char* text) {
  DataArrayPtr a(DataReadString(text));
  a->Release();
  return a;
}

// Holds every language the ordinals test switches to.
const char* kLanguages =
    "(system (language (supported (eng fre deu ita esl jpn kor)) (default eng)))";

// The locale built from the files' texts, in a configuration that supports the languages.
class LocaleTest : public testing::Test {
 protected:
  LocaleTest() : mConfig(Read(kLanguages).Ptr()) {}
  // Members are destroyed after this body, so the language is set up again while the test's
  // configuration still exists.
  ~LocaleTest() override {
    TheLocale.Terminate();
    LanguageInit();
  }
  // The order of the texts matters, since later ones override earlier ones. The arrays are owned
  // only until this returns, yet tests look tokens up afterwards, so the locale has to keep what
  // it needs.
  void Build(std::initializer_list<const char*> texts) {
    std::vector<DataArrayPtr> files;
    std::vector<DataArray*> ptrs;
    for (const char* t : texts) {
      files.push_back(Read(t));
      ptrs.push_back(files.back().Ptr());
    }
    TheLocale.Build(ptrs.data(), int(ptrs.size()));
  }
  ScopedConfig mConfig;
};
}  // namespace

TEST_F(LocaleTest, TheLastDefinitionOfATokenWins) {
  // Three definitions of hello and one of bye make two entries; the one with the empty token isn't
  // counted.
  Build({"(hello \"first\") (bye \"bye\") (hello \"second\")", "(hello \"third\") ('' \"skipped\")"});
  EXPECT_EQ(TheLocale.Size(), 2);
  EXPECT_EQ(TheLocale.NumFilesLoaded(), 2);
  EXPECT_STREQ(TheLocale.Localize("hello", false), "third");
  EXPECT_STREQ(TheLocale.Localize("bye", false), "bye");
  EXPECT_EQ(TheLocale.Localize("missing", false), nullptr);
  // The null symbol gives an empty string, whereas an unknown token gives a null pointer.
  EXPECT_STREQ(TheLocale.Localize(Symbol(), false), "");
  // Starts true so that the false below must have been written by the call. The free function
  // never returns null here: it falls back to the token's own name.
  bool found = true;
  EXPECT_STREQ(Localize("missing_token", &found), "missing_token");
  EXPECT_FALSE(found);
  EXPECT_STREQ(Localize("bye", &found), "bye");
  EXPECT_TRUE(found);
  int index = -1;
  EXPECT_TRUE(TheLocale.FindDataIndex("hello", index));
  EXPECT_FALSE(TheLocale.FindDataIndex("nothing_here", index));

  Build({"(hello \"one\")", "(hello \"two\") (hello \"three\")"});
  EXPECT_STREQ(TheLocale.Localize("hello", false), "three");  // last file, last entry
  TheLocale.Terminate();
  EXPECT_EQ(TheLocale.Size(), 0);
  // A lookup still works with no locale built, and the found flag is optional.
  EXPECT_STREQ(Localize("hello", nullptr), "hello");
}

TEST_F(LocaleTest, MalformedEntriesAreLeftOutWithANotice) {
  NoticeCatcher notices;
  // Three entries are bad, each with one notice: bare is not a list, 1 is not a symbol, and short
  // has no text.
  Build({"(ok \"fine\") bare (1 \"number\") (short)"});
  EXPECT_EQ(TheLocale.Size(), 1);
  EXPECT_EQ(notices.Count(), 3);
}

TEST_F(LocaleTest, SeparatedIntegers) {
  // The sign doesn't count as a digit, so -12 gets no comma. INT_MIN matters because its
  // magnitude, 2147483648, doesn't fit an int and can't be had by plain negation.
  struct Case {
    int n;
    const char* text;
  } cases[] = {{1234567, "1,234,567"}, {-1000, "-1,000"}, {999, "999"}, {0, "0"},
               {1000, "1,000"},        {-12, "-12"},      {INT_MIN, "-2,147,483,648"}};
  // No locale is built yet, so the comma is the default separator.
  for (const Case& c : cases) EXPECT_STREQ(LocalizeSeparatedInt(c.n), c.text) << c.n;
  Build({"(locale_separator \"\")"});
  EXPECT_STREQ(LocalizeSeparatedInt(1234567), "1234567");
  Build({"(locale_separator \". \")"});
  EXPECT_STREQ(LocalizeSeparatedInt(1234567), "1.234.567");  // its first character
}

TEST_F(LocaleTest, FloatsTakeTheDecimalSeparator) {
  EXPECT_STREQ(LocalizeFloat("%.2f", 3.14159f), "3.14");
  Build({"(locale_decimal_separator \",\")"});
  // The single value fills the first conversion, 2.25 giving 2.2. The second is left as text, and
  // its point must not turn into a comma.
  EXPECT_STREQ(LocalizeFloat("%.1f of %.1f", 2.25f), "2,2 of %.1f");  // the first point only
  Build({"(locale_decimal_separator \"\")"});
  EXPECT_STREQ(LocalizeFloat("%.1f", 2.5f), "2.5");
}

TEST_F(LocaleTest, OrdinalsByLanguage) {
  // English looks at the last two digits before the last one: 111 ends in 11 and takes th, while
  // 21 and 1001 take st. Larger numbers also get their separators. Gender changes French only for
  // 1 in these rows, and the plural adds an s in Italian.
  struct Case {
    const char* lang;
    int n;
    LocaleGender gender;
    LocaleNumber number;
    const char* text;
  } cases[] = {
      {"eng", 1, LocaleGenderMasculine, LocaleSingular, "1st"},
      {"eng", 2, LocaleGenderMasculine, LocaleSingular, "2nd"},
      {"eng", 3, LocaleGenderMasculine, LocaleSingular, "3rd"},
      {"eng", 4, LocaleGenderMasculine, LocaleSingular, "4th"},
      {"eng", 11, LocaleGenderMasculine, LocaleSingular, "11th"},
      {"eng", 12, LocaleGenderMasculine, LocaleSingular, "12th"},
      {"eng", 13, LocaleGenderMasculine, LocaleSingular, "13th"},
      {"eng", 21, LocaleGenderMasculine, LocaleSingular, "21st"},
      {"eng", 111, LocaleGenderMasculine, LocaleSingular, "111th"},
      {"eng", 1001, LocaleGenderMasculine, LocaleSingular, "1,001st"},
      {"fre", 1, LocaleGenderMasculine, LocaleSingular, "1er"},
      {"fre", 1, LocaleGenderFeminine, LocaleSingular, "1re"},
      {"fre", 2, LocaleGenderMasculine, LocaleSingular, "2e"},
      {"deu", 3, LocaleGenderMasculine, LocaleSingular, "3."},
      {"esl", 2, LocaleGenderFeminine, LocaleSingular, "2\xC2\xB0"},
      {"ita", 2, LocaleGenderMasculine, LocalePlural, "2\xC2\xB0s"},
      {"jpn", 5, LocaleGenderMasculine, LocaleSingular, "5"},
      {"kor", 5, LocaleGenderMasculine, LocaleSingular, "5"},
  };
  for (const Case& c : cases) {
    SetSystemLanguage(c.lang, false);
    // Without this check, a language that wasn't accepted would show up only as a puzzling wrong
    // ordinal.
    ASSERT_EQ(SystemLanguage(), Symbol(c.lang));
    EXPECT_STREQ(LocalizeOrdinal(c.n, c.gender, c.number), c.text) << c.lang << " " << c.n;
  }
}

TEST_F(LocaleTest, DatesInTheLocalesPattern) {
  // Month names come from the locale and not from the language, so mars also appears in the
  // English date below.
  Build({"(month_march \"mars\")"});
  DateTime d(2009, 3, 3, 12, 0, 0);
  SetSystemLanguage("fre", false);
  String pattern("%e %M %Y");
  d.Format(pattern);
  EXPECT_STREQ(pattern.c_str(), "3 mars 2009");
  SetSystemLanguage("eng", false);
  // Format replaces the pattern with its result, so it has to be set again. In English %e is an
  // ordinal, 3rd, where French gave a plain 3; %d is padded to two digits and is replaced wherever
  // it occurs.
  pattern = "%e/%d/%m/%M/%Y %d";
  d.Format(pattern);
  EXPECT_STREQ(pattern.c_str(), "3rd/03/03/mars/2009 03");
}

TEST_F(LocaleTest, InitReadsTheConfiguredFilesBesideTheConfiguration) {
  TempDisc disc;
  // Writes the compiled form, a .dtb in a gen folder, although the configuration names .dta files.
  // The folder has to exist before the stream opens.
  auto write = [&](const char* path, const char* text) {
    std::filesystem::create_directories(std::filesystem::path(disc.File(path)).parent_path());
    FileStream out(path, FileStream::kWrite, false);
    WriteCacheStream(out, Read(text).Ptr(), 1);
  };
  write("ui/eng/gen/a.dtb", "(greeting \"hello\") (both \"from a\")");
  write("ui/eng/gen/b.dtb", "(both \"from b\")");
  // The name passed here is the file the array claims to come from, and relative paths inside it
  // are resolved against that folder: ../ui/eng/a.dta beside config/game.dta becomes ui/eng/a.dta.
  DataArray* cfg = DataReadBuffer(kLanguages, int(std::strlen(kLanguages)), "config/game.dta");
  DataArrayPtr keep(cfg);
  cfg->Release();
  const char* entry = "(locale \"../ui/eng/a.dta\" \"../ui/eng/b.dta\" \"../ui/eng/none.dta\")";
  DataArray* locale = DataReadBuffer(entry, int(std::strlen(entry)), "config/game.dta");
  // Parsing wraps the entry in an outer array, so element 0, the locale list itself, is what gets
  // appended.
  cfg->Insert(cfg->Size(), DataNode(locale->Array(0), kDataArray));
  locale->Release();
  ScopedConfig config(cfg);
  // Created after the parsing, so it counts only the notices from Init.
  NoticeCatcher notices;
  TheLocale.Init();
  EXPECT_EQ(notices.Count(), 1);  // none.dta
  EXPECT_STREQ(Localize("greeting", nullptr), "hello");
  EXPECT_STREQ(Localize("both", nullptr), "from b");
  EXPECT_EQ(TheLocale.File(), Symbol("ui/eng/a.dta"));
}
