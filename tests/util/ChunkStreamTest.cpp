/*
 * Writes chunked files through ChunkStream or builds them by hand, then reads them back from loose
 * files and from an archive, and checks the compression calls underneath. A reading stream loads
 * in the background and is driven by polling: Eof is true both while the next chunk is on its way
 * and at the real end, so the helpers call it repeatedly before they read. A writer ends a chunk
 * only at a mark, and closing the stream completes the file, so tests let the writer go out of
 * scope before they look at its bytes. Damaged files must end in a failed stream with a single
 * notice.
 */
#include "util/ChunkStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "support/ArkDisc.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/Compress.h"
#include "util/MemStream.h"

namespace {
// Chosen against the chunk size of 0x20000 (131072) used below: three objects make 120000 bytes
// and four make 160000, so a chunk closes at every fourth mark.
constexpr int kObject = 40000;

// Compressible, but not trivially.
std::string Object(int i) {
  // A 12-letter phrase repeats, with its letters shifted by 0 to 2 and the shift changing every
  // 1000 bytes. The object number offsets that shift, so neighbours differ, but objects 0 and 3
  // are equal.
  std::string s(size_t(kObject), 0);
  for (int k = 0; k < kObject; k++) s[size_t(k)] = char("scene files "[k % 12] + (k / 1000 + i) % 3);
  return s;
}

uint32_t LE32(const std::string& bytes, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
  // by 24 would not fit in an int.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = char(v >> (8 * i));
}

// A header and chunks made by hand.
std::string Container(uint32_t id, const std::vector<std::string>& chunks, int largest) {
  // Words of four bytes, low byte first: id at 0, header size at 4, chunk count at 8, largest
  // chunk at 12, then the size table from 16. With 512 entries that makes 16 + 4 * 512 = 2064
  // bytes, and the first chunk follows directly. The string starts zeroed, so unused table entries
  // are 0.
  std::string h(size_t(ChunkStream::kHeaderSize), 0);
  PutLE32(h, 0, id);
  PutLE32(h, 4, ChunkStream::kHeaderSize);
  PutLE32(h, 8, uint32_t(chunks.size()));
  // Taken from the caller and not computed, so a test can state a limit that does not match its
  // chunks.
  PutLE32(h, 12, uint32_t(largest));
  for (size_t i = 0; i < chunks.size(); i++) PutLE32(h, 16 + 4 * i, uint32_t(chunks[i].size()));
  for (const std::string& c : chunks) h += c;
  return h;
}

std::string Deflate(const std::string& s) {
  std::string out(size_t(CompressBound(int(s.size()))), 0);
  // n goes in as the room available and comes out as the bytes produced. The string is then cut
  // down from its worst-case size.
  int n = int(out.size());
  EXPECT_TRUE(CompressMem(s.data(), int(s.size()), out.data(), n));
  out.resize(size_t(n));
  return out;
}

// Pumps the stream until its header is taken (the disc thread may be slow on a loaded machine).
void TakeHeader(ChunkStream& s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Calling Eof is what moves the loading along, so this empty loop does the work. The deadline
  // turns a stuck load into a failed test instead of a hang.
  while (s.Eof() && !s.HeaderTaken() && std::chrono::steady_clock::now() < deadline) {}
  ASSERT_TRUE(s.HeaderTaken());
}

// Reads `bytes` after pumping the stream until they are there.
std::string ReadObject(ChunkStream& s, int bytes) {
  // Call this only while data is still expected: at the true end Eof stays true without a failure,
  // and the loop would not finish.
  while (s.Eof()) {
    if (s.Fail()) return "<failed>";
  }
  std::string out(size_t(bytes), 0);
  s.Read(out.data(), bytes);
  return s.Fail() ? "<failed>" : out;
}

class ChunkStreamTest : public testing::Test {
 protected:
  // Streams local to a test body are gone by now, so a task still queued would have outlived the
  // stream that started it.
  void TearDown() override { EXPECT_EQ(ChunkStream::QueuedTasks(), 0); }

