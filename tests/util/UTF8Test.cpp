/*
 * Checks the conversions between UTF-8, single-byte text and 16-bit or wide units, along with case
 * changes and the removal of spaces. Characters that the target form can't hold, and malformed
 * bytes, come out as a substitute character instead of stopping the conversion. Tables drive the
 * decoder and case tests; several others pass a size limit that forces a cut and check that the
 * shortened text still ends properly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/String.h"
#include "util/UTF8.h"

TEST(UTF8, DecodeIsBoundedAndValidated) {
  struct Case {
    const char* bytes;
    unsigned short code;
    int used;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", '*', 1},  // beyond 16 bits
      {"\xC3", '*', 1},              // the terminator is no continuation byte
      {"\xE2\x82", '*', 1},
      {"\xC3\x41", '*', 1},          // nor is a letter
      {"\xA9", '*', 1},              // a stray continuation byte
      {"\xC0\x80", '*', 1},          // overlong
      {"\xE0\x80\x80", '*', 1},
  };
  for (const Case& c : cases) {
    unsigned short code = 0;
    // Bad input yields '*' and uses one byte, so a caller's loop still moves on and tries again at
    // the next byte. Starting code at 0 shows that the decoder wrote it.
    EXPECT_EQ(DecodeUTF8(code, c.bytes), c.used) << c.bytes;
    EXPECT_EQ(code, c.code) << c.bytes;
  }
}

TEST(UTF8, EncodeAndCount) {
  String out;
  EXPECT_EQ(EncodeUTF8(out, 'a'), 1);
  EXPECT_STREQ(out.c_str(), "a");
  EXPECT_EQ(EncodeUTF8(out, 0xE9), 2);
  EXPECT_STREQ(out.c_str(), "\xC3\xA9");
  EXPECT_EQ(EncodeUTF8(out, 0xFFFF), 3);
  EXPECT_STREQ(out.c_str(), "\xEF\xBF\xBF");
  EXPECT_EQ(EncodeUTF8(out, 0x10000), 1);
  EXPECT_STREQ(out.c_str(), "*");
  EXPECT_EQ(UTF8StrLen("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(UTF8StrLen(""), 0);
  EXPECT_EQ(UTF8StrLen("\xC3"), 1);
}

TEST(UTF8, EightBitAndWideForms) {
  char buf[8];
  UTF8toASCIIs(buf, sizeof(buf), "caf\xC3\xA9 \xE2\x82\xAC!!!", '?');
  EXPECT_EQ(std::string(buf), "caf\xE9 ?!");  // 7 code points and the terminator
  // The whole text would take 1 + 2 + 2 bytes and a terminator, 6 in all; the limit of 5 drops the
  // last character rather than splitting it.
  ASCIItoUTF8(buf, 5, "a\xE9\xE9");
  EXPECT_EQ(std::string(buf), "a\xC3\xA9");  // the second one does not fit

  unsigned short wide[8];
  UTF8toUTF16(wide, "h\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(std::vector<unsigned short>(wide, wide + 4), (std::vector<unsigned short>{'h', 0xE9, 0x20AC, 0}));
  UTF8toUTF16(wide, 3, "abcdef");
  EXPECT_EQ(std::vector<unsigned short>(wide, wide + 3), (std::vector<unsigned short>{'a', 'b', 0}));
  wchar_t w[4];
  UTF8toWChar_t(w, "\xC3\xA9x");
  EXPECT_EQ(std::wstring(w), std::wstring(L"\u00e9x"));

  const unsigned short units[] = {'o', 0xE9, 0x20AC, 0};
  EXPECT_EQ(std::string(WideCharToChar(units)), "o\xE9*");
  EXPECT_EQ(WideCharToChar(nullptr), nullptr);

  std::vector<unsigned short> v;
  ASCIItoWideVector(v, "a\xE9");
  EXPECT_EQ(v, (std::vector<unsigned short>{'a', 0xE9}));
  v.push_back(0x20AC);
  String s;
  WideVectorToASCII(s, v);
  EXPECT_STREQ(s.c_str(), "a\xE9*");
  // The result counts bytes without the terminator: 1 + 2 + 3 = 6.
  EXPECT_EQ(WideVectorToUTF8(v, s), 6);
  EXPECT_STREQ(s.c_str(), "a\xC3\xA9\xE2\x82\xAC");
}

TEST(UTF8, CaseChanges) {
  // A shift of 0x20 changes case above ASCII as well. It takes 0xD7 to 0xF7 though neither is a
  // letter, while 0xFF, whose capital lies beyond 8 bits, stays as it is.
  struct Case {
    unsigned short code;
    bool lower;
    const char* want;
  } cases[] = {
      {'A', true, "a"},        {'z', false, "Z"},          {'1', true, "1"},
      {0xC9, true, "\xC3\xA9"}, {0xD7, true, "\xC3\xB7"},   {0xE9, false, "\xC3\x89"},
      {0xFF, false, "\xC3\xBF"}, {0x20AC, true, "\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    char out[4] = {};
    int n = c.lower ? UTF8ToLower(c.code, out) : UTF8ToUpper(c.code, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.want) << c.code;
  }
}

TEST(UTF8, RemoveSpaces) {
  char buf[64];
  UTF8RemoveSpaces(buf, sizeof(buf), "   two  spaced   words ");
  EXPECT_STREQ(buf, "two spaced words");
  UTF8RemoveSpaces(buf, 6, "abcdefgh");
  EXPECT_STREQ(buf, "abc");  // stops while fewer than 4 bytes remain
  UTF8RemoveSpaces(buf, sizeof(buf), "    ");
  EXPECT_STREQ(buf, "");
}
