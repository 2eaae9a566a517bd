/*
 * Runs the path helpers on tables of inputs beside the exact text each should give: joining a path
 * to a root, finding the way from one path to another, splitting names, matching wildcards and
 * swapping a language folder. Several tests close a loop, feeding one helper's result into
 * another, so a change in how paths are joined also shows up in the relative and stream tests.
 * Failures are labelled with the row's own inputs. Refused paths are judged by two signs together,
 * an empty result and a caught notice.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/System.h"
#include "script/DirLoader.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "util/FilePath.h"
#include "util/MemStream.h"

// The rows pin down how segments fold. With "a" and "../../c" the first ".." removes "a", the
// second has nothing left to remove and stays, giving "../c"; under "/a", "b/../.." uses up both
// names and leaves "/". A path starting with a slash replaces the root but keeps its drive.
TEST(Paths, MakePath) {
  struct { const char* root; const char* path; const char* want; } cases[] = {
      {"a/b", "../c", "a/c"},
      {"a", "../../c", "../c"},
      {".", "x/./y", "x/y"},
      {".", "/x", "/x"},
      {"c:/a", "/x", "c:/x"},
      {".", "A\\B.TXT", "a/b.txt"},
      {".", ".", "."},
      {".", "a/.hidden/b", "a/b"},
      {".", "../..", "../.."},
      {"/", "..", "/.."},
      {"c:/a", "b", "c:/a/b"},
      {"x", "d:/y", "d:/y"},
      {"/a", "b/../..", "/"},
      {"a//b/", "c", "a/b/c"},
      // A colon past the first segment belongs to a name, not to a drive.
      {".", ":a", ":a"},
      {"world", ":a/b", "world/:a/b"},
      {"c:/a", ":b", "c:/a/:b"},
  };
  for (auto& c : cases) EXPECT_STREQ(FileMakePath(c.root, c.path), c.want) << c.root << " + " << c.path;
}

TEST(Paths, APathBeginningWithAColonSavesAndReadsBackUnchanged) {
  // As a scene file stores a path (relative to the root it is read against) and reads it back.
  for (const char* root : {".", "world", "char/oskel"}) {
    for (const char* path : {":a", ":clips/x.clp", "b/:c"}) {
      SCOPED_TRACE(std::string(root) + " + " + path);
      // Declared inside the inner loop and before the paths, so that building, writing and reading
      // back all happen under the same tracker, and each pass starts with a new one.
      FilePathTracker tracker(root);
      FilePath once(path);
      MemStream s;
      WriteFilePath(s, once);
      // Writing left the position at the end of the stream; the read has to start at the first
      // byte written.
      s.Seek(0, BinStream::kSeekBegin);
      FilePath back;
      ReadFilePath(s, back);
      // Compared with the built path rather than the literal, because building may already have
      // changed the text.
      EXPECT_STREQ(back.c_str(), once.c_str());
    }
  }
}

// The pointer returned by one call goes straight into the next, first as root and then as path, so
// the function must cope with arguments that may lie in the storage it writes its result to.
TEST(Paths, MakePathAcceptsItsOwnResult) {
  const char* p = FileMakePath("a", "b");
  EXPECT_STREQ(FileMakePath(p, "c"), "a/b/c");
  // Made again because the call in between may have replaced the text behind the old pointer.
  p = FileMakePath("a", "b");
  EXPECT_STREQ(FileMakePath("x", p), "x/a/b");
}

// Two separate limits. Forty "d/" segments come to only 80 characters, far below the length
// accepted elsewhere, so they are refused for their number; the 300 letters are a single segment
// refused for its length. Each refusal gives one notice, hence two.
TEST(Paths, OverlongPathsAreRefused) {
  NoticeCatcher notices;
  std::string deep;
  for (int i = 0; i < 40; i++) deep += "d/";
  EXPECT_STREQ(FileMakePath(".", deep.c_str()), "");
  EXPECT_STREQ(FileMakePath(".", std::string(300, 'x').c_str()), "");
  EXPECT_EQ(notices.Count(), 2);
}

TEST(Paths, MakePathAtTheBufferLimit) {
  // A drive alone becomes "<drive>:.": one character more than was given.
  std::string d253(253, 'd'), d254(254, 'd');
  // The longest text that fits has 255 characters, counted before a leading "./" is folded away.
  // 253 letters and ":" grow to 255 with the added "." and pass; 254 letters and ":" would need
  // 256 and are refused.
  struct {
    std::string root, path, want;  // an empty want: refused with a notice
  } cases[] = {
      {".", d253 + ":", d253 + ":."},
      {".", d254 + ":", ""},
      {d254 + ":", "", ""},
      {d253 + ":", "", d253 + ":."},
      {".", d253 + ":/", d253 + ":/"},
      {".", std::string(255, 'x'), ""},  // "./" before it
      {".", std::string(253, 'x'), std::string(253, 'x')},
  };
  for (auto& c : cases) {
    // A new catcher for each row keeps the count to that row's notices alone.
    NoticeCatcher notices;
    EXPECT_EQ(FileMakePath(c.root.c_str(), c.path.c_str()), c.want) << c.root << " + " << c.path;
    EXPECT_EQ(notices.Count(), c.want.empty() ? 1 : 0) << c.root << " + " << c.path;
  }
}

// The result climbs once for each base segment that is not shared, then descends: from "songs/a"
// to "songs/b/c.mid" only "songs" is shared, so one ".." leaves "a" and "b/c.mid" follows.
TEST(Paths, RelativePath) {
  struct Case {
    const char *base, *path, *want;
    bool readsBack;  // FileMakePath(base, want) gives path again
  };
  const Case cases[] = {
      {"songs/a", "songs/b/c.mid", "../b/c.mid", true},
      {"a/b", "a/b", ".", true},
      {"a/b/c", "a", "../..", true},
      {"a", "", "", false},
      // Paths relative to the data root share it whatever their first folders (a scene in
      // world/shared naming a file under char/ must read it back from there).
      {"x/y", "z/w", "../../z/w", true},
      {"world/shared", "char/dorvil/dorvil.vesk", "../../char/dorvil/dorvil.vesk", true},
      {".", "px/crowd.vesk", "px/crowd.vesk", true},
      {"a", ".", "..", true},
      {"../a", "../b/c", "../b/c", true},
      // Paths that share no root stay as they are.
      {"/x/y", "/z/w", "/z/w", true},
      {"c:/x", "d:/x", "d:/x", true},
      {"x/y", "/z/w", "/z/w", true},
      {"../a", "b", "b", false},  // no name climbs back from above the root
  };
  for (const Case& c : cases) {
    std::string got = FileRelativePath(c.base, c.path);
    EXPECT_EQ(got, c.want) << c.base << " -> " << c.path;
    if (c.readsBack) { EXPECT_STREQ(FileMakePath(c.base, got.c_str()), c.path) << c.base << " + " << got; }
  }
}

// Only the last segment counts for an extension, so the dot in "dir.x/name" gives none, and the
// last dot is the one that splits: "b.c.d" has the base "b.c". A missing folder, or a null name,
// gives ".".
TEST(Paths, NameSplitting) {
  EXPECT_STREQ(FileGetPath("name"), ".");
  EXPECT_STREQ(FileGetPath("/abc"), "/");
  EXPECT_STREQ(FileGetPath("c:/abc"), "c:/");
  EXPECT_STREQ(FileGetPath("a/b/c"), "a/b");
  EXPECT_STREQ(FileGetPath(nullptr), ".");
  EXPECT_STREQ(FileGetExt("dir.x/name"), "");
  EXPECT_STREQ(FileGetExt("a.tar.gz"), "gz");
  EXPECT_STREQ(FileGetDrive("c:/x"), "c");
  EXPECT_STREQ(FileGetDrive("x/y"), "");
  EXPECT_STREQ(FileGetBase("a/b/song.mid"), "song");
  EXPECT_STREQ(FileGetBase("a\\b.c.d"), "b.c");
  EXPECT_STREQ(FileGetName("a/b/c.txt"), "c.txt");
  EXPECT_STREQ(FileGetName("a\\b"), "b");
}

TEST(Paths, Match) {
  struct { const char* name; const char* pattern; bool want; } cases[] = {
      {"a/b.dta", "*.dta", false}, {"a/b.dta", "&.dta", true}, {"", "*", true},
      {"b.dta", "*.dta", true},    {"a\\b", "a/b", true},      {"a/b", "a?b", false},
      {"abc", "a?c", true},        {"abc", "ab", false},       {"ab", "abc", false},
      {"ABC", "abc", false},       {"a/x/b.mid", "a/*/b.mid", true}, {"a/x/y/b.mid", "a/*/b.mid", false},
      {"ab", "a*", true},          {"ab", "*b", true},         {"a/b", "a*b", false},
      {"a/b", "a&b", true},        {"a/b", "a&/b", true},      {"a//b", "a&b", true},
      {"", "&", true},             {"", "?", false},           {"", "**", true},
      {"a", "*?", true},           {"a", "?*", true},          {"a", "*?*?", false},
      {"x/", "x/*", true},         {"x", "x/*", false},        {"a\\b", "*", false},
      {"a\\b", "&", true},         {"a\\b", "a\\b", true},     {"a/b", "?/?", true},
      {"a/b/c.dta", "&/*.dta", true}, {"a/b/c.dta", "*/*.dta", false}, {"abab", "*ab", true},
      {"aab", "*a*b", true},       {"ab/ab", "*b/&a", false},  {"ab/ab", "*b/&b", true},
  };
  for (auto& c : cases) EXPECT_EQ(FileMatch(c.name, c.pattern), c.want) << c.name << " ~ " << c.pattern;
}

