/*
 * Checks how compiled script files are located, read, verified against digests and unfolded into
 * arrays. A text path such as config/a.dta is mapped to its binary in the gen folder, the bytes
 * are unscrambled, and directives stored as nodes are carried out while loading, unless the data
 * comes from outside the disc. The fixture gives each test a temporary disc and clears the
 * checksum table around it, since that table, the macros and the conditional state are shared by
 * the whole process. Reads that should end the program run in a child process, whose exit status
 * tells the possible outcomes apart.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "script/DataRead.h"
#include "script/ScriptRun.h"
#include "script/ScriptTestUtil.h"
#include "support/ArkDisc.h"
#include "support/CompiledScript.h"
#include "support/NoticeCatcher.h"
#include "support/TempDir.h"
#include "support/TempDisc.h"
#include "util/FileChecksum.h"
#include "util/FileStream.h"
#include "util/MemStream.h"
#include "util/String.h"

namespace {
// Makes a symbol node; a DataNode built straight from a C string is a text node instead.
DataNode DataFileSym(const char* s) { return DataNode(Symbol(s)); }

class DataFileTest : public testing::Test {
 protected:
  // The checksum table is process-wide, so it is cleared on both sides of a test: a table left
  // behind would make the next test's files fail for want of an entry.
  void SetUp() override { ClearFileChecksumData(); }
  void TearDown() override { ClearFileChecksumData(); }

  // Writes the array as the binary form at path (relative to the disc).
  void WriteDtb(const std::string& path, const DataArrayPtr& a, int seed = 7) {
    std::filesystem::create_directories(std::filesystem::path(mDisc.File(path)).parent_path());
    FileStream out(path.c_str(), FileStream::kWrite, false);
    WriteCacheStream(out, a.Ptr(), seed);
  }

  // Compiles script text (directives kept as nodes) into its binary form at path.
  void WriteDta(const std::string& path, const char* text) { WriteCompiledScript(mDisc, path, text); }

  // Reads the binary form of path and gives its shape; "<null>" when none.
  std::string ReadFileShape(const char* path) {
    // The array comes back with a reference that the caller owns, hence the Release once the shape
    // has been taken.
    DataArray* a = DataReadFile(path);
    if (!a) return "<null>";
    std::string s = ShapeNodes(a);
    a->Release();
    return s;
  }

  TempDisc mDisc;
};

std::string DataFilePrinted(const DataArray* a) {
  String out;
  // A null array prints as empty text, so a failed read shows up as a mismatch and not as a crash.
  if (a) a->Print(out, kDataArray, true);
  return out.c_str();
}
}  // namespace

// The gen folder goes in just before the file name and only the last extension changes, so
// a/b.c.dta becomes a/gen/b.c.dtb. A bare name gets a leading ./ and a path already in binary form
// is left alone.
TEST(CachedDataFile, MapsToTheGenFolder) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"config/x.dta", "config/gen/x.dtb"},
      {"x.dta", "./gen/x.dtb"},
      {"ui/eng/locale.dta", "ui/eng/gen/locale.dtb"},
      {"already/gen/y.dtb", "already/gen/y.dtb"},
      {"a/b.c.dta", "a/gen/b.c.dtb"},
  };
  for (const Case& c : cases) {
    // Starts false, so the true expected below can only have been set by the call.
    bool binary = false;
    EXPECT_STREQ(CachedDataFile(c.path, binary), c.want) << c.path;
    EXPECT_TRUE(binary);
  }
}

TEST_F(DataFileTest, ReadsTheScrambledBinaryFormBesideTheTextFile) {
  DataArrayPtr a = List({ListNode({DataFileSym("key"), 3}), DataNode("text")});
  WriteDtb("config/gen/a.dtb", a);
  // Scrambled on disc: the text does not appear in the clear.
  EXPECT_EQ(mDisc.Read("config/gen/a.dtb").find("text"), std::string::npos);
  DataArray* read = DataReadFile("config/a.dta");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(DataFilePrinted(read), DataFilePrinted(a.Ptr()));
  // Named after the path as given, so that includes resolve beside the text file.
  EXPECT_EQ(read->File(), Symbol("config/a.dta"));
  EXPECT_EQ(read->Array(0)->File(), Symbol("config/a.dta"));
  read->Release();
  // The read opened a batch of its own and must have closed it; a batch left open would keep
  // handing out the same arrays.
  EXPECT_FALSE(DataReading());
}

TEST_F(DataFileTest, AMissingFileGivesNullAndLeavesNoBatchOpen) {
  EXPECT_EQ(DataReadFile("config/missing.dta"), nullptr);
  EXPECT_FALSE(DataReading());
}

TEST_F(DataFileTest, WithinABatchEachFileIsReadOnce) {
  WriteDtb("gen/shared.dtb", List({1, 2}));
  BeginDataRead();
  DataArray* first = DataReadFile("shared.dta");
  // Another spelling of the same path gives the same array, so files are matched after the path is
  // normalised. Each call still hands out its own reference, which is why first and second are
  // both released.
  DataArray* second = DataReadFile("./shared.dta");
  EXPECT_EQ(first, second);
  EXPECT_EQ(DataReadFile("missing.dta"), nullptr);
  EXPECT_EQ(DataReadFile("missing.dta"), nullptr);
  FinishDataRead();
  DataArray* third = DataReadFile("shared.dta");
  // The first array is still held here, so its memory cannot have been reused and a different
  // address proves a fresh read.
  EXPECT_NE(third, first);
  EXPECT_EQ(DataFilePrinted(third), DataFilePrinted(first));
  first->Release();
  second->Release();
  third->Release();
}

TEST_F(DataFileTest, DamagedFilesAreRefused) {
  WriteDtb("gen/ok.dtb", List({1, DataFileSym("two"), DataNode("three")}));
  std::string bytes = mDisc.Read("gen/ok.dtb");
  // Dropping the last three bytes leaves an array that starts well but cannot be completed.
  mDisc.Write("gen/cut.dtb", bytes.substr(0, bytes.size() - 3));
  mDisc.Write("gen/empty.dtb", "");
  NoticeCatcher notices;
  EXPECT_EQ(DataReadFile("cut.dta"), nullptr);
  EXPECT_EQ(DataReadFile("empty.dta"), nullptr);
  EXPECT_GE(notices.Count(), 2);
}

namespace {
// Registers the digest of the bytes for the table entry.
void RegisterDigest(const std::string& bytes, const char* entry) {
  // Static, so the table is still alive after this returns. It has one entry, so each call
  // replaces the file registered before.
  static FileChecksum table[1];
  table[0].file = entry;
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), table[0].checksum);
  SetFileChecksumData(table, 1);
}
}  // namespace

TEST_F(DataFileTest, TheDigestIsCheckedAsTheFileIsRead) {
  // In this style the child process runs the test again from its start up to the death statement,
  // so the setup before each one must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteDtb("config/gen/c.dtb", List({1, 2, 3}));
  RegisterDigest(mDisc.Read("config/gen/c.dtb"), "./config/gen/c.dtb");
  DataArray* ok = DataReadFile("config/c.dta");
  ASSERT_NE(ok, nullptr);
  ok->Release();

  // One byte changed anywhere, even after the array, is disc error 3: the program ends.
  std::string bytes = mDisc.Read("config/gen/c.dtb");
  for (size_t at : {bytes.size() - 1, size_t(5)}) {
    std::string altered = bytes;
    altered[at] = char(altered[at] ^ 0x40);
    // Status 1 can only come from the failure: a read that returned would go on to exit with 0 and
    // fail the match.
    EXPECT_EXIT(
        {
          mDisc.Write("config/gen/c.dtb", altered);
          DataReadFile("config/c.dta");
          std::exit(0);
        },
        testing::ExitedWithCode(1), "Checksum failure for file ./config/gen/c.dtb")
        << at;
  }
  // A byte added after the array fails as well, so the digest covers the file up to its very end.
  EXPECT_EXIT(
      {
        mDisc.Write("config/gen/c.dtb", bytes + "x");
        DataReadFile("config/c.dta");
        std::exit(0);
      },
      testing::ExitedWithCode(1), "Checksum failure");
  // A file the table lacks is a data error too.
  WriteDtb("gen/other.dtb", List({1}));
  EXPECT_EXIT(
      {
        DataReadFile("other.dta");
        std::exit(0);
      },
      testing::ExitedWithCode(1), "No checksum found for file ./gen/other.dtb");
}

TEST_F(DataFileTest, AFileWhoseDigestFailsRunsNothingInIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteDta("config/run.dta", "(a 1)");
  // The digest is taken from the harmless script, before the file is written again with an autorun
  // in it.
  RegisterDigest(mDisc.Read("config/gen/run.dtb"), "./config/gen/run.dtb");
  // Were its autorun run, the altered file would end the program with status 0.
  WriteDta("config/run.dta", "(a 1) #autorun {exit}");
  // Three outcomes are told apart: status 1 for the failed digest, 0 if the autorun ran, 2 if the
  // read simply returned. Getting 1 shows that the digest is settled before any directive runs.
  EXPECT_EXIT(
      {
        DataReadFile("config/run.dta");
        std::exit(2);
      },
      testing::ExitedWithCode(1), "Checksum failure for file ./config/gen/run.dtb");
}

TEST_F(DataFileTest, AReadThatEndsEarlyIsRefusedCheckedOrNot) {
  // The index claims more bytes than the ark holds, as a damaged patch index may.
  std::string bytes = CompiledScript("(a 1)") + std::string(200000, 0);
  for (bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    ArkDisc disc;
    disc.Pack({{"config/gen/short.dtb", bytes}});
    // Leaves the ark as many bytes as the script alone has, while the index still counts the
    // padding.
    std::filesystem::resize_file(disc.Dir().File("gen/main_wii_0.ark"), bytes.size() - 200000);
    ClearFileChecksumData();
    // The digest is that of the full bytes, yet a short read must give a notice and null here, not
    // the program's end.
    if (checked) RegisterDigest(bytes, "./config/gen/short.dtb");
    NoticeCatcher notices;
    EXPECT_EQ(DataReadFile("config/short.dta"), nullptr);
    EXPECT_TRUE(notices.Saw("config/gen/short.dtb ends early")) << notices.Last();
    EXPECT_FALSE(DataReading());
  }
}

TEST_F(DataFileTest, DownloadedAndStoredFilesAreNeverCheckedAndRunNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteDta("nand/gen/list.dtb", "(song 1) #autorun {exit}");
  // The table has no entry for the list, so checking it would end the child with status 1. The
  // autorun would end it with 0, and a wrong shape gives 6; only 5 means it was read unchecked
  // with the directive refused.
  static FileChecksum table[1] = {{"./other.dtb", {}}};
  EXPECT_EXIT(
      {
        SetFileChecksumData(table, 1);
        DataArray* a = DataReadFile("nand/list.dta");
        bool ok = a && ShapeNodes(a) == "('song' 1)";
        if (a) a->Release();
        std::_Exit(ok ? 5 : 6);
      },
      testing::ExitedWithCode(5), "#autorun refused in outside data");
}

// With no table set, bytes after the array are ignored; the same kind of addition ends the program
// once a digest is registered.
TEST_F(DataFileTest, WithoutATableNothingIsChecked) {
  WriteDtb("gen/plain.dtb", List({1}));
  std::string bytes = mDisc.Read("gen/plain.dtb");
  mDisc.Write("gen/plain.dtb", bytes + "trailing");
  DataArray* a = DataReadFile("plain.dta");
  ASSERT_NE(a, nullptr);
  a->Release();
}

TEST(DataFile, WriteAndReadACacheStream) {
  DataArrayPtr a = List({DataFileSym("a"), ListNode({DataNode("b")})});
  MemStream s;
  WriteCacheStream(s, a.Ptr(), 12345);
  s.Seek(0, BinStream::kSeekBegin);
  // The reader is not told the seed, so the stream alone has to be enough to unscramble it.
  DataArray* back = ReadCacheStream(s, "mem.dta");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(DataFilePrinted(back), DataFilePrinted(a.Ptr()));
  EXPECT_EQ(back->File(), Symbol("mem.dta"));
  back->Release();
}

TEST_F(DataFileTest, DirectivesAreCarriedOutWhileLoading) {
  // The rows run in order and share macros: the first defines kBinA, the next two test it, and the
  // fifth removes it. A use before the definition stays a symbol, and a #define inside a skipped
  // branch has no effect, so kBinB is left as it is.
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"(a kBinA) #define kBinA (1 2) (b kBinA)", "('a' 'kBinA') ('b' 1 2)"},
      {"#ifdef kBinA (yes) #else (no) #endif", "('yes')"},
      {"#ifndef kBinA (yes) #else (no) #endif", "('no')"},
      {"#ifdef kBinMissing #define kBinB (3) (hidden) #endif (kBinB)", "('kBinB')"},
      {"#undef kBinA (kBinA)", "('kBinA')"},
      {"#autorun {set $bin_autorun 7} (after)", "('after')"},
      {"(x) #include missing.dta (y)", "('x') ('y')"},
      {"(x #include sub/part.dta)", "('x' 'from_part' 1)"},
      {"(k (v 1)) #merge sub/merge.dta (z)", "('k' ('v' 1) ('w' 2)) ('m' 3) ('z')"},
  };
  WriteDta("config/sub/gen/part.dtb", "from_part 1");
  // Merged into (k (v 1)): the v already there wins over 9, the missing w joins k, and the new m
  // is appended.
  WriteDta("config/sub/gen/merge.dtb", "(k (v 9) (w 2)) (m 3)");
  for (const Case& c : cases) {
    WriteDta("config/gen/d.dtb", c.text);
    EXPECT_EQ(ReadFileShape("config/d.dta"), c.shape) << c.text;
  }
  EXPECT_EQ(DataVariable("bin_autorun")->Int(), 7);
  DataSetMacro("kBinA", nullptr);
}

TEST_F(DataFileTest, RepeatedIncludesShareOneArrayWithinARead) {
  WriteDta("gen/shared_part.dtb", "(shared 1)");
  WriteDta("gen/twice.dtb", "#include shared_part.dta #include shared_part.dta");
  DataArray* a = DataReadFile("twice.dta");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Size(), 2);
  // Both includes put the same array into the result, so a change made through one element would
  // show in the other.
  EXPECT_EQ(a->Array(0), a->Array(1));
  a->Release();
  // A file that includes itself reads once more and stops there.
  WriteDta("gen/self.dtb", "(s) #include self.dta");
  NoticeCatcher notices;
  EXPECT_EQ(ReadFileShape("self.dta"), "('s') ('s')");
  EXPECT_NE(notices.Last().find("includes itself"), std::string::npos);
}

TEST_F(DataFileTest, AnUnbalancedConditionalStaysInForceForTheNextFile) {
  WriteDta("gen/open.dtb", "(seen) #ifdef kBinNothing (hidden)");
  WriteDta("gen/next.dtb", "(also_hidden) #endif (shown)");
  // The open #ifdef outlives this read, so the next file starts out hidden until its #endif. The
  // order of the two reads matters, and the second leaves no conditional open for later tests.
  EXPECT_EQ(ReadFileShape("open.dta"), "('seen')");
  EXPECT_EQ(ReadFileShape("next.dta"), "('shown')");
}

TEST_F(DataFileTest, OutsideDataRunsNoDirective) {
  // Compile mode keeps the directives as nodes, so that they reach the stream and the refusal is
  // left to the reader.
  DataArray* compiled = DataReadString(
      "#define kBinOut (1) #autorun {set $bin_outside 1} #include x.dta #ifdef kBinOut (a) #else (b) #endif (kBinOut)",
      kDataReadCompile);
  ASSERT_NE(compiled, nullptr);
  MemStream s;
  WriteCacheStream(s, compiled, 3);
  compiled->Release();
  s.Seek(0, BinStream::kSeekBegin);
  *DataVariable("bin_outside") = 0;
  NoticeCatcher notices;
  // The last argument marks the stream as outside data. The autorun must then leave the variable
  // at 0, and kBinOut stays a symbol because its #define was refused.
  DataArray* a = ReadCacheStream(s, "download.dtb", true);
  ASSERT_NE(a, nullptr);
  // Neither branch of a conditional is data.
  EXPECT_EQ(ShapeNodes(a), "('kBinOut')");
  a->Release();
  EXPECT_EQ(DataVariable("bin_outside")->Int(), 0);
  EXPECT_EQ(DataGetMacro("kBinOut"), nullptr);
  EXPECT_EQ(notices.Count(), 4);
}
