/*
 * Builds RIFF files byte by byte in memory and checks what WaveFile, WaveFileData and IListChunk
 * read from them. The small writers nest: a chunk wraps a payload, a list wraps chunks, and Parsed
 * runs the finished bytes through a stream into a WaveFile. One test goes the other way and reads
 * back from disc what WriteWav wrote. The last one feeds cut and lying files, which must end in an
 * invalid or short result.
 */
#include "util/WaveFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDisc.h"
#include "util/BufStream.h"
#include "util/FileStream.h"
#include "util/MemStream.h"

namespace {
// A small RIFF writer for fixtures: chunks are (id, payload), lists nest.
std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
// The size field holds the payload's length without the pad byte. Padding can be turned off
// because MTrk chunks of odd length are followed directly by the next header.
std::string Chunk(const char* id, const std::string& payload, bool pad = true) {
  std::string s = std::string(id, 4) + U32(uint32_t(payload.size())) + payload;
  if (pad && payload.size() % 2) s += '\0';
  return s;
}
std::string List(const char* outer, const char* type, const std::string& body) {
  return Chunk(outer, std::string(type, 4) + body);
}
std::string Fmt(uint16_t channels, uint16_t align) {
  return Chunk("fmt ", U16(1) + U16(channels) + U32(44100) + U32(44100u * align) + U16(align) + U16(16));
}
// A point takes 24 bytes: its id, its position and 16 bytes left at zero.
std::string Cue(std::vector<std::pair<int, int>> points) {  // (id, position)
  std::string p = U32(uint32_t(points.size()));
  for (auto [id, pos] : points) p += U32(uint32_t(id)) + U32(uint32_t(pos)) + std::string(16, '\0');
  return Chunk("cue ", p);
}
std::string Label(int id, const std::string& text) { return Chunk("labl", U32(uint32_t(id)) + text + '\0'); }

// Members are built in the order of their declaration: mStream is set over the bytes of mBytes and
// mWav reads from mStream, so this order must stay.
struct Parsed {
  explicit Parsed(const std::string& bytes) : mBytes(bytes), mStream(mBytes.data(), int(mBytes.size()), true), mWav(mStream) {}
  std::string mBytes;
  BufStream mStream;
  WaveFile mWav;
};
}  // namespace

TEST(WaveFile, FormatSamplesAndMarkersInPositionOrder) {
  // Ids 1, 2 and 3 sit at 300, 100 and 200, so sorting by position must reorder them. Names are
  // joined by id, not by order, which is why "three" ends up last with its marker.
  std::string body = Fmt(2, 4) + Cue({{1, 300}, {2, 100}, {3, 200}}) +
                     List("LIST", "adtl", Label(1, "three") + Label(2, "one") + Label(3, "two")) +
                     Chunk("data", std::string(44100, 'd'));
  Parsed p(List("RIFF", "WAVE", body));
  ASSERT_TRUE(p.mWav.Valid());
  EXPECT_EQ(p.mWav.mNumChannels, 2);
  EXPECT_EQ(p.mWav.mSampleRate, 44100);
  EXPECT_EQ(p.mWav.mBlockAlign, 4);
  // One sample here is a whole block of both channels: 44100 bytes / 4 = 11025.
  EXPECT_EQ(p.mWav.mNumSamples, 11025);
  ASSERT_EQ(p.mWav.mMarkers.size(), 3u);
  EXPECT_EQ(p.mWav.mMarkers[0].mFrame, 100);
  EXPECT_STREQ(p.mWav.mMarkers[0].mName.c_str(), "one");
  EXPECT_EQ(p.mWav.mMarkers[1].mFrame, 200);
  EXPECT_STREQ(p.mWav.mMarkers[1].mName.c_str(), "two");
  EXPECT_EQ(p.mWav.mMarkers[2].mID, 1);
  EXPECT_STREQ(p.mWav.mMarkers[2].mName.c_str(), "three");
  WaveFileData data(p.mWav);
  EXPECT_FALSE(data.Fail());
  EXPECT_EQ(data.Length(), 44100);
  char c = 0;
  data >> c;
  EXPECT_EQ(c, 'd');
}

TEST(WaveFile, MonoSampleCountAndMissingLabels) {
  Parsed p(List("RIFF", "WAVE", Fmt(1, 2) + Cue({{7, 5}, {8, 9}}) + List("LIST", "adtl", Label(8, "b")) +
                                    Chunk("data", std::string(44100, 0))));
  EXPECT_EQ(p.mWav.mNumSamples, 22050);
  ASSERT_EQ(p.mWav.mMarkers.size(), 2u);
  EXPECT_TRUE(p.mWav.mMarkers[0].mName.empty());
  EXPECT_STREQ(p.mWav.mMarkers[1].mName.c_str(), "b");
}

