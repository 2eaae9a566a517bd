/*
 * Drives NewFile and the numbered FileOpen slots against a temporary disc folder, checking which
 * source serves a path, how buffered asynchronous reads proceed and how disc trouble is reported.
 * A test writes its files through mDisc, opens them by relative path and deletes the File it gets
 * back. TheArchive, the DVD faults, TheSystemArgs and the mounted content handle are globals that
 * outlive a test: teardown resets the first two, and the tests that set the others reset them
 * themselves.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/AsyncFile.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "platform/WiiContentMgr.h"
#include "sdk/cnt/CNT.h"
#include "sdk/dvd/DVD.h"
#include "support/DiscErrorLog.h"
#include "support/ReadAll.h"
#include "support/TempDir.h"
#include "support/TempDisc.h"

namespace {
// The i / 251 term breaks the 256-byte period that i * 7 alone would have, so data read from a
// wrong offset shows up. Byte 0 is 0, while byte 256 is 1792 + 1, stored as 1.
std::string FilePattern(int n) {
  std::string s(size_t(n), 0);
  for (int i = 0; i < n; i++) s[size_t(i)] = char(i * 7 + i / 251);
  return s;
}

class FileTest : public testing::Test {
 protected:
  void TearDown() override {
    DVDClearFaults();
    // One test points this at an Archive local to its body, so it must not carry over to the next
    // test.
    TheArchive = nullptr;
  }
  TempDisc mDisc;
};
}  // namespace

TEST_F(FileTest, MissingAndEmptyNamesGiveNull) {
  EXPECT_EQ(NewFile(nullptr, kFileRead), nullptr);
  EXPECT_EQ(NewFile("", kFileRead), nullptr);
  EXPECT_EQ(NewFile("absent.bin", kFileRead), nullptr);
  EXPECT_EQ(NewFile("../outside.bin", kFileRead), nullptr);
}

TEST_F(FileTest, ReadsALooseFileAcrossBufferRefills) {
  std::string data = FilePattern(300000);
  mDisc.Write("gen/big.bin", data);
  File* f = NewFile("gen/big.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 300000);
  EXPECT_EQ(ReadAll(f), data);
  EXPECT_TRUE(f->Eof());
  // Origin 2 counts from the end, 300000 - 10. With origin 0, targets past either end are clamped
  // to the size or to 0, and Seek returns the clamped position.
  EXPECT_EQ(f->Seek(-10, 2), 299990);
  char tail[10];
  EXPECT_EQ(f->Read(tail, 10), 10);
  EXPECT_EQ(std::string(tail, 10), data.substr(299990));
  EXPECT_EQ(f->Seek(1000000, 0), 300000);
  EXPECT_EQ(f->Seek(-5, 0), 0);
  delete f;
}

TEST_F(FileTest, AReadSpanningTheBufferEndWaitsForTheNextFill) {
  std::string data = FilePattern(AsyncFile::gBufferSize + 1000);
  mDisc.Write("span.bin", data);
  File* f = NewFile("span.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  // Stopping 100 bytes short of the buffer's end makes the 500-byte read below take 100 bytes from
  // what is loaded and 400 from the next fill.
  std::string head(size_t(AsyncFile::gBufferSize - 100), 0);
  ASSERT_EQ(f->Read(head.data(), int(head.size())), int(head.size()));
  // Holding the disc keeps the next fill from finishing, so the half-done read can be observed. It
  // must be released before the ReadDone loop, which would otherwise spin forever.
  DVDHoldReads(true);
  std::string span(500, 0);
  ASSERT_TRUE(f->ReadAsync(span.data(), 500));
  int got = -1;
  EXPECT_FALSE(f->ReadDone(got));
  EXPECT_EQ(got, 100);  // the rest of the first buffer
  DVDHoldReads(false);
  while (!f->ReadDone(got)) {}
  EXPECT_EQ(got, 500);
  EXPECT_EQ(span, data.substr(head.size(), 500));
  delete f;
}

TEST_F(FileTest, CompressedFilesCarryTheirInflatedSize) {
  // The last four bytes are the inflated size, low byte first: 0x2710 is 10000. Size leaves them
  // out, 14 - 4 = 10. The explicit length keeps the zero bytes in the string.
  mDisc.Write("a.z", std::string("compressed") + std::string("\x10\x27\x00\x00", 4));
  // Too short to hold the four-byte size, so the file keeps its full length and reports 0 as its
  // inflated size.
  mDisc.Write("b.z", "ab");
  File* a = NewFile("a.z", kFileRead);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Size(), 10);
  EXPECT_EQ(a->UncompressedSize(), 10000);
  EXPECT_EQ(ReadAll(a), "compressed");
  File* b = NewFile("b.z", kFileRead);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Size(), 2);
  EXPECT_EQ(b->UncompressedSize(), 0);
  delete a;
  delete b;
}

TEST_F(FileTest, WritesLandInTheDiscRootOnTheHost) {
  File* w = NewFile("out/log.txt", kFileWrite | kFileCreate | kFileTruncate);
  EXPECT_EQ(w, nullptr);  // no folder is made
  mDisc.Write("out/keep", "");
  w = NewFile("out/log.txt", kFileWrite | kFileCreate | kFileTruncate);
  ASSERT_NE(w, nullptr);
  std::string big = FilePattern(200000);
  EXPECT_EQ(w->Write(big.data(), int(big.size())), int(big.size()));
  EXPECT_EQ(w->Write("end", 3), 3);
  // Closed before the disc is read back, so the comparison sees the finished file.
  delete w;
  EXPECT_EQ(mDisc.Read("out/log.txt"), big + "end");
  File* app = NewFile("out/log.txt", kFileWrite | kFileCreate | kFileAppend);
  ASSERT_NE(app, nullptr);
  app->Write("+", 1);
  delete app;
  // The four extra bytes are "end" and the appended "+", which shows that append kept the earlier
  // content.
  EXPECT_EQ(mDisc.Read("out/log.txt").size(), big.size() + 4);
}

TEST_F(FileTest, TheArchiveDecidesUnlessBypassed) {
  mDisc.Write("loose.dta", "x");
  mDisc.Write("dlc/x", "x");
  mDisc.Write("nand/y", "y");
  // With an archive set, a name it lacks is not found even though the loose file exists.
  Archive empty;
  TheArchive = &empty;
  EXPECT_EQ(NewFile("loose.dta", kFileRead), nullptr);
  File* f = NewFile("loose.dta", kFileRead | kFileNoArchive);
  EXPECT_NE(f, nullptr);
  delete f;
  File* nand = NewFile("nand/y", kFileRead);
  EXPECT_NE(nand, nullptr);
  delete nand;
  EXPECT_EQ(NewFile("xnand/y", kFileRead), nullptr);  // nand/ counts only at the start
}

TEST_F(FileTest, DownloadedContentNeedsAMountedContent) {
  TempDir content;
  content.Write("content/songs/a.mid", "MThd");
  EXPECT_EQ(NewFile("dlc/content/songs/a.mid", kFileRead), nullptr);
  CNTHandle handle;
  ASSERT_TRUE(CNTInitHandle(content.Path().c_str(), &handle));
  TheWiiContentMgr.SetMountedHandle(&handle);
  File* f = NewFile("dlc/content/songs/a.mid", kFileRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "MThd");
  delete f;
  // The handle is local to this test, so the manager must let go of it before the test returns.
  TheWiiContentMgr.SetMountedHandle(nullptr);
}

TEST_F(FileTest, NumberedFilesAndStat) {
  mDisc.Write("s.bin", "12345");
  FileStat st;
  EXPECT_EQ(FileGetStat("s.bin", &st), 0);
  EXPECT_EQ(st.mSize, 5);
  EXPECT_EQ(st.mMTime, 1000);
  EXPECT_EQ(FileGetStat("none.bin", &st), -1);
  EXPECT_EQ(FileMkDir("d"), -1);
  std::vector<int> slots;
  // 128 open files use up the slots, so one more open gives -1 rather than a slot.
  for (int i = 0; i < 128; i++) {
    int s = FileOpen("s.bin", kFileRead | kFileNoReadAhead);
    ASSERT_GE(s, 0);
    slots.push_back(s);
  }
  EXPECT_EQ(FileOpen("s.bin", kFileRead), -1);
  for (int s : slots) EXPECT_EQ(FileClose(s), 1);
}

TEST_F(FileTest, TheOpenOrderIsLogged) {
  mDisc.Write("one.bin", "1");
  TheSystemArgs = {"zora", "-file_order", "order.txt"};
  FileInit();
  delete NewFile("one.bin", kFileRead);
  delete NewFile("missing.bin", kFileRead);
  delete NewFile("./One.bin", kFileRead);
  // Cleared so that the second FileInit does not start the log again. FileTerminate comes before
  // the log is read.
  TheSystemArgs.clear();
  FileTerminate();
  FileInit();
  // The failed open leaves no line, and "./One.bin" is logged in its normalised form, hence the
  // same name twice.
  EXPECT_EQ(mDisc.Read("order.txt"), "'one.bin'\n'one.bin'\n");
}

TEST_F(FileTest, DiscErrorsWaitAndReadErrorsFail) {
  DiscErrorLog errors;
  mDisc.Write("d.bin", FilePattern(1000));
  // Retries within the counter show nothing; past it, the retry error until the read succeeds.
  struct Case {
    // How many polls the injected state lasts before reads go on.
    int state, polls;
    // The error codes in the order they were reported; "0" stands for the error being cleared once
    // the read can proceed.
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {DVD_STATE_RETRY, 5, {}},
      {DVD_STATE_RETRY, 25, {"1", "0"}},
      {DVD_STATE_NO_DISK, 3, {"2", "0"}},  // no disc: error 2, waiting for the disc
      {DVD_STATE_WRONG_DISK, 3, {"2", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " for " << c.polls << " polls");
    DVDInjectReadState(c.state, c.polls);
    File* f = NewFile("d.bin", kFileRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), FilePattern(1000));
    EXPECT_EQ(errors.Take(), c.reported);
    delete f;
  }
  File* f;
  // A read the host cannot do fails the file instead of hanging.
  DVDInjectReadErrors(1);
  f = NewFile("d.bin", kFileRead);
  ASSERT_NE(f, nullptr);
  char buf[10];
  EXPECT_EQ(f->Read(buf, 10), 0);
  EXPECT_TRUE(f->Fail());
  delete f;
}
