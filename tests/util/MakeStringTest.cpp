/*
 * Checks the printf-like formatter against the C library where the two should agree, and against
 * fixed texts where it differs on purpose. It differs because it knows the type of each value: a
 * mismatched conversion prints something sensible instead of misreading memory. Results live in a
 * small ring of buffers per thread, so a returned pointer holds only until later calls come round
 * to its buffer. Tests that need a result for longer copy it into a string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "util/MakeString.h"
#include "util/String.h"

TEST(MakeString, ConversionsMatchTheCLibrary) {
  struct Case {
    const char* fmt;
    int value;
  };
  // The trailing bars make padding on the right visible in a failure message.
  const Case ints[] = {
      {"%d", -42},   {"%5d|", 42},  {"%-5d|", 42}, {"%05d", -42},  {"%+d", 7},   {"% d", 7},
      {"%.3d", 5},   {"%.0d|", 0},  {"%x", 255},   {"%#X", 255},   {"%#o", 8},   {"%o", 0},
      {"%u", -1},    {"%08x", 48879}, {"%c", 65},  {"%3c|", 66},   {"%#x", 0},   {"%-+6d|", 3},
      {"%i", 12},    {"%.5x", 255}, {"%+05d", 12},
  };
  for (const Case& c : ints) {
    char want[64];
    std::snprintf(want, sizeof(want), c.fmt, c.value);
    EXPECT_STREQ(MakeString(c.fmt, c.value), want) << c.fmt;
  }
  const char* floats[] = {"%f", "%.2f", "%8.3f|", "%-8.1f|", "%e", "%G", "%+.1f", "%g"};
  for (const char* f : floats) {
    char want[64];
    // The library gets a double and MakeString a float. They differ by about 0.0000001, which is
    // below the last digit these formats print.
    std::snprintf(want, sizeof(want), f, 3.14159);
    EXPECT_STREQ(MakeString(f, 3.14159f), want) << f;
  }
  EXPECT_STREQ(MakeString("[%s|%6s|%-6s|%.2s]", "abc", "ab", "ab", "abc"), "[abc|    ab|ab    |ab]");
}

TEST(MakeString, LengthLettersAndWideValues) {
  EXPECT_STREQ(MakeString("%ld %lu %lld %zu %hd", -1, 5u, int64_t(-9000000000), size_t(3), 2),
               "-1 5 -9000000000 3 2");
  // The value's own type sets the width, not the length letters: a plain %u prints all of 2 to the
  // power 40.
  EXPECT_STREQ(MakeString("%u", uint64_t(1) << 40), "1099511627776");
  EXPECT_STREQ(MakeString("%x", 0xFFFFFFFFu), "ffffffff");
  // The conversion decides the sign, so the same 32 bits that print as ffffffff with %x are -1
  // here.
  EXPECT_STREQ(MakeString("%d", 0xFFFFFFFFu), "-1");
  EXPECT_STREQ(MakeString("%lf", 2.5f), "2.500000");
  EXPECT_STREQ(MakeString("%d %d", true, 'A'), "1 65");
}

TEST(MakeString, PercentSignsAndLeftoverFormat) {
  EXPECT_STREQ(MakeString("%d%%", 5), "5%");
  // With no values the format is copied as it stands, so both signs stay. In the line above, a
  // value is given and the pair after its conversion becomes one sign.
  EXPECT_STREQ(MakeString("100%% done"), "100%% done");
  EXPECT_STREQ(MakeString("%d and %d", 1), "1 and %d");
  // Surplus values are dropped without a trace in the output.
  EXPECT_STREQ(MakeString("%d", 1, 2, 3), "1");
  EXPECT_STREQ(MakeString("value %", 3), "value %");
  EXPECT_STREQ(MakeString(nullptr, 3), "");
}

TEST(MakeString, WrongKindsPrintSafely) {
  int x = 0;
  // On a mismatch the value is printed according to its own type.
  EXPECT_STREQ(MakeString("%s", 42), "42");
  EXPECT_STREQ(MakeString("%s|%d", 1.5f, "txt"), "1.5|txt");
  EXPECT_STREQ(MakeString("%f", "abc"), "abc");
  EXPECT_STREQ(MakeString("%p", static_cast<void*>(nullptr)), "0x0");
  std::string p = MakeString("%p", static_cast<void*>(&x));
  EXPECT_EQ(p.substr(0, 2), "0x");
  char want[32];
  // The expected digits are built by hand because the host's own %p differs between platforms.
  std::snprintf(want, sizeof(want), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&x)));
  EXPECT_EQ(p.substr(2), want);
}

TEST(MakeString, PercentNAndStarAreRefused) {
  NoticeCatcher notices;
  // A refused conversion uses up its value and prints nothing, and the text after it goes on. Each
  // refusal gives one notice.
  EXPECT_STREQ(MakeString("a%nb", 5), "ab");
  EXPECT_STREQ(MakeString("[%*d]", 5), "[]");
  EXPECT_STREQ(MakeString("[%k]", 5), "[]");
  EXPECT_EQ(notices.Count(), 3);
}

TEST(MakeString, NodesAreReadByTheConversionsKind) {
  NoticeCatcher notices;
  DataNode sym(Symbol("abc")), str("text"), i(7), f(2.5f);
  EXPECT_STREQ(MakeString("%s %s", sym, str), "abc text");
  EXPECT_STREQ(MakeString("%d %f %.2g", i, i, f), "7 7.000000 2.5");
  EXPECT_STREQ(MakeString("%ld %x %e", i, i, i), "7 7 7.000000e+00");
  EXPECT_EQ(notices.Count(), 0);
  EXPECT_STREQ(MakeString("%d", f), "2");  // an integer read of a float truncates, with a notice
  // An integer node has no string to give, so nothing is printed and a second notice is raised.
  EXPECT_STREQ(MakeString("[%s]", i), "[]");
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_STREQ(MakeString("%d", i, sym), "7");
}

TEST(MakeString, OutputIsCutAtTheBuffer) {
  std::string big(3000, 'x');
  std::string out = MakeString("%s%d", big.c_str(), 5);
  EXPECT_EQ(out.size(), size_t(FormatString::kBufSize - 1));
  // The padding alone is wider than the buffer, so the cut must also hold inside a single
  // conversion, and the later ones must not write past the end.
  out = MakeString("%5000d|%.4000f|%s", 1, 1.0f, "tail");
  EXPECT_EQ(out.size(), size_t(FormatString::kBufSize - 1));
  std::string longFormat(3000, 'y');
  EXPECT_EQ(std::string(MakeString(longFormat.c_str())).size(), 2047u);
}

TEST(MakeString, RingOfEightBuffersPerThread) {
  const char* texts[9];
  for (int i = 0; i < 9; i++) texts[i] = MakeString("text %d", i);
  // Starts at 1 because the ninth call has overwritten the first text.
  for (int i = 1; i < 8; i++) EXPECT_EQ(std::string(texts[i]), "text " + std::to_string(i));
  EXPECT_EQ(texts[8], texts[0]);

  const char* mine = MakeString("main %d", 1);
  // Twenty calls would go round the ring more than twice and overwrite mine if the threads shared
  // it.
  std::thread other([] {
    for (int i = 0; i < 20; i++) MakeString("other %d", i);
  });
  other.join();
  EXPECT_STREQ(mine, "main 1");
}

TEST(MakeString, AFormatFromTheRingIsCopiedFirst) {
  // The doubled sign becomes a single one, so fmt reads x-%d and is itself a usable format.
  const char* fmt = MakeString("%s-%%d", "x");
  for (int i = 0; i < 6; i++) MakeString("filler");
  // This call takes the buffer fmt lives in.
  EXPECT_STREQ(MakeString(fmt, 3), "x-3");
}

TEST(FormatString, StringAndSymbolValues) {
  FormatString fs("%s/%s");
  fs << String("a") << Symbol("b");
  EXPECT_STREQ(fs.Str(), "a/b");
}
