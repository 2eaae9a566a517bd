/*
 * Writes videos into memory streams, rewinds them and loads them through SIVideo: a form that
 * opens with kMagic, an older one without it, and headers whose sizes the data does not back.
 * Loading starts at the stream's current position, hence the seek before each load. Pixel bytes
 * differ by frame, so one byte tells which frame was returned.
 */
#include "render/SIVideo.h"

#include <gtest/gtest.h>

#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Frame i of a video is bytes of the value i.
void SIVideoFrames(MemStream& s, int frames, int size) {
  // The value is one more than the index, so Frame(2) holds 3s.
  for (int f = 0; f < frames; f++)
    for (int i = 0; i < size; i++) s << uint8_t(f + 1);
}
}  // namespace

TEST(SIVideoTest, TheCurrentFormReadsItsHeaderAndFrames) {
  MemStream s;
  s << SIVideo::kMagic << int32_t(1) << int32_t(32) << int32_t(16) << int32_t(3) << int32_t(8);
  SIVideoFrames(s, 3, 256);
  s.Seek(0, BinStream::kSeekBegin);
  SIVideo v;
  ASSERT_TRUE(v.Load(s, false));
  EXPECT_EQ(v.Bpp(), 4);
  EXPECT_EQ(v.FrameSize(), 256);
  EXPECT_EQ(v.NumFrames(), 3);
  ASSERT_NE(v.Frame(0), nullptr);
  // Frames lie end to end: 32 x 16 pixels at 4 bits is 256 bytes, so frame 2 starts 2 x 256 bytes
  // in.
  EXPECT_EQ(v.Frame(2) - v.Frame(0), 512);
  EXPECT_EQ(v.Frame(2)[255], 3);
  EXPECT_TRUE(s.Eof());
  // Any other format is 8 bits a pixel.
  MemStream e;
  e << SIVideo::kMagic << int32_t(1) << int32_t(8) << int32_t(8) << int32_t(1) << int32_t(4);
  SIVideoFrames(e, 1, 64);
  e.Seek(0, BinStream::kSeekBegin);
  ASSERT_TRUE(v.Load(e, false));
  EXPECT_EQ(v.Bpp(), 8);
  EXPECT_EQ(v.FrameSize(), 64);
}

TEST(SIVideoTest, TheOlderFormHasFourBitFramesAfterThirtyTwoBytes) {
  MemStream s;
  s << int32_t(16) << int32_t(8) << int32_t(2);
  // Three fields and five fillers of four bytes make the 32 bytes before the first frame.
  for (int i = 0; i < 5; i++) s << int32_t(99);
  SIVideoFrames(s, 2, 64);
  s.Seek(0, BinStream::kSeekBegin);
  SIVideo v;
  ASSERT_TRUE(v.Load(s, false));
  EXPECT_EQ(v.Format(), SIVideo::kFormat4Bit);
  EXPECT_EQ(v.Width(), 16);
  EXPECT_EQ(v.FrameSize(), 64);
  EXPECT_EQ(v.Frame(1)[0], 2);
  // The header alone keeps no frames.
  s.Seek(0, BinStream::kSeekBegin);
  ASSERT_TRUE(v.Load(s, true));
  EXPECT_EQ(v.Frame(0), nullptr);
  EXPECT_EQ(s.Tell(), 32);
}

TEST(SIVideoTest, HeadersThatTheStreamDoesNotHoldAreRefused) {
  // 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits. The last case needs 2 x 256 bytes and
  // has 200.
  struct Case {
    const char* what;
    int32_t w, h, frames;
    int bytes;  // of frame data present
  } cases[] = {
      {"negative width", -16, 16, 1, 0},
      {"negative count", 16, 16, -1, 0},
      {"sizes that overflow", 0x10000, 0x10000, 1, 0},
      {"a count beyond the stream", 64, 64, 100000, 4096},
      {"frames cut short", 16, 16, 2, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemStream s;
    s << SIVideo::kMagic << int32_t(1) << c.w << c.h << c.frames << int32_t(0);
    for (int i = 0; i < c.bytes; i++) s << uint8_t(1);
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    SIVideo v;
    EXPECT_FALSE(v.Load(s, false));
    EXPECT_EQ(v.Frame(0), nullptr);
    EXPECT_EQ(v.Width(), 0);
    EXPECT_EQ(notices.Count(), 1);
  }
}