  void WriteObjects(const char* name, bool compress, int count) {
    ChunkStream out(name, ChunkStream::kWrite, 0x20000, compress, kPlatformWii, true);
    ASSERT_FALSE(out.Fail());
    for (int i = 0; i < count; i++) {
      std::string o = Object(i);
      out.Write(o.data(), kObject);
      // The mark only offers a place to end the chunk. It is taken once enough bytes have
      // gathered, so an object is not split between two chunks.
      MarkChunk(out);
    }
  }
  TempDisc mDisc;
};
}  // namespace

TEST_F(ChunkStreamTest, RoundTripsPlainAndCompressedWithChunksEndingAtMarks) {
  for (bool compress : {false, true}) {
    WriteObjects("s.vesk_wii", compress, 8);
    std::string file = mDisc.Read("s.vesk_wii");
    ASSERT_GE(file.size(), size_t(ChunkStream::kHeaderSize));
    EXPECT_EQ(LE32(file, 0), compress ? ChunkStream::kDeflateID : ChunkStream::kPlainID);
    EXPECT_EQ(LE32(file, 4), uint32_t(ChunkStream::kHeaderSize));
    int chunks = int(LE32(file, 8));
    EXPECT_EQ(chunks, 3);  // two of four objects each, and the (empty) rest at the end
    uint64_t stored = 0;
    for (int i = 0; i < ChunkStream::kMaxChunks; i++) {
      uint32_t size = LE32(file, 16 + 4 * size_t(i));
      // Entries past the count must be zero.
      if (i >= chunks) EXPECT_EQ(size, 0u) << i;
      else if (!compress) { EXPECT_EQ(size, i < 2 ? uint32_t(4 * kObject) : 0u); }
      stored += size;
    }
    // The chunks lie back to back after the header, with no padding and nothing behind them.
    EXPECT_EQ(file.size(), ChunkStream::kHeaderSize + stored);
    // This is the largest size after inflating, so it is 160000 for the compressed file too,
    // although its stored chunks are smaller.
    EXPECT_EQ(LE32(file, 12), uint32_t(4 * kObject));

    // The reader is opened the same way for both files, so the id in the header decides whether
    // chunks are inflated. With kPlatformNone given, the platform and the cached state checked
    // below come from the file's name.
    ChunkStream in("s.vesk_wii", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
    ASSERT_FALSE(in.Fail());
    // Comparing inside ASSERT_TRUE keeps a mismatch from printing two strings of 40000 bytes.
    for (int i = 0; i < 8; i++) ASSERT_TRUE(ReadObject(in, kObject) == Object(i)) << compress << " " << i;
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.Fail());
    EXPECT_TRUE(in.Cached());
    EXPECT_EQ(in.GetPlatform(), kPlatformWii);
  }
}