// The failing rows cost the most: the name has no "x", so a naive search would go through every
// way of sharing 13 letters among 47 stars before giving up.
TEST(Paths, MatchWithManyWildcards) {
  // Patterns whose wildcards a backtracking search would try in every combination.
  std::string stars(47, '*'), amps(40, '&'), name = "abcdefghijklm";
  std::string as(40, 'a');
  struct {
    std::string name, pattern;
    bool want;
  } cases[] = {
      {name, stars, true},
      {name, stars + "x", false},
      {name, stars + "m", true},
      {name + "/n", stars + "n", false},
      {name + "/n", amps + "n", true},
      {"a/b/c/d/e/f", amps + "/g", false},
      {as + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
      {as + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", true},
  };
  for (auto& c : cases) EXPECT_EQ(FileMatch(c.name.c_str(), c.pattern.c_str()), c.want) << c.name << " ~ " << c.pattern;
}

TEST(Paths, Localize) {
  // Only German is supported and there is no default: the English console leaves no language.
  DataArrayPtr cfg = List({ListNode({DataNode(Symbol("system")),
                                     ListNode({DataNode(Symbol("language")),
                                               ListNode({DataNode(Symbol("supported")),
                                                         ListNode({DataNode(Symbol("deu"))})})})})});
  ScopedConfig config(cfg.Ptr());
  const char* path = "ui/eng/a.dta";
  LanguageInit();
  // Both sides are plain pointers, so this asks for the very same pointer back, not merely equal
  // text.
  EXPECT_EQ(FileLocalize(path, nullptr), path);
  SetSystemLanguage("deu", false);
  EXPECT_STREQ(FileLocalize("x/ui/eng/a.dta", nullptr), "x/ui/deu/a.dta");
  // Only the first language folder is swapped; the second "eng" stays.
  EXPECT_STREQ(FileLocalize("/eng/eng/a", nullptr), "/deu/eng/a");
  // Without a slash before it, "eng" is not taken for a language folder.
  EXPECT_EQ(FileLocalize("eng/a.dta", nullptr), std::string("eng/a.dta"));
  char buf[256];
  // Again a comparison of pointers: given a buffer, the function returns that buffer.
  EXPECT_EQ(FileLocalize("a/eng/b", buf), buf);
  LanguageInit();
}
