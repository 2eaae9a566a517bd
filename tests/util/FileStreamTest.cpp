/*
 * Drives file streams over a temporary disc: binary streams in both byte orders, their failures,
 * wrapped files and checksums, then text files, numbered logs and path anchoring. Each fixture
 * test has its own TempDisc, through which it plants files or reads back the raw bytes. Where
 * written bytes are inspected after a stream is done, the stream sits in an inner scope so that
 * its destructor runs first. Injected disc faults, checksum tables and the path root outlive a
 * single stream, so tests clear them, use a child process or restore them.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "platform/File.h"
#include "sdk/dvd/DVD.h"
#include "support/MemFile.h"
#include "support/NoticeCatcher.h"
#include "support/TempDir.h"
#include "support/TempDisc.h"
#include "util/FileChecksum.h"
#include "util/FilePath.h"
#include "util/FileStream.h"
#include "util/TextFile.h"

namespace {
class FileStreamTest : public testing::Test {
 protected:
  TempDisc mDisc;
};
}  // namespace

TEST_F(FileStreamTest, RoundTripInBothOrders) {
  for (bool little : {false, true}) {
    {
      FileStream out("v.bin", FileStream::kWrite, little);
      ASSERT_FALSE(out.Fail());
      out << int32_t(0x01020304) << String("text") << Symbol("sym") << 0.5f;
    }
    std::string bytes = mDisc.Read("v.bin");
    // The integer comes first in the file, so its four bytes show the order: 04 03 02 01 when
    // little, 01 02 03 04 otherwise.
    EXPECT_EQ(bytes.substr(0, 4), little ? std::string("\x04\x03\x02\x01") : std::string("\x01\x02\x03\x04"));
    FileStream in("v.bin", FileStream::kRead, little);
    int32_t i = 0;
    String s;
    Symbol sym;
    float f = 0;
    in >> i >> s >> sym >> f;
    EXPECT_FALSE(in.Fail());
    EXPECT_TRUE(in.Eof());
    EXPECT_EQ(i, 0x01020304);
    EXPECT_STREQ(s.c_str(), "text");
    EXPECT_EQ(sym, Symbol("sym"));
    EXPECT_EQ(f, 0.5f);
    EXPECT_STREQ(in.Name(), "v.bin");
  }
}

TEST_F(FileStreamTest, MissingFileFailsAtOnce) {
  FileStream in("missing.bin", FileStream::kRead, false);
  EXPECT_TRUE(in.Fail());
  int32_t v = 9;
  in >> v;
  // A failed read leaves the target as it was, so the caller's 9 survives.
  EXPECT_EQ(v, 9);
}

TEST_F(FileStreamTest, ShortFileFailsTheRead) {
  // Two bytes, where the int32_t read below needs four.
  mDisc.Write("short.bin", "ab");
  FileStream in("short.bin", FileStream::kRead, false);
  int32_t v = 5;
  in >> v;
  EXPECT_TRUE(in.Fail());
  EXPECT_EQ(v, 5);
}

TEST_F(FileStreamTest, AFailedWriteFailsTheStream) {
  FileStream out("f.bin", FileStream::kWrite, false);
  DVDInjectWriteErrors(1);
  std::string big(200000, 'x');  // more than a buffer: the first flush fails
  out.Write(big.data(), int(big.size()));
  EXPECT_TRUE(out.Fail());
  // The fault setting belongs to the disc layer, not the stream; cleared so that none carries over
  // into a later test.
  DVDClearFaults();
}

TEST_F(FileStreamTest, AFlushThatCannotWriteTheBufferedBytesFailsTheStream) {
  FileStream out("f.bin", FileStream::kWrite, false);
  out.Write("abcd", 4);  // held in the buffer
  // Nothing has reached the disc yet, so only the flush can meet the injected error.
  EXPECT_FALSE(out.Fail());
  DVDInjectWriteErrors(1);
  out.Flush();
  EXPECT_TRUE(out.Fail());
  DVDClearFaults();
}

TEST_F(FileStreamTest, WrappedFileIsNotOwned) {
  mDisc.Write("w.bin", "abcd");
  File* f = NewFile("w.bin", kFileRead);
  {
    FileStream s(f, false);
    char c;
    s >> c;
    EXPECT_EQ(c, 'a');
    EXPECT_STREQ(s.Name(), "");
  }
  // The file is still usable after the stream is gone, and its cursor stands just past the one
  // byte read; the test deletes it itself.
  EXPECT_EQ(f->Tell(), 1);
  delete f;
}

// A file over memory keeps its cursor on a seek from its end; the stream reaches the end anyway.
TEST_F(FileStreamTest, ASeekFromTheEndWorksOverAFileThatHasNone) {
  class NoSeekFromEnd : public MemFile {
   public:
    using MemFile::MemFile;
    // Mode 2 is the seek from the end; this file ignores it and reports its unchanged position.
    int Seek(int offset, int mode) override { return mode == 2 ? Tell() : MemFile::Seek(offset, mode); }
  };
  NoSeekFromEnd f({'a', 'b', 'c', 'd', 'e', 'f'});
  FileStream s(&f, false);
  s.Seek(-2, BinStream::kSeekEnd);
  // Six bytes less two is 4, where 'e' lies. A stream that relied on the file's own seek would
  // still be at 0.
  EXPECT_EQ(s.Tell(), 4);
  char c = 0;
  s >> c;
  EXPECT_EQ(c, 'e');
  s.Seek(0, BinStream::kSeekEnd);
  EXPECT_EQ(s.Tell(), 6);
  EXPECT_FALSE(s.Fail());
}

namespace {
// Registering a table lasts for the process, so the check runs in a child of its own.
int ChecksumScenario(const TempDir& disc) {
  disc.Write("data/x.dtb", "checked bytes");
  static FileChecksum table[2] = {{"./data/x.dtb", {}}, {"./data/empty.dtb", {}}};
  SHA1(reinterpret_cast<const unsigned char*>("checked bytes"), 13, table[0].checksum);
  SHA1(reinterpret_cast<const unsigned char*>(""), 0, table[1].checksum);
  SetFileChecksumData(table, 2);
  char buf[13];
  {
    FileStream in("data/x.dtb", FileStream::kRead, false);
    in.StartChecksum();
    in.Read(buf, 6);
    // Only 6 of the 13 bytes were hashed, so the digest could not match; the answer is false
    // rather than a fatal mismatch.
    if (in.ValidateChecksum()) return 1;  // read only in part: no verdict
  }
  {
    FileStream in("data/x.dtb", FileStream::kRead, false);
    in.StartChecksum();
    in.Read(buf, 13);
    if (!in.ValidateChecksum()) return 2;
  }
  disc.Write("data/empty.dtb", "");
  {
    FileStream in("data/empty.dtb", FileStream::kRead, false);
    in.StartChecksum();
    // An empty file is at its end before any read, so it counts as read whole.
    if (!in.ValidateChecksum()) return 4;
  }
  return 0;
}

// A digest that differs is disc error 3: the program ends with status 1.
void AlteredFileScenario(const TempDir& disc) {
  // Run for its side effects: it registers the table and leaves the matching file, which is then
  // altered. Its result is ignored.
  ChecksumScenario(disc);
  // Still 13 bytes, so the digest alone can tell the files apart.
  disc.Write("data/x.dtb", "checked byteZ");
  FileStream in("data/x.dtb", FileStream::kRead, false);
  in.StartChecksum();
  char buf[13];
  in.Read(buf, 13);
  in.ValidateChecksum();
  // Reached only if the mismatch goes unnoticed; status 0 then fails the test.
  std::exit(0);
}
}  // namespace

TEST_F(FileStreamTest, ChecksumOfAWholeRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ChecksumScenario(mDisc)), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(AlteredFileScenario(mDisc), testing::ExitedWithCode(1),
              "Checksum failure for file ./data/x.dtb");
}

TEST_F(FileStreamTest, TextFilesWriteDosLineEnds) {
  {
    TextFileStream t("t.txt", false);
    t << "a\nb" << "c\n\rd" << "e\r\nf" << 7 << ' ' << 1.25f << "\n";
  }
  // A "\n" gains a "\r" before it unless a "\r" follows: "c\n\rd" stays as it is, while "e\r\nf"
  // becomes "e\r\r\nf" because a "\r" already in front is not looked at.
  EXPECT_EQ(mDisc.Read("t.txt"), "a\r\nbc\n\rde\r\r\nf7 1.25\r\n");
  {
    // With true the file is continued rather than started afresh.
    TextFileStream t("t.txt", true);
    t << "more";
  }
  EXPECT_EQ(mDisc.Read("t.txt"), "a\r\nbc\n\rde\r\r\nf7 1.25\r\nmore");
}

TEST_F(FileStreamTest, LogFileTakesTheNextFreeNumber) {
  mDisc.Write("log_0.txt", "old");
  mDisc.Write("log_1.txt", "old");
  LogFile log("log_%d.txt");
  log << "first";
  EXPECT_STREQ(log.CurrentName(), "log_2.txt");
  // Read while the log is still open, so the text must reach the disc without a close.
  EXPECT_EQ(mDisc.Read("log_2.txt"), "first");
  log.Reset();
  EXPECT_STREQ(log.CurrentName(), "log_3.txt");
  log.Reset();  // nothing written yet: kept
  EXPECT_STREQ(log.CurrentName(), "log_3.txt");
  log << "x\n";
  EXPECT_EQ(mDisc.Read("log_3.txt"), "x\r\n");
  EXPECT_EQ(mDisc.Read("log_0.txt"), "old");
}

TEST(FilePath, AnchoredAtTheRoot) {
  FilePath saved;
  // Assigning through the String base copies the root's text as it stands; the last line puts it
  // back the same way, since the root is shared by the whole process.
  saved.String::operator=(FilePath::sRoot);
  FilePath::sRoot.Set(".", "songs/a");
  EXPECT_STREQ(FilePath("b.mid").c_str(), "songs/a/b.mid");
  // The ".." takes away the root's last directory: "songs/a" and "../c.mid" give "songs/c.mid".
  EXPECT_STREQ(FilePath("../c.mid").c_str(), "songs/c.mid");
  // An empty or null name stays empty instead of turning into the root itself.
  EXPECT_TRUE(FilePath("").empty());
  EXPECT_TRUE(FilePath(nullptr).empty());
  FilePath::sRoot.String::operator=(saved);
}
