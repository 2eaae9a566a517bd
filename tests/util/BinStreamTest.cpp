/*
 * Checks the random generator that scrambling draws on, then the typed stream operators built over
 * a transport. Most tests write values into a MemStream, seek back to the start and read them in
 * the same order, since the bytes carry no type marks and a read out of step would take the wrong
 * ones. SpyStream stands in as the transport where the sizes of the raw writes matter or a failure
 * has to be forced. The scrambling tests depend on order too: the seed goes into the stream when
 * scrambling is enabled, so the reader has to enable it at that same position.
 */
#include "util/BinStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/MemStream.h"
#include "util/Rand2.h"
#include "util/String.h"

namespace {
// Records how the transport is called.
class SpyStream : public BinStream {
 public:
  // False selects big-endian order, which is why the seed 1 is later expected as the bytes 0, 0,
  // 0, 1.
  SpyStream() : BinStream(false) {}
  void Flush() override {}
  int Tell() override { return int(mBytes.size()); }
  bool Eof() override { return false; }
  bool Fail() override { return mFail; }
  std::vector<int> mPieces;
  std::vector<unsigned char> mBytes;
  bool mFail = false;

 protected:
  void ReadImpl(void* data, int bytes) override { std::memset(data, 0x5A, size_t(bytes)); }
  void WriteImpl(const void* data, int bytes) override {
    // One entry per raw write, so a test can see how a single Write was split up.
    mPieces.push_back(bytes);
    mBytes.insert(mBytes.end(), static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + bytes);
  }
  void SeekImpl(int, SeekType) override {}
};

std::vector<unsigned char> Bytes(const MemStream& s) {
  return std::vector<unsigned char>(s.Buffer(), s.Buffer() + s.BufferSize());
}
}  // namespace

TEST(Rand2, SeedsAndFirstValues) {
  // Seed 0 must act as 1, because a multiplicative generator would stay at zero for good. A
  // negative seed must act as its positive counterpart, so -5 and 5 give the same run.
  Rand2 a(0), b(1), c(-5), d(5);
  EXPECT_EQ(b.Int(), 16807);
  EXPECT_EQ(a.Int(), 16807);
  for (int i = 0; i < 100; i++) EXPECT_EQ(c.Int(), d.Int());
  Rand2 e(1);
  int v = 0;
  for (int i = 0; i < 10000; i++) v = e.Int();
  EXPECT_EQ(v, 1043618065);  // the minimal-standard check value
  Rand2 most(INT32_MIN);
  // INT32_MIN has no positive counterpart in 32 bits. It is congruent to -1 modulo 2147483647, so
  // the first value is 2147483647 - 16807 = 2147466840.
  EXPECT_EQ(most.Int(), 2147466840);
  // The modulus itself as a seed stays where it is.
  Rand2 modulus(INT32_MAX);
  EXPECT_EQ(modulus.Int(), INT32_MAX);
  EXPECT_EQ(modulus.Int(), INT32_MAX);
}

TEST(BinStream, EveryValueKindInBothOrders) {
  for (bool little : {false, true}) {
    MemStream s(little);
    s << int8_t(-3) << uint8_t(200) << 'x' << true << int16_t(-1234) << uint16_t(0xBEEF) << int32_t(-7)
      << uint32_t(0x01020304) << int64_t(-1234567890123LL) << uint64_t(0x0102030405060708ULL) << 1.5f << -2.25;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s.Buffer());
    // 0x01020304 sits after 1+1+1+1+2+2+4 bytes
    if (little) EXPECT_EQ(std::vector<unsigned char>(b + 12, b + 16), (std::vector<unsigned char>{4, 3, 2, 1}));
    else EXPECT_EQ(std::vector<unsigned char>(b + 12, b + 16), (std::vector<unsigned char>{1, 2, 3, 4}));
    s.Seek(0, BinStream::kSeekBegin);
    int8_t i8; uint8_t u8; char c; bool t; int16_t i16; uint16_t u16; int32_t i32; uint32_t u32;
    int64_t i64; uint64_t u64; float f; double d;
    s >> i8 >> u8 >> c >> t >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d;
    EXPECT_FALSE(s.Fail());
    // The twelve values take 44 bytes, and the reads must use up exactly that many.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(i8, -3);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(t);
    EXPECT_EQ(i16, -1234);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i64, -1234567890123LL);
    EXPECT_EQ(u64, 0x0102030405060708ULL);
    // 1.5 and -2.25 have exact binary forms, so plain equality is enough here.
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
  }
}

TEST(BinStream, BoolReadsAnyNonZeroAsTrue) {
  MemStream s;
  s << uint8_t(7);
  s.Seek(0, BinStream::kSeekBegin);
  bool b = false;
  s >> b;
  EXPECT_TRUE(b);
}

TEST(BinStream, TextIsLengthThenBytes) {
  MemStream s;
  s << "abc" << "";
  // The length is four bytes, big-endian in a default MemStream, and no terminator is stored. An
  // empty text is therefore just four zero bytes.
  EXPECT_EQ(Bytes(s), (std::vector<unsigned char>{0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0}));
}

