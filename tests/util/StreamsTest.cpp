/*
 * Tests the in-memory streams and the buffered save stream over NAND storage. MemStream grows as
 * it is written, while BufStream works in a fixed buffer and fails when that is full.
 * BufStreamNAND saves one buffer at a time: FinishWrite pads the data to the declared total, and
 * FinishStream ends the stream and returns a result code. The storage tests begin with an old save
 * in place, to show that a failed save leaves it untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ThreadCall.h"
#include "sdk/os/OS.h"
#include <thread>
#include "sdk/nand/NAND.h"
#include "support/TempDir.h"
#include "util/BufStream.h"
#include "util/BufStreamNAND.h"
#include "util/MemStream.h"

TEST(MemStream, GrowsByDoublingAndSeeksWithinItsLength) {
  MemStream s;
  std::vector<char> data(5000, 'z');
  s.Write(data.data(), 5000);
  EXPECT_EQ(s.BufferSize(), 5000);
  // Doubling passes 4096, which is too small for 5000 bytes, and stops at 8192.
  EXPECT_EQ(s.Capacity(), 8192);
  // The end itself is a valid position, where Eof holds; one byte further fails.
  s.Seek(5000, BinStream::kSeekBegin);
  EXPECT_FALSE(s.Fail());
  EXPECT_TRUE(s.Eof());
  s.Seek(5001, BinStream::kSeekBegin);
  EXPECT_TRUE(s.Fail());
}

TEST(MemStream, ReadPastTheEndCopiesWhatThereIsAndFails) {
  MemStream s;
  s.Write("abc", 3);
  s.Seek(1, BinStream::kSeekBegin);
  char buf[8] = {};
  // Two bytes remain after position 1, so "bc" is copied and the stream fails. The zeroed buffer
  // ends the string.
  s.Read(buf, 5);
  EXPECT_TRUE(s.Fail());
  EXPECT_STREQ(buf, "bc");
}

TEST(BufStream, OverflowStoresWhatFitsAndFails) {
  char buf[10];
  BufStream s(buf, 10);
  s.Write("0123456789AB", 12);
  EXPECT_TRUE(s.Fail());
  EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
  BufStream none(nullptr, 10);
  EXPECT_TRUE(none.Fail());
}

TEST(BufStream, RoundTrip) {
  char buf[64];
  BufStream w(buf, sizeof(buf), true);
  w << int32_t(-5) << 2.5f << "name";
  BufStream r(buf, sizeof(buf), true);
  int32_t i;
  float f;
  char text[8];
  r >> i >> f;
  r.ReadString(text, sizeof(text));
  EXPECT_EQ(i, -5);
  EXPECT_EQ(f, 2.5f);
  EXPECT_STREQ(text, "name");
  // The integer and the float take 4 bytes each, which leaves 8 for the string: its four
  // characters and four more.
  EXPECT_EQ(r.Tell(), 16);
}

namespace {
class BufStreamNANDTest : public testing::Test {
 protected:
  void SetUp() override {
    NANDSetRoot(mDir.Path().c_str());
    mDir.Write("save.dat", std::string(4096, 'o'));
  }
  void TearDown() override { NANDClearFaults(); }
  TempDir mDir;
};
}  // namespace

TEST_F(BufStreamNANDTest, SaveAndLoadWholeBuffers) {
  std::vector<char> buffer(1024);
  {
    BufStreamNAND s(buffer.data(), 1024, 4096, "save.dat");
    for (int i = 0; i < 300; i++) s << int32_t(i);  // 1200 bytes: one buffer saved on the way
    s.FinishWrite();
    EXPECT_EQ(s.FinishStream(), 0);
    EXPECT_FALSE(s.Fail());
  }
  std::string stored = mDir.Read("save.dat");
  ASSERT_EQ(stored.size(), 4096u);
  EXPECT_EQ(stored.substr(1200 + 0, 100), std::string(100, '\0'));  // zero-padded to the total
  {
    BufStreamNAND s(buffer.data(), 1024, 4096, "save.dat");
    int32_t v = -1;
    // 256 integers of 4 bytes fill exactly one 1024-byte buffer.
    for (int i = 0; i < 256; i++) {
      s >> v;
      ASSERT_EQ(v, i);
    }
    EXPECT_EQ(s.FinishStream(), 0);
  }
}

TEST_F(BufStreamNANDTest, AnInterruptedSaveKeepsTheOldFile) {
  std::vector<char> buffer(1024);
  BufStreamNAND s(buffer.data(), 1024, 4096, "save.dat");
  // The fault falls within the second 1024-byte buffer, so part of the new data has been written
  // when the save breaks off. The old file must still be whole.
  NANDInjectWriteFault(1500, NAND_RESULT_CORRUPT);
  std::vector<char> data(3000, 'n');
  for (int i = 0; i < 3; i++) s.Write(data.data(), 1000);
  s.FinishWrite();
  EXPECT_TRUE(s.Fail());
  EXPECT_EQ(s.FinishStream(), 16);
  EXPECT_EQ(mDir.Read("save.dat"), std::string(4096, 'o'));
}

TEST_F(BufStreamNANDTest, PassingTheTotalFailsAndCommitsNothing) {
  std::vector<char> buffer(1024);
  BufStreamNAND s(buffer.data(), 1024, 1024, "save.dat");
  std::vector<char> data(1536, 'n');
  // The first two writes reach the total of 1024 exactly; the third goes past it.
  for (int i = 0; i < 3; i++) s.Write(data.data(), 512);
  EXPECT_TRUE(s.Fail());
  s.FinishStream();
  EXPECT_EQ(mDir.Read("save.dat"), std::string(4096, 'o'));
}

TEST_F(BufStreamNANDTest, MissingFileAndResultCodes) {
  std::vector<char> buffer(64);
  BufStreamNAND s(buffer.data(), 64, 64, "absent.dat");
  s << int32_t(1);
  s.FinishWrite();
  EXPECT_TRUE(s.Fail());
  // The same 8 that the table below gives for -12.
  EXPECT_EQ(s.FinishStream(), 8);
  struct { int nand, code; } table[] = {{0, 0}, {-15, 5}, {-5, 5}, {-12, 8}, {-11, 18}, {-9, 18},
                                        {-6, 7}, {-4, 16}, {-3, 17}, {-2, 17}, {-1, 12}, {-64, 12}};
  for (auto& t : table) EXPECT_EQ(BufStreamNAND::MapResult(t.nand), t.code) << t.nand;
}

TEST_F(BufStreamNANDTest, SavesOffTheMainThreadPauseAroundEachBuffer) {
  std::vector<char> buffer(1024);
  // With the clock moved by hand, the time that passes is exactly the sum of the pauses.
  OSSetManualClock(true);
  OSTime start = OSGetTime();
  std::thread worker([&] {
    BufStreamNAND s(buffer.data(), 1024, 2048, "save.dat");
    s << int32_t(1);
    s.FinishWrite();  // two buffers saved
    s.FinishStream();
  });
  worker.join();
  // Two buffers took 200 ms, so each save off the main thread pauses for 100 ms in all.
  EXPECT_EQ(OSTicksToMilliseconds(OSGetTime() - start), 200);
  start = OSGetTime();
  {
    BufStreamNAND s(buffer.data(), 1024, 2048, "save.dat");
    s << int32_t(1);
    s.FinishWrite();
    s.FinishStream();
  }
  EXPECT_EQ(OSGetTime(), start);  // never on the main thread
  OSSetManualClock(false);
}