TEST_F(ChunkStreamTest, GzipMemberChunksInflateTheirInnerBytes) {
  std::string a = Object(1), b = Object(2);
  auto member = [](const std::string& data) {
    // Ten bytes stand before the deflate data and eight after it. They are plain filler, so the
    // test passes only if the reader steps over them without checking their contents.
    return std::string(10, '\x1f') + Deflate(data) + std::string(8, '\x7f');
  };
  mDisc.Write("g.vesk_wii", Container(ChunkStream::kGzipMemberID, {member(a), member(b)}, kObject));
  ChunkStream in("g.vesk_wii", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  EXPECT_TRUE(ReadObject(in, kObject) == a);
  EXPECT_TRUE(ReadObject(in, kObject) == b);
  EXPECT_TRUE(in.Eof());
  EXPECT_FALSE(in.Fail());
}

TEST_F(ChunkStreamTest, AFileWithoutAHeaderIsOnePlainChunkInItsPlatformsOrder) {
  // The braces keep the zero bytes, where a string literal would end at the first one. Read
  // big-endian the four bytes give 1, and little-endian 0x01000000, which tells the two platforms
  // apart.
  std::string bytes = {0, 0, 0, 1};
  bytes += std::string(96, 'x');
  mDisc.Write("a.vesk", bytes);
  mDisc.Write("gen/a.vesk_wii", bytes);
  struct { const char* name; int32_t first; Platform platform; bool cached; } cases[] = {
      {"a.vesk", 0x01000000, kPlatformPC, false},
      {"gen/a.vesk_wii", 1, kPlatformWii, true},
  };
  for (auto& c : cases) {
    ChunkStream in(c.name, ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
    while (in.Eof()) ASSERT_FALSE(in.Fail());
    int32_t v = 0;
    in >> v;
    EXPECT_EQ(v, c.first) << c.name;
    EXPECT_EQ(in.GetPlatform(), c.platform) << c.name;
    EXPECT_EQ(in.Cached(), c.cached) << c.name;
    // The 96 bytes left of the 100 come from the same chunk, as the whole file counts as one.
    EXPECT_EQ(ReadObject(in, 96), std::string(96, 'x'));
    EXPECT_TRUE(in.Eof());
  }
}

TEST_F(ChunkStreamTest, EmptyContainersEndAtOnce) {
  // One file has a header that lists no chunks, the other has no bytes at all.
  mDisc.Write("none.vesk", Container(ChunkStream::kDeflateID, {}, 0));
  mDisc.Write("empty.vesk", "");
  for (const char* name : {"none.vesk", "empty.vesk"}) {
    ChunkStream in(name, ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
    // Eof is true before the header arrives as well, so without this wait the checks below would
    // pass without proving anything.
    TakeHeader(in);
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.Fail()) << name;
  }
  ChunkStream missing("missing.vesk", ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
  // A file that cannot be opened fails in the constructor, with no polling needed.
  EXPECT_TRUE(missing.Fail());
  EXPECT_TRUE(missing.Eof());
}

TEST_F(ChunkStreamTest, DamagedHeadersAndChunksAreRefused) {
  std::string plain(1000, 'p');
  std::string packed = Deflate(plain);
  std::string over = Container(ChunkStream::kPlainID, {plain}, 1000);
  // One more than the 512 entries the table has room for.
  PutLE32(over, 8, 513);
  // 1500 bytes end inside the 2064-byte header.
  std::string cut = Container(ChunkStream::kPlainID, {plain}, 1000).substr(0, 1500);
  std::string bigLargest = Container(ChunkStream::kDeflateID, {packed}, 60 << 20);
  std::string negative = Container(ChunkStream::kPlainID, {plain}, 1000);
  // As a signed number this size is -16.
  PutLE32(negative, 16, 0xFFFFFFF0u);
  // The first byte has all bits set, which selects the reserved block type 3, so the inflater must
  // refuse it at once.
  std::string damaged = Container(ChunkStream::kDeflateID, {std::string(50, '\xff')}, 1000);
  // Several cases miss by a single byte: a chunk of 1000 against a largest of 999, a file holding
  // 999 bytes of its chunk after the 2064-byte header, and a member of 17 bytes when the bytes
  // around the data alone take 18.
  struct { const char* name; std::string bytes; } cases[] = {
      {"too many chunks", over},
      {"cut header", cut},
      {"chunk above the largest", Container(ChunkStream::kPlainID, {plain}, 999)},
      {"chunks past the file", Container(ChunkStream::kPlainID, {plain}, 1000).substr(0, 2064 + 999)},
      {"largest out of range", bigLargest},
      {"negative chunk", negative},
      {"member too short", Container(ChunkStream::kGzipMemberID, {std::string(17, 'm')}, 1000)},
      {"damaged deflate data", damaged},
  };
  for (auto& c : cases) {
    mDisc.Write("bad.vesk", c.bytes);
    // A fresh catcher for each case, so the count below belongs to this file only.
    NoticeCatcher notices;
    ChunkStream in("bad.vesk", ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
    // The damaged chunk is met once it is read.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bad headers and bad chunk data come to light at different moments, so the loop polls until
    // the failure shows, whichever it is.
    while (!in.Fail() && in.Eof() && std::chrono::steady_clock::now() < deadline) {}
    EXPECT_TRUE(in.Fail()) << c.name;
    EXPECT_TRUE(in.Eof()) << c.name;
    // However often a failed stream is polled, it reports the damage once.
    EXPECT_EQ(notices.Count(), 1) << c.name;
  }
}

TEST_F(ChunkStreamTest, AReadPastTheChunkFailsTheStream) {
  mDisc.Write("two.vesk", Container(ChunkStream::kPlainID, {"abcd", "efgh"}, 4));
  ChunkStream in("two.vesk", ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
  while (in.Eof()) ASSERT_FALSE(in.Fail());
  NoticeCatcher notices;
  char buf[6];
  // The chunk holds four bytes. A read is not continued into the next one, so asking for six fails
  // even though the file has eight.
  in.Read(buf, 6);
  EXPECT_TRUE(in.Fail());
  EXPECT_EQ(notices.Count(), 1);
}

TEST_F(ChunkStreamTest, AWriterWithMoreThanTheTableHoldsFailsAndKeepsThePlaceholder) {
  {
    NoticeCatcher notices;
    // With a chunk size of 1, each mark after a single byte closes a chunk, so 513 rounds ask for
    // one entry more than the table holds. The inner scope destroys the writer before the file is
    // read back.
    ChunkStream out("full.vesk", ChunkStream::kWrite, 1, false, kPlatformPC, false);
    for (int i = 0; i < ChunkStream::kMaxChunks + 1; i++) {
      out << char('a');
      MarkChunk(out);
    }
    EXPECT_TRUE(out.Fail());
    EXPECT_EQ(notices.Count(), 1);
  }
  std::string file = mDisc.Read("full.vesk");
  EXPECT_EQ(LE32(file, 8), 0u);  // the placeholder: no chunks
  ChunkStream in("full.vesk", ChunkStream::kRead, 0x10000, true, kPlatformNone, false);
  TakeHeader(in);
  EXPECT_FALSE(in.Fail());
  EXPECT_TRUE(in.Eof());
  // Marking a stream of another kind does nothing.
  MemStream mem;
  mem << int32_t(1);
  MarkChunk(mem);
  // Still just the four bytes of the number, so the mark added nothing to the stream.
  EXPECT_EQ(mem.BufferSize(), 4);
}

TEST_F(ChunkStreamTest, AStreamAbandonedMidLoadLeavesTheOthersSound) {
  // Twelve objects make three full chunks. After six of them both readers stand in the middle of
  // the second chunk, with the third still to come.
  WriteObjects("a.vesk_wii", true, 12);
  WriteObjects("b.vesk_wii", true, 12);
  // Held by pointer so that it can be destroyed in mid-load while b lives on.
  ChunkStream* a = new ChunkStream("a.vesk_wii", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  ChunkStream b("b.vesk_wii", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  // Both pumped in turn, as two loaders are; a is dropped while its next chunk is on its way.
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(ReadObject(*a, kObject) == Object(i));
    ASSERT_TRUE(ReadObject(b, kObject) == Object(i));
  }
  delete a;
  // b must go on unharmed, and TearDown then checks that dropping a left no task queued.
  for (int i = 6; i < 12; i++) ASSERT_TRUE(ReadObject(b, kObject) == Object(i));
  EXPECT_TRUE(b.Eof());
}

TEST_F(ChunkStreamTest, ReadsThroughTheArchive) {
  WriteObjects("s.vesk_wii", true, 6);
  ArkDisc disc;
  // The loose file was written without the "gen/" folder, so the name opened below matches only
  // the archive's entry.
  disc.Pack({{"gen/s.vesk_wii", mDisc.Read("s.vesk_wii")}});
  ChunkStream in("gen/s.vesk_wii", ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  for (int i = 0; i < 6; i++) ASSERT_TRUE(ReadObject(in, kObject) == Object(i));
  EXPECT_TRUE(in.Eof());
  EXPECT_FALSE(in.Fail());
}

TEST(Compress, RawDeflateRoundTripsAndRefusesWhatDoesNotFit) {
  std::string text = Object(0);
  std::string packed = Deflate(text);
  EXPECT_LT(packed.size(), text.size());
  // 0x78 is the usual first byte of a zlib wrapper, and raw deflate data has none.
  EXPECT_NE(uint8_t(packed[0]), 0x78);  // no zlib wrapper
  std::string out(text.size(), 0);
  int n = int(out.size());
  EXPECT_TRUE(DecompressMem(packed.data(), int(packed.size()), out.data(), n));
  EXPECT_EQ(n, int(text.size()));
  EXPECT_EQ(out, text);
  // Room for 100 bytes is far less than the text needs, so the call must stop at that limit and
  // fail.
  n = 100;
  EXPECT_FALSE(DecompressMem(packed.data(), int(packed.size()), out.data(), n));
  EXPECT_EQ(n, 100);  // what the inflater produced
  int small = 10;
  EXPECT_FALSE(CompressMem(text.data(), int(text.size()), out.data(), small));
}

// Deflate data in the tail of a buffer, inflated into its start with `slack` bytes to spare.
TEST(Compress, InflatingInPlaceNeverOvertakesTheUnreadInput) {
  auto noise = [](size_t n) {
    std::string s(n, 0);
    uint32_t x = 99;
    // A fixed start value makes the bytes the same on every run, and the unsigned arithmetic wraps
    // by definition. Taking the top byte gives data that deflate cannot shrink.
    for (char& c : s) c = char((x = x * 1664525u + 1013904223u) >> 24);
    return s;
  };
  struct Case {
    const char* name;
    std::string data;
    int slack;
    bool fits;
  };
  // The mixes vary how fast output grows against input used. Leading zeros inflate to a megabyte
  // from very little input, so the write position rushes toward the unread bytes, while noise
  // moves both at about the same pace.
  const Case cases[] = {
      {"zeros, then noise", std::string(1 << 20, 0) + noise(256 << 10), 256, true},
      {"noise, then zeros", noise(256 << 10) + std::string(1 << 20, 0), 256, true},
      {"noise only", noise(300 << 10), 256, true},
      {"even", Object(3) + Object(4) + Object(5), 256, true},
      {"no spare room", std::string(200 << 10, 0) + noise(100 << 10), 0, true},
      {"one byte short", std::string(200 << 10, 0) + noise(100 << 10), -1, false},
  };
  for (const Case& c : cases) {
    std::string packed = Deflate(c.data);
    // Noise can come out slightly larger when packed, so the buffer is sized for the larger of the
    // two. A slack of -1 leaves it one byte too small for the result.
    int size = int(std::max(c.data.size(), packed.size())) + c.slack;
    std::vector<char> buf(size_t(size), '\x55');
    // The packed data ends exactly at the end of the buffer, which leaves the widest possible gap
    // in front of it for the output.
    std::memcpy(buf.data() + size - packed.size(), packed.data(), packed.size());
    int n = 0;
    EXPECT_EQ(DecompressInPlace(buf.data(), size, size - int(packed.size()), int(packed.size()), n), c.fits) << c.name;
    // After a refusal the buffer's contents are not checked, since part of it may already be
    // overwritten.
    if (!c.fits) continue;
    EXPECT_EQ(n, int(c.data.size())) << c.name;
    EXPECT_TRUE(std::string(buf.data(), size_t(n)) == c.data) << c.name;
  }
  // Cut short, the data is refused.
  std::string packed = Deflate(Object(6));
  std::vector<char> buf(size_t(kObject) + 256);
  // With half of the input the final block is never completed, so the call must fail although the
  // buffer has room for the whole object.
  int cut = int(packed.size()) / 2;
  std::memcpy(buf.data() + buf.size() - size_t(cut), packed.data(), size_t(cut));
  int n = 0;
  EXPECT_FALSE(DecompressInPlace(buf.data(), int(buf.size()), int(buf.size()) - cut, cut, n));
}