TEST(BinStream, ReadStringIsBoundedAndSkipsTheRest) {
  MemStream s;
  s << "abcdef" << int32_t(99);
  s.Seek(0, BinStream::kSeekBegin);
  char buf[4];
  // A buffer of 4 holds three characters and the terminator. The unread "def" must still be
  // skipped, or the next read would take its bytes as the number.
  s.ReadString(buf, sizeof(buf));
  EXPECT_STREQ(buf, "abc");
  int32_t after = 0;
  s >> after;
  EXPECT_EQ(after, 99);
}

TEST(BinStream, DamagedLengthFailsWithoutAllocating) {
  MemStream s;
  // ReadString takes these four bytes as a length of -1, which it must refuse.
  s << int32_t(-1) << "xy";
  s.Seek(0, BinStream::kSeekBegin);
  char buf[16];
  s.ReadString(buf, sizeof(buf));
  EXPECT_TRUE(s.Fail());
}

TEST(BinStream, FailedStreamMovesNothing) {
  SpyStream s;
  s.mFail = true;
  int32_t v = 42;
  s >> v;
  EXPECT_EQ(v, 42);
  s << int32_t(1) << "text";
  EXPECT_TRUE(s.mPieces.empty());
  // A short read leaves the destination as it was too.
  MemStream m;
  // Two bytes are stored and four are asked for, so the read cannot be completed.
  m << int16_t(1);
  m.Seek(0, BinStream::kSeekBegin);
  int32_t w = 77;
  m >> w;
  EXPECT_TRUE(m.Fail());
  EXPECT_EQ(w, 77);
}

TEST(BinStream, ScrambledWritesGoIn512BytePiecesAndLeaveTheCallersBytes) {
  SpyStream s;
  s.EnableWriteEncryption(1);
  std::vector<unsigned char> data(1300, 0x11);
  s.Write(data.data(), int(data.size()));
  // 1300 = 512 + 512 + 276. The seed comes first as a write of its own.
  EXPECT_EQ(s.mPieces, (std::vector<int>{4, 512, 512, 276}));  // the seed, then the data
  EXPECT_EQ(data, std::vector<unsigned char>(1300, 0x11));
  EXPECT_EQ(std::vector<unsigned char>(s.mBytes.begin(), s.mBytes.begin() + 4), (std::vector<unsigned char>{0, 0, 0, 1}));
  Rand2 r(1);
  // Each byte is XORed with the low byte of the next generator value: 16807 & 255 is 0xA7, and
  // 0x11 ^ 0xA7 gives 0xB6.
  EXPECT_EQ(s.mBytes[4], 0x11 ^ (16807 & 255));
  // The comma drops the first value, already used for the byte before, and keeps the second.
  EXPECT_EQ(s.mBytes[5], 0x11 ^ (r.Int(), r.Int() & 255));
}

TEST(BinStream, ScrambledRoundTripSplitsTransfersFreely) {
  for (bool little : {false, true}) {
    MemStream s(little);
    s << int32_t(5);
    s.EnableWriteEncryption(-1);
    s << "hello" << int32_t(0x12345678) << 3.5f;
    // Both sides must leave scrambling at the same point, or the plain 6 would not read back.
    s.DisableEncryption();
    s << int32_t(6);
    s.Seek(0, BinStream::kSeekBegin);
    int32_t a, b, c;
    char text[16];
    float f;
    s >> a;
    s.EnableReadEncryption();
    s.ReadString(text, sizeof(text));
    s >> b >> f;
    s.DisableEncryption();
    s >> c;
    EXPECT_EQ(a, 5);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(b, 0x12345678);
    EXPECT_EQ(f, 3.5f);
    EXPECT_EQ(c, 6);
  }
}

TEST(BinStream, StringsAndSymbolsRoundTrip) {
  for (bool little : {false, true}) {
    MemStream s(little);
    String text("a string");
    Symbol sym("a_symbol");
    s << text << sym << String("") << Symbol();
    s.Seek(0, BinStream::kSeekBegin);
    // The targets start non-empty, so the empty values must really overwrite them.
    String a("old"), c("old");
    Symbol b, d("x");
    s >> a >> b >> c >> d;
    EXPECT_FALSE(s.Fail());
    EXPECT_STREQ(a.c_str(), "a string");
    EXPECT_EQ(b, sym);
    EXPECT_TRUE(c.empty());
    EXPECT_TRUE(d.Null());
  }
}

TEST(BinStream, LongSymbolsAreCutAndHugeLengthsFail) {
  MemStream s;
  std::string big(700, 'q');
  s << big.c_str();
  s << int32_t(0x7FFFFFFF) << "tail";
  s.Seek(0, BinStream::kSeekBegin);
  Symbol sym;
  s >> sym;
  // 511 characters are kept of the 700. The other 189 must be skipped, so that the next read
  // starts at the huge length.
  EXPECT_EQ(std::strlen(sym.Str()), 511u);
  String str("old");
  s >> str;  // claims 2 GB, holds 8 bytes
  EXPECT_TRUE(s.Fail());
  EXPECT_TRUE(str.empty());
}
