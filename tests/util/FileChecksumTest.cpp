/*
 * Exercises the check of files against registered SHA-1 digests. Tables go into a registry shared
 * by the whole process; a StreamChecksum finds its entry in Begin, hashes what Update gives it and
 * compares the two in Validate. A table must therefore be registered before Begin. Lookups return
 * pointers into the tables themselves, so the tests keep them static.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>

#include "util/FileChecksum.h"

namespace {
class FileChecksumTest : public testing::Test {
 protected:
  // The registry outlives a test, so it is emptied on both sides; otherwise one test's entries
  // would answer another's lookups.
  void SetUp() override { ClearFileChecksumData(); }
  void TearDown() override { ClearFileChecksumData(); }
};

FileChecksum Entry(const char* file, const char* contents) {
  FileChecksum e{file, {}};
  // Hashes the text without its terminating null, like a file holding just these characters.
  SHA1(reinterpret_cast<const unsigned char*>(contents), std::strlen(contents), e.checksum);
  return e;
}
}  // namespace

TEST_F(FileChecksumTest, LookupByPathInRegistrationOrder) {
  static FileChecksum first[] = {Entry("./data/x.dtb", "one"), Entry("x.dtb", "bare")};
  static FileChecksum second[] = {Entry("./data/x.dtb", "two"), Entry("./data/y.dtb", "y")};
  EXPECT_FALSE(HasFileChecksumData());
  SetFileChecksumData(first, 2);
  SetFileChecksumData(second, 2);
  EXPECT_TRUE(HasFileChecksumData());
  // Both tables hold this path; the one registered first answers.
  EXPECT_EQ(GetFileChecksum("./data/x.dtb", false), first[0].checksum);
  EXPECT_EQ(GetFileChecksum("./data/y.dtb", false), second[1].checksum);
  EXPECT_EQ(GetFileChecksum("data/x.dtb", false), nullptr);      // paths compare exactly
  EXPECT_EQ(GetFileChecksum("./DATA/x.dtb", false), nullptr);    // and case-sensitively
  // With true the directories are dropped, so "some/dir/x.dtb" is looked up as "x.dtb".
  EXPECT_EQ(GetFileChecksum("some/dir/x.dtb", true), first[1].checksum);  // the bare name

  // The stream's name gets "./" unless it begins with a dot.
  StreamChecksum c;
  EXPECT_TRUE(c.Begin("data/x.dtb", false));
  EXPECT_STREQ(c.File(), "./data/x.dtb");
  EXPECT_TRUE(c.Begin("./data/y.dtb", false));
  EXPECT_STREQ(c.File(), "./data/y.dtb");
}

TEST_F(FileChecksumTest, DigestOfTheBytesInTheOrderRead) {
  static FileChecksum table[] = {Entry("./a.dtb", "hello world"), Entry("./empty.dtb", "")};
  SetFileChecksumData(table, 2);
  StreamChecksum c;
  ASSERT_TRUE(c.Begin("a.dtb", false));
  c.Update(reinterpret_cast<const unsigned char*>("hello "), 6);
  // An empty update, even with a null pointer, must leave the digest as it was.
  c.Update(nullptr, 0);
  c.Update(reinterpret_cast<const unsigned char*>("world"), 5);
  c.End();
  EXPECT_TRUE(c.Validate());
  // An empty file whose entry holds the digest of nothing validates.
  ASSERT_TRUE(c.Begin("empty.dtb", false));
  // Validate comes straight after Begin here, with no Update or End between.
  EXPECT_TRUE(c.Validate());
}

// Both data errors are disc error 3, which ends the program with status 1.
TEST_F(FileChecksumTest, AMismatchOrAMissingEntryEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static FileChecksum table[] = {Entry("./a.dtb", "shipped")};
  // Only the last letter's case differs. exit(0) is reached only if Validate returns, and that
  // status fails the expectation.
  EXPECT_EXIT(
      {
        SetFileChecksumData(table, 1);
        StreamChecksum c;
        c.Begin("a.dtb", false);
        c.Update(reinterpret_cast<const unsigned char*>("shippeD"), 7);
        c.Validate();
        std::exit(0);
      },
      testing::ExitedWithCode(1), "Checksum failure for file ./a.dtb");
  EXPECT_EXIT(
      {
        SetFileChecksumData(table, 1);
        StreamChecksum c;
        c.Begin("other.dtb", false);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "No checksum found for file ./other.dtb");
  // An empty table is still a table: every checked file lacks its entry.
  EXPECT_EXIT(
      {
        SetFileChecksumData(table, 0);
        if (!HasFileChecksumData()) std::exit(2);
        StreamChecksum c;
        c.Begin("a.dtb", false);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "No checksum found for file ./a.dtb");
}