TEST(Riff, OddChunksArePaddedExceptMidiTracks) {
  for (const char* id : {"abcd", "MTrk"}) {
    bool track = std::string(id) == "MTrk";
    std::string bytes = Chunk(id, "1234567", !track) + Chunk("next", "xy");
    BufStream s(bytes.data(), int(bytes.size()), true);
    IListChunk list(s, false);
    ASSERT_NE(list.Next(), nullptr);
    const ChunkHeader* next = list.Next();
    ASSERT_NE(next, nullptr) << id;
    EXPECT_EQ(next->mID, ChunkID("next"));
    // Eight header bytes and seven of payload end at 15, or at 16 with the pad byte; reading the
    // next header adds 8, so the stream stands at 23 for MTrk and at 24 otherwise.
    EXPECT_EQ(s.Tell(), track ? 15 + 8 : 16 + 8);
    EXPECT_EQ(list.Next(), nullptr);
  }
}

TEST(WaveFile, WriteWavRoundTrip) {
  TempDisc disc;
  std::vector<int16_t> samples(500);
  for (int i = 0; i < 500; i++) samples[size_t(i)] = int16_t(i * 60 - 15000);
  WriteWav("out.wav", 22050, samples.data(), 1000);
  std::string bytes = disc.Read("out.wav");
  ASSERT_EQ(bytes.size(), 1044u);
  // The RIFF size leaves out its own 8-byte header: 44 bytes of headers and 1000 of samples, less
  // 8, give 1036.
  EXPECT_EQ(bytes.substr(4, 4), U32(1036));
  FileStream in("out.wav", FileStream::kRead, true);
  WaveFile wav(in);
  ASSERT_TRUE(wav.Valid());
  EXPECT_EQ(wav.mFormat, 1);
  EXPECT_EQ(wav.mNumChannels, 1);
  EXPECT_EQ(wav.mSampleRate, 22050);
  EXPECT_EQ(wav.mAvgBytesPerSec, 44100);
  EXPECT_EQ(wav.mBitsPerSample, 16);
  EXPECT_EQ(wav.mNumSamples, 500);
  WaveFileData data(wav);
  for (int i = 0; i < 500; i++) {
    int16_t v = 0;
    data >> v;
    ASSERT_EQ(v, samples[size_t(i)]);
  }
  EXPECT_TRUE(data.Eof());
}

TEST(WaveFile, DamagedFilesFailClearly) {
  std::string good = List("RIFF", "WAVE", Fmt(6, 12) + Cue({{1, 1}}) + Chunk("data", std::string(120, 1)));
  Parsed six(good);  // more channels than a player keeps is only a number here
  EXPECT_TRUE(six.mWav.Valid());
  EXPECT_EQ(six.mWav.mNumSamples, 10);
  // The sample count comes from dividing by the block align, so a 0 there has to make the file
  // invalid with a count of 0.
  Parsed zeroAlign(List("RIFF", "WAVE", Fmt(1, 0) + Chunk("data", "abcd")));
  EXPECT_FALSE(zeroAlign.mWav.Valid());
  EXPECT_EQ(zeroAlign.mWav.mNumSamples, 0);
  Parsed noData(List("RIFF", "WAVE", Fmt(1, 2)));
  WaveFileData none(noData.mWav);
  EXPECT_TRUE(none.Fail());
  // No result is checked here: a file cut at any of these lengths, 7 bytes apart, just has to
  // parse to an end without crashing.
  for (size_t cut = 0; cut < good.size(); cut += 7) Parsed truncated(good.substr(0, cut));
  // Lengths that lie: a cue count of a billion, a label of 2 GB, a negative chunk.
  std::string liar = List("RIFF", "WAVE", Fmt(1, 2) + std::string("cue ") + U32(8) + U32(1000000000) + U32(0) +
                                              std::string("LIST") + U32(0x7FFFFFF0) + "adtl" + "labl" + U32(0x7FFFFFF0) +
                                              "junk");
  Parsed lies(liar);
  EXPECT_LE(lies.mWav.mMarkers.size(), 1u);
  // Read as a signed 32-bit number, 0xFFFFFFF0 is -16, a length that would move the reader
  // backwards.
  std::string negative = std::string("RIFF") + U32(100) + "WAVE" + "abcd" + U32(0xFFFFFFF0) + "rest";
  Parsed neg(negative);
  EXPECT_FALSE(neg.mWav.Valid());
}
