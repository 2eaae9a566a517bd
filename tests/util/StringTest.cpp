/*
 * Pins down how String stores, edits, searches and prints text, and how the free helpers
 * SearchReplace and StrNCopy fill fixed buffers. Each test builds its own strings and checks the
 * results by value, so the tests share no state and may run in any order. Much of it fixes the
 * edges: null and empty arguments, positions past the end, sources inside the string's own
 * storage, and results cut to fit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "util/String.h"

TEST(String, ConstructAssignAndCompare) {
  String empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.capacity(), 0u);
  String a("hello"), b(Symbol("hello")), c(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, "hello");
  EXPECT_FALSE(a == static_cast<const char*>(nullptr));
  EXPECT_TRUE(String("abc") < String("abd"));
  a = "";
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.capacity(), 5u);  // capacity never shrinks
  // c was copied before a was cleared and must still hold "hello", so a copy may not share its
  // text with the source.
  a = c;
  a += " world";
  a += '!';
  EXPECT_EQ(a, "hello world!");
  EXPECT_EQ(a + "?", "hello world!?");
  EXPECT_EQ(String("x") + String("y"), "xy");
}

TEST(String, AssignAndAppendFromItsOwnText) {
  String a("abcdef");
  a = a.c_str() + 2;
  EXPECT_EQ(a, "cdef");
  // The source ends at the very terminator that the first appended character overwrites, so a loop
  // that looks for that terminator while appending in place would not find it.
  a += a.c_str();
  EXPECT_EQ(a, "cdefcdef");
  a += a.c_str() + 4;  // grows while reading its own storage
  EXPECT_EQ(a, "cdefcdefcdef");
}

TEST(String, ReserveResizeAndRindex) {
  String s("abc");
  s.reserve(50);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.rindex(-1), 'c');
  s.resize(1);
  EXPECT_EQ(s, "a");
  s.resize(10);
  EXPECT_EQ(s, "a");  // a shorter text is unchanged
}

TEST(String, Searches) {
  String s("abcabc");
  EXPECT_EQ(s.find('c'), 2);
  EXPECT_EQ(s.find('c', 3), 5);
  EXPECT_EQ(s.find('z'), -1);
  // The match at 1 lies before the start position, so the answer is 4, still counted from the
  // start of the text.
  EXPECT_EQ(s.find("bc", 2), 4);
  EXPECT_EQ(s.find("bc", 100), -1);
  EXPECT_EQ(s.find_first_of("xc", 0), 2);
  EXPECT_EQ(s.find_first_of(nullptr), -1);
  EXPECT_EQ(s.find_last_of('a'), 3);
  EXPECT_EQ(s.find_last_of("ab"), 4);
  EXPECT_EQ(s.find_last_of(static_cast<const char*>(nullptr)), -1);
  EXPECT_TRUE(s.contains("ca"));
  EXPECT_EQ(String("abab").rfind("ab"), 2);
  // "ab" stands at 0 here, yet the answer is -1, where std::string::rfind would give 0; the two
  // can't be swapped.
  EXPECT_EQ(String("abxa").rfind("ab"), -1);
  EXPECT_EQ(String("abab").rfind(""), -1);
}

TEST(String, SubstrAndSplit) {
  EXPECT_EQ(String("abcde").substr(2, 100), "cde");
  EXPECT_EQ(String("abcde").substr(1, 2), "bc");
  EXPECT_EQ(String("abcde").substr(7), "");
  String longText;
  longText.resize(0);
  for (int i = 0; i < 400; i++) longText += 'x';
  EXPECT_EQ(longText.substr(10, 300).length(), 300);

  std::vector<String> out;
  out.push_back("keep");
  // Empty pieces are dropped, and the result counts the whole vector: "keep" plus "a" and "b"
  // makes 3.
  EXPECT_EQ(String(",a,,b,").split(",", out), 3);
  EXPECT_EQ(out[1], "a");
  EXPECT_EQ(out[2], "b");
}

TEST(String, Editing) {
  String s("Hello World\xe9");
  s.ToLower();
  EXPECT_EQ(s, "hello world\xe9");
  s.ToUpper();
  EXPECT_EQ(s, "HELLO WORLD\xe9");
  s = "a.b.c";
  s.ReplaceAll('.', '/');
  EXPECT_EQ(s, "a/b/c");

  struct Case {
    const char* text;
    int pos, n;
    const char* with;
    const char* expect;
  };
  const Case cases[] = {
      {"abcdef", 1, 2, "X", "aXdef"},        // shorter: in place
      {"abcdef", 1, 2, "XYZW", "aXYZWdef"},  // longer: new storage
      {"abcdef", 4, 100, "", "abcd"},        // n past the end
      {"abc", 3, 0, "de", "abcde"},
      {"", 0, 0, "x", "x"},
  };
  for (const Case& c : cases) {
    String t(c.text);
    t.replace(c.pos, c.n, c.with);
    EXPECT_EQ(t, c.expect) << c.text;
  }

  s = "abcdef";
  s.erase(2, 2);
  EXPECT_EQ(s, "abef");
  s.erase(3);
  EXPECT_EQ(s, "abe");
  s.insert(1, 3, '-');
  EXPECT_EQ(s, "a---be");
  s.insert(0, "<<");
  EXPECT_EQ(s, "<<a---be");
  unsigned cap = s.capacity();
  s.erase();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.capacity(), cap);

  String x("x"), y("yy");
  x.swap(y);
  EXPECT_EQ(x, "yy");
  EXPECT_EQ(y, "x");
}

TEST(String, StreamOutputAppends) {
  String s("n=");
  s << 42 << " f=" << 1.5f << " " << true;
  EXPECT_EQ(s, "n=42 f=1.50 true");
}

TEST(StringHelpers, SearchReplaceAndStrNCopy) {
  char dst[64];
  EXPECT_TRUE(SearchReplace("a-b-c", "-", "+=", dst));
  EXPECT_STREQ(dst, "a+=b+=c");
  EXPECT_FALSE(SearchReplace("abc", "x", "y", dst));
  EXPECT_STREQ(dst, "abc");
  EXPECT_FALSE(SearchReplace("abc", "", "y", dst));
  EXPECT_STREQ(dst, "abc");
  char small[6];
  // Six bytes hold five characters and the terminator, so the second "++" is cut in half; the
  // result is still true because a replacement was made.
  EXPECT_TRUE(SearchReplace("a-b-c-d", "-", "++", small, sizeof(small)));
  EXPECT_STREQ(small, "a++b+");

  char buf[4];
  EXPECT_TRUE(StrNCopy(buf, "abc", 4));
  EXPECT_STREQ(buf, "abc");
  // The size counts the terminator: "abcd" needs 5 bytes, so three characters are kept and false
  // reports the cut.
  EXPECT_FALSE(StrNCopy(buf, "abcd", 4));
  EXPECT_STREQ(buf, "abc");
}
