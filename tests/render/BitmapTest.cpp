/*
 * Checks how a bitmap sizes, addresses, encodes, converts, loads and saves its pixels. Most tests
 * call Create with null memory and a row size of 0, which leaves the bitmap to derive the row,
 * then write through SetPixelColor or SetPixelIndex and compare either the raw bytes at Pixels()
 * or the colour read back by Color. Conversions go through the Create that takes another bitmap.
 * For these there are two readers to tell apart: Color gives the engine's reading, while Shown and
 * ShownAt give the console's view, and the two differ for DXT1 and intensity images. Files are
 * built as byte vectors, so single header fields can be wrong on purpose.
 */
#include "render/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "render/Pixels.h"
#include "support/NoticeCatcher.h"
#include "util/BufStream.h"
#include "util/MemMgr.h"
#include "util/MemStream.h"

namespace {
// A smooth, colourful test picture with a translucent corner.
Rgba Picture(int x, int y) {
  // Sizes up to 64 x 64 keep each channel inside a byte: x * 4 reaches 252, 255 - y * 4 falls to 3
  // and (x + y) * 2 reaches 252. A larger picture would wrap and no longer be smooth, which the
  // compression bounds rely on. The corner's alpha of 60 lies below 128, so one-bit alpha turns it
  // fully transparent.
  return {uint8_t(x * 4), uint8_t(255 - y * 4), uint8_t((x + y) * 2), uint8_t(x < 16 && y < 16 ? 60 : 255)};
}
}  // namespace

TEST(BitmapTest, AFreshBitmapAndDerivedSizes) {
  RndBitmap b;
  EXPECT_EQ(b.Bpp(), 32);
  EXPECT_EQ(b.Order(), int(kOrderRGB));
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_EQ(b.PixelBytes(), 0);
  EXPECT_EQ(b.PaletteBytes(), 0);
  EXPECT_EQ(b.NumMips(), 0);

  // A derived row is width times depth in bits, rounded up to whole bytes and not to a multiple of
  // four: 5 pixels of 24 bits give 15. Palettes here take 4 bytes an entry, so 16 entries make 64
  // bytes and 256 make 1024.
  struct Case {
    int w, h, bpp, order, rowBytes, paletteBytes;
  } cases[] = {
      {5, 3, 4, 0, 3, 64},      // odd 4-bit widths round up
      {5, 3, 24, 0, 15, 0},
      {4, 4, 8, 0, 4, 1024},    // palettized
      {8, 4, 8, 0xC0, 8, 0},    // alpha only: no palette
      {8, 8, 4, 0x48, 4, 0},    // compressed: no palette
      {8, 8, 8, 0x148, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp << " order " << c.order);
    // The same bitmap is created again for each case, so a palette or row size left over from the
    // case before would show up here.
    b.Create(c.w, c.h, 0, c.bpp, c.order, nullptr, nullptr, nullptr);
    EXPECT_EQ(b.RowBytes(), c.rowBytes);
    EXPECT_EQ(b.PaletteBytes(), c.paletteBytes);
    EXPECT_EQ(b.PixelBytes(), c.rowBytes * c.h);
  }
}

TEST(BitmapTest, TheSwizzleFlagSurvivesOnlyOnLargeEnoughFourAndEightBitImages) {
  struct Case {
    int w, h, bpp;
    bool kept;
  } cases[] = {{16, 16, 8, true},  {15, 16, 8, false}, {16, 15, 8, false}, {32, 16, 4, true},
               {16, 16, 4, false}, {32, 15, 4, false}, {32, 32, 16, false}, {64, 64, 32, false}};
  // The limits are 16 x 16 for 8 bits and 32 x 16 for 4 bits, and the cases step one pixel below
  // on either side. Depths of 16 and 32 bits lose the flag even at sizes well above those limits.
  for (const Case& c : cases) {
    RndBitmap b;
    b.Create(c.w, c.h, 0, c.bpp, kOrderSwizzle, nullptr, nullptr, nullptr);
    EXPECT_EQ((b.Order() & kOrderSwizzle) != 0, c.kept) << c.w << "x" << c.h << "x" << c.bpp;
  }
}

TEST(BitmapTest, SwizzledLayoutsPlaceEveryPixelOnceWithinTheImage) {
  // 8-bit: the first row of bytes02.
  RndBitmap b8;
  b8.Create(32, 32, 0, 8, kOrderSwizzle, nullptr, nullptr, nullptr);
  // The offsets step by 4 through eight pixels and then start again at 2, so x = 7 lies at 0x1C
  // and x = 8 at 0x02.
  const int row0[16] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A, 0x1E};
  bool high;
  for (int x = 0; x < 16; x++) EXPECT_EQ(b8.PixelOffset(x, 0, high), row0[x]) << x;
  // 4-bit, with rows 4-7 from hbytes13, whose first entries are 0x20 0x28 0x30 0x38 0x00: the
  // byte is half the entry and the nibble its low bit, in the column pair of group 1.
  RndBitmap b4;
  b4.Create(64, 32, 0, 4, kOrderSwizzle, nullptr, nullptr, nullptr);
  const int hbytes13[5] = {0x20, 0x28, 0x30, 0x38, 0x00};
  for (int x = 0; x < 5; x++) {
    int t = hbytes13[x], u = t >> 1;
    // A 64-pixel row of 4 bits is 32 bytes, so the group starts at 2 * (2 * 32) = 128. For x = 0
    // the entry 0x20 halves to 16, giving byte 144; for x = 3, 0x38 halves to 28, giving 156.
    // These five entries all stay below 32 after halving, and all are even, so the low nibble is
    // expected.
    int expect = 2 * (2 * 32) + (u < 32 ? u : u + 2 * 32 - 32);
    EXPECT_EQ(b4.PixelOffset(x, 4, high), expect) << x;
    EXPECT_EQ(high, bool(t & 1));
  }
  struct Case {
    int w, h, bpp;
  } cases[] = {{32, 32, 8}, {16, 64, 8}, {64, 32, 4}, {256, 256, 4}, {512, 256, 4}};
  for (const Case& c : cases) {
    RndBitmap b;
    b.Create(c.w, c.h, 0, c.bpp, kOrderSwizzle, nullptr, nullptr, nullptr);
    // As many distinct places as pixels, each inside PixelBytes, means that no two pixels share
    // storage. A 32 x 32 image of 8 bits must thus fill its 1024 bytes exactly.
    std::set<int> seen;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        int off = b.PixelOffset(x, y, high);
        ASSERT_GE(off, 0);
        ASSERT_LT(off, b.PixelBytes()) << x << "," << y;
        // Places are counted in nibbles, so two 4-bit pixels of one byte stay distinct. The nibble
        // flag is left out at 8 bits, where it must not make one byte count as two places.
        seen.insert(off * 2 + (c.bpp == 4 && high));
      }
    EXPECT_EQ(int(seen.size()), c.w * c.h) << c.w << "x" << c.h << "x" << c.bpp;
  }
}

TEST(BitmapTest, TiledLayoutsAreTheConsoles) {
  bool high;
  // 32 bits: 4 x 4 tiles of 64 bytes, alpha and red first, then green and blue.
  RndBitmap rgba;
  rgba.Create(8, 8, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  rgba.SetPixelColor(5, 6, 10, 20, 30, 40);
  // Pixel (5, 6) is in tile 1 + 2 * 1 = 3, which starts at byte 192, the 2 being the tiles in a
  // row 8 pixels wide. Inside the tile it is at column 1, row 2, so k = 2 * (1 + 8) = 18 and the
  // offset is 210. Alpha and red are at 210 and 211, green and blue 32 bytes later at 242 and 243.
  int tile = (5 / 4 + 2 * (6 / 4)) * 64, k = 2 * (5 % 4 + 4 * (6 % 4));
  const uint8_t* p = rgba.Pixels() + tile + k;
  EXPECT_EQ(rgba.PixelOffset(5, 6, high), tile + k);
  EXPECT_EQ(p[0], 40);
  EXPECT_EQ(p[1], 10);
  EXPECT_EQ(p[32], 20);
  EXPECT_EQ(p[33], 30);
  EXPECT_EQ(Color(rgba, 5, 6), (Rgba{10, 20, 30, 40}));
  // 8 bits: 8 x 4 tiles of 32 bytes; 4 bits: 8 x 8 tiles of 32 bytes, even x in the low nibble.
  RndBitmap i8;
  i8.Create(16, 8, 0, 8, kOrderTiled | kOrderAlphaOnly, nullptr, nullptr, nullptr);
  // Tile 3 starts at 96, and column 1 of row 1 adds 9, so the byte is 105.
  EXPECT_EQ(i8.PixelOffset(9, 5, high), (1 + 2 * 1) * 32 + 1 + 8 * 1);
  RndBitmap i4;
  i4.Create(16, 16, 0, 4, kOrderTiled, nullptr, nullptr, nullptr);
  // Column 1 of row 2 is the 17th nibble after the tile's first; halved, that is byte 8 with the
  // high nibble, so the offset is 96 + 8 = 104.
  EXPECT_EQ(i4.PixelOffset(9, 10, high), (1 + 2 * 1) * 32 + (1 + 8 * 2) / 2);
  EXPECT_TRUE(high);
}

TEST(BitmapTest, EachColourEncodingReadsWhatItWrote) {
  // The written and read colours differ where the encoding loses bits. An alpha of 100 is halved
  // to 50 and reads back as 99. At 16 bits the bytes 0x01 0xFE form 0xFE01, which is alpha bit 1,
  // then 31, 16 and 1: without the RGB flag red takes the high field, with it blue does. Five bits
  // expand by a plain shift, so 31 reads 248, and an alpha of 128 or more sets the single alpha
  // bit.
  struct Case {
    const char* what;
    int bpp, order;
    Rgba written, read;
    std::vector<uint8_t> bytes;  // the first bytes stored, when given
  } cases[] = {
      {"RGB", 32, kOrderRGB, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"BGR", 32, 0, {1, 2, 3, 4}, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {"half alpha 255", 32, kOrderHalfAlpha, {1, 2, 3, 255}, {1, 2, 3, 255}, {3, 2, 1, 128}},
      {"half alpha 100", 32, kOrderHalfAlpha, {1, 2, 3, 100}, {1, 2, 3, 99}, {3, 2, 1, 50}},
      {"16 bits, alpha 128", 16, 0, {255, 128, 8, 128}, {248, 128, 8, 255}, {0x01, 0xFE}},
      {"16 bits, alpha 127", 16, kOrderRGB, {8, 128, 255, 127}, {8, 128, 248, 0}, {0x01, 0x7E}},
      {"24 bits", 24, 0, {1, 2, 3, 4}, {1, 2, 3, 255}, {3, 2, 1}},
      {"alpha over white", 8, kOrderTiled | kOrderAlphaOnly, {1, 2, 3, 77}, {255, 255, 255, 77}, {77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RndBitmap b;
    b.Create(8, 4, 0, c.bpp, c.order, nullptr, nullptr, nullptr);
    b.SetPixelColor(0, 0, c.written[0], c.written[1], c.written[2], c.written[3]);
    EXPECT_EQ(Color(b, 0, 0), c.read);
    // The comparison stops at the listed bytes, so a 24-bit case can give just its three.
    for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(b.Pixels()[i], c.bytes[i]) << i;
  }
}

TEST(BitmapTest, PixelsOutsideTheImageOrItsMemoryReadZeroAndTakeNoWrite) {
  // A tiled 32-bit image whose size is not whole tiles addresses past its pixels.
  RndBitmap b;
  // The image has 5 * 4 * 3 = 60 bytes, while one tile takes 64. The pixels at x = 4 belong to a
  // second tile, which starts beyond the end of the memory.
  b.Create(5, 3, 0, 32, kOrderTiled, nullptr, nullptr, nullptr);
  for (int y = -1; y <= 3; y++)
    for (int x = -1; x <= 5; x++) {
      // The loops run one pixel past every edge. Writing before reading means a stray write that
      // the reader could find again would come back as 1, 2, 3, 4. Pixels within the image are not
      // compared, because those addressed past the 60 bytes do not keep what is written.
      b.SetPixelColor(x, y, 1, 2, 3, 4);
      Rgba c = Color(b, x, y);
      if (x < 0 || y < 0 || x >= 5 || y >= 3) EXPECT_EQ(c, (Rgba{0, 0, 0, 0}));
    }
  RndBitmap none;
  none.Create(8, 8, 0, 32, 0, nullptr, nullptr, nullptr);
  // After Reset there is no pixel memory, and a read must still answer zero.
  none.Reset();
  EXPECT_EQ(Color(none, 0, 0), (Rgba{0, 0, 0, 0}));
}

TEST(BitmapTest, PalettesIndicesAndNearestColours) {
  RndBitmap b;
  b.Create(8, 4, 0, 8, 0, nullptr, nullptr, nullptr);
  b.SetPaletteColor(3, 9, 9, 9, 9);
  b.SetPaletteColor(7, 9, 9, 9, 9);
  EXPECT_EQ(b.NearestColor(9, 9, 9, 9), 7);  // ties go to the highest index
  // On a palettized image a colour write stores the index that NearestColor picks, so the tie
  // between entries 3 and 7 shows again in the pixel.
  b.SetPixelColor(2, 1, 9, 9, 9, 9);
  EXPECT_EQ(b.PixelIndex(2, 1), 7);
  EXPECT_EQ(Color(b, 2, 1), (Rgba{9, 9, 9, 9}));
  // Half alpha permutes entries 8-15 and 16-23 of every 32.
  b.Create(8, 4, 0, 8, kOrderHalfAlpha, nullptr, nullptr, nullptr);
  // The swap repeats in each group of 32: entry 40 is entry 8 of the second group and so lands at
  // 32 + 16 = 48, while entry 24 stays in place.
  const int offsets[][2] = {{0, 0}, {8, 16}, {15, 23}, {16, 8}, {23, 15}, {24, 24}, {40, 48}};
  for (auto& o : offsets) EXPECT_EQ(b.PaletteOffset(o[0]), o[1]) << o[0];
  // 4 bits: even x in the low nibble.
  RndBitmap b4;
  b4.Create(4, 2, 0, 4, 0, nullptr, nullptr, nullptr);
  b4.SetPixelIndex(0, 0, 0x3);
  // Two pixels share the byte, so this write must keep the 3 already in the low nibble; 0xA in the
  // high one makes 0xA3.
  b4.SetPixelIndex(1, 0, 0xA);
  EXPECT_EQ(b4.Pixels()[0], 0xA3);
  EXPECT_EQ(b4.PixelIndex(1, 0), 0xA);
}

TEST(BitmapTest, TiledPalettesHoldTheConsolesSixteenBitColours) {
  // Every code of full or partial alpha reads back as itself (3-bit alpha 7 is opaque, kept
  // in the 5:5:5 form).
  for (int v = 0; v < 0x10000; v++) {
    // Codes with a clear top bit and alpha 7 are opaque and encode to the other form, so they
    // cannot come back unchanged. For example 0x7FFF decodes to opaque white, which encodes as
    // 0xFFFF.
    if ((v & 0xF000) == 0x7000) continue;
    uint8_t r, g, b, a;
    DecodeRGB5A3(uint16_t(v), r, g, b, a);
    ASSERT_EQ(EncodeRGB5A3(r, g, b, a), v) << v;
  }
  RndBitmap ci;
  ci.Create(8, 4, 0, 8, kOrderTiled, nullptr, nullptr, nullptr);
  ci.SetPaletteColor(1, 255, 0, 132, 255);  // opaque: 5:5:5
  ci.SetPaletteColor(2, 17, 34, 51, 146);   // translucent: 3 bits of alpha, 4:4:4
  // Tiled palette entries take two bytes, high byte first, so entry 1 starts at byte 2. 0xFC10 is
  // the opaque bit, then red 31, green 0 and blue 16.
  EXPECT_EQ(ci.Palette()[2], 0xFC);
  EXPECT_EQ(ci.Palette()[3], 0x10);
  uint8_t r, g, b, a;
  ci.PaletteColor(1, r, g, b, a);
  // The colours were chosen to survive exactly. Five bits expand by repeating their top bits, so
  // blue 16 gives 128 + 4 = 132. In the other form 1, 2 and 3 times 17 give 17, 34 and 51, and
  // alpha 4 of 7 gives 128 + 16 + 2 = 146.
  EXPECT_EQ((Rgba{r, g, b, a}), (Rgba{255, 0, 132, 255}));
  ci.PaletteColor(2, r, g, b, a);
  EXPECT_EQ((Rgba{r, g, b, a}), (Rgba{17, 34, 51, 146}));
  ci.SetPixelColor(3, 2, 17, 34, 51, 146);
  EXPECT_EQ(ci.PixelIndex(3, 2), 2);
}

TEST(BitmapTest, DxtBlocksDecodeAsTheEngineReadsThem) {
  // DXT1 with colour0 = colour1: three colours; code 3 is the mean with alpha 0.
  const uint8_t same[8] = {0xF8, 0x00, 0xF8, 0x00, 0b11100100, 0, 0, 0};
  uint8_t r, g, b, a;
  // The byte 0b11100100 holds the codes 0, 1, 2, 3 from its low bits up, so pixel x of the first
  // row has code x.
  DecodeDxtColor(same, 3, 0, true, r, g, b, a);
  EXPECT_EQ((Rgba{r, g, b, a}), (Rgba{248, 0, 0, 0}));
  DecodeDxtColor(same, 0, 0, true, r, g, b, a);
  EXPECT_EQ((Rgba{r, g, b, a}), (Rgba{248, 0, 0, 255}));
  // Four colours, expanded without bit replication: white reads 248, 252, 248.
  const uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0b11100100, 0, 0, 0};
  // Codes 2 and 3 are two thirds and one third of white towards black, cut to whole numbers: 248 *
  // 2 / 3 is 165 and 248 / 3 is 82.
  const Rgba expect[4] = {{248, 252, 248, 255}, {0, 0, 0, 255}, {165, 168, 165, 255}, {82, 84, 82, 255}};
  for (int i = 0; i < 4; i++) {
    DecodeDxtColor(four, i, 0, true, r, g, b, a);
    EXPECT_EQ((Rgba{r, g, b, a}), expect[i]) << i;
  }
  // DXT5 with a0 <= a1: codes 6 and 7 are 0 and 255, the others interpolate by fifths.
  uint8_t dxt5[8] = {10, 200, 0, 0, 0, 0, 0, 0};
  // Clears the 48 bits of codes, then puts the 3-bit code c at bit 3 * p, lowest byte first,
  // leaving the two end alphas alone. Pixel 5 starts at bit 15, so its code needs the top bit of
  // one byte and two bits of the next.
  auto code = [&](int p, int c) {
    std::memset(dxt5 + 2, 0, 6);
    int bit = 3 * p;
    uint64_t bits = uint64_t(c) << bit;
    for (int k = 0; k < 6; k++) dxt5[2 + k] = uint8_t(bits >> (8 * k));
  };
  // Code 2 is (4 * 10 + 200) / 5 = 48 and code 5 is (10 + 4 * 200) / 5 = 162.
  const int expected[8] = {10, 200, 48, 86, 124, 162, 0, 255};
  for (int c = 0; c < 8; c++) {
    code(5, c);  // pixel 5: its code straddles bytes 3 and 4
    DecodeDxt5Alpha(dxt5, 1, 1, a);
    EXPECT_EQ(a, expected[c]) << c;
  }
  // DXT3: a big-endian row of four nibbles, pixel i in bits 4i..4i+3.
  const uint8_t dxt3[8] = {0x00, 0x21, 0, 0, 0, 0, 0, 0xF0};
  // The first row is 0x0021, so pixel 0 has nibble 1 and pixel 1 has nibble 2; times 17 they give
  // 17 and 34. The last row is 0x00F0, where pixel 1 alone is opaque.
  const int nibbles[][3] = {{0, 0, 17}, {1, 0, 34}, {2, 0, 0}, {0, 3, 0}, {1, 3, 255}, {3, 3, 0}};
  for (auto& n : nibbles) {
    DecodeDxt3Alpha(dxt3, n[0], n[1], a);
    EXPECT_EQ(a, n[2]) << n[0] << "," << n[1];
  }
}

TEST(BitmapTest, TheDxt1EncoderKeepsColoursWithinItsBound) {
  // Flat blocks of any colour come back within the 5:6:5 step; two 5:6:5 colours exactly.
  for (int v = 0; v < 256; v += 5) {
    uint8_t px[16][4], block[8], colors[4][4];
    for (auto& p : px) p[0] = uint8_t(v), p[1] = uint8_t(255 - v), p[2] = uint8_t(v / 2), p[3] = 255;
    EncodeDxt1Block(px, true, block);
    DxtBlockColors(block, true, true, colors);
    // The block's first four bytes are its two colours and the next four hold the codes, one byte
    // a row. In a flat block one pixel's code is enough to find the colour.
    const uint8_t* c = colors[block[4] & 3];
    // Red and blue have 5 bits, a step of about 8, and green has 6 bits, a step of about 4, so the
    // allowed errors are half of those steps.
    EXPECT_LE(std::abs(c[0] - v), 4) << v;
    EXPECT_LE(std::abs(c[1] - (255 - v)), 2) << v;
    EXPECT_LE(std::abs(c[2] - v / 2), 4) << v;
    EXPECT_EQ(c[3], 255);
  }
  uint8_t px[16][4], block[8], colors[4][4];
  for (int k = 0; k < 16; k++) {
    // Adding the row number shifts every second row by one, which makes a checkerboard: pixel 0 is
    // red, and so is pixel 5 below and to its right.
    bool red = (k + k / 4) % 2 == 0;
    px[k][0] = red ? 255 : 0, px[k][1] = red ? 0 : 255, px[k][2] = 0, px[k][3] = 255;
  }
  EncodeDxt1Block(px, true, block);
  DxtBlockColors(block, true, true, colors);
  for (int k = 0; k < 16; k++) {
    const uint8_t* c = colors[(block[4 + k / 4] >> (2 * (k % 4))) & 3];
    // An exact match at 255 means DxtBlockColors expands the full field to 255 in this call, where
    // DecodeDxtColor above gives 248.
    EXPECT_EQ(std::memcmp(c, px[k], 4), 0) << k;
  }
  // A picture: every pixel close, most much closer.
  RndBitmap src, dxt;
  // The picture is opaque here, without the translucent corner, so that alpha plays no part in the
  // colour error.
  Paint(src, 64, 64, [](int x, int y) { return Rgba{uint8_t(x * 4), uint8_t(255 - y * 4), uint8_t((x + y) * 2), 255}; });
  dxt.Create(src, 4, kOrderTiled | kOrderDXT1, nullptr);
  std::vector<uint8_t> shown = Shown(dxt);
  int worst = 0;
  double sum = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      Rgba s = Color(src, x, y), d = ShownAt(shown, 64, x, y);
      for (int c = 0; c < 3; c++) {
        worst = std::max(worst, std::abs(s[c] - d[c]));
        sum += std::abs(s[c] - d[c]);
      }
      ASSERT_EQ(d[3], 255);
    }
  EXPECT_LE(worst, 10);
  EXPECT_LE(sum / (64 * 64 * 3), 3.0);
}

TEST(BitmapTest, Dxt1AlphaIsPunchedThroughOrSplitIntoASecondImage) {
  RndBitmap src, punched, split;
  Paint(src, 32, 32, Picture);
  punched.Create(src, 4, kOrderTiled | kOrderDXT1, nullptr);
  // Splitting doubles the depth from 4 to 8 bits a pixel, to make room for a second DXT1 image
  // that carries the alpha.
  split.Create(src, 8, kOrderTiled | kOrderDXT1 | kOrderSplitAlpha, nullptr);
  std::vector<uint8_t> p = Shown(punched), s = Shown(split);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      int alpha = Picture(x, y)[3];
      // One-bit alpha is cut at 128, so the corner's 60 becomes 0, while the split image keeps it
      // within 2.
      EXPECT_EQ(ShownAt(p, 32, x, y)[3], alpha < 128 ? 0 : 255);
      EXPECT_LE(std::abs(ShownAt(s, 32, x, y)[3] - alpha), 2) << x << "," << y;
      // The colour image of a split bitmap is opaque to the engine's reader too.
      EXPECT_EQ(Color(split, x, y)[3], 255);
    }
}

TEST(BitmapTest, TheConsoleViewAgreesWithTheEngineForLosslessLayouts) {
  RndBitmap src;
  Paint(src, 32, 16, Picture);
  struct Case {
    int bpp, order;
  } cases[] = {{32, kOrderTiled}, {32, kOrderRGB}, {32, 0}, {32, kOrderTiled | kOrderHalfAlpha}, {24, 0}, {16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " order " << c.order);
    RndBitmap b;
    b.Create(src, c.bpp, c.order, nullptr);
    std::vector<uint8_t> shown = Shown(b);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 32; x++) ASSERT_EQ(ShownAt(shown, 32, x, y), Color(b, x, y)) << x << "," << y;
  }
  // Converting back from the tiled layout gives the source's bytes.
  RndBitmap tiled, back;
  tiled.Create(src, 32, kOrderTiled, nullptr);
  back.Create(tiled, 32, kOrderRGB, nullptr);
  // Whole buffers can be compared because both images have the same size, depth and colour order,
  // and neither conversion drops a bit.
  EXPECT_EQ(std::memcmp(back.Pixels(), src.Pixels(), size_t(src.PixelBytes())), 0);
  // Intensity images show their byte in every channel; DXT1 white shows 255.
  RndBitmap i8, white, dxt;
  i8.Create(8, 4, 0, 8, kOrderTiled | kOrderAlphaOnly, nullptr, nullptr, nullptr);
  i8.SetPixelColor(1, 1, 0, 0, 0, 90);
  // The engine's reader would give white with alpha 90 for this same byte, as the encoding cases
  // above expect.
  EXPECT_EQ(ShownAt(Shown(i8), 8, 1, 1), (Rgba{90, 90, 90, 90}));
  Paint(white, 4, 4, [](int, int) { return Rgba{255, 255, 255, 255}; });
  dxt.Create(white, 4, kOrderTiled | kOrderDXT1, nullptr);
  EXPECT_EQ(ShownAt(Shown(dxt), 4, 2, 2), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(Color(dxt, 2, 2), (Rgba{248, 252, 248, 255}));
}

TEST(BitmapTest, BltCopiesBytesBetweenLikeImagesAndMapsPalettes) {
  RndBitmap a, b;
  a.Create(8, 4, 0, 8, 0, nullptr, nullptr, nullptr);
  b.Create(8, 4, 0, 8, 0, nullptr, nullptr, nullptr);
  for (int i = 0; i < 256; i++) {
    a.SetPaletteColor(i, uint8_t(i), 0, 0, 255);
    b.SetPaletteColor(i, uint8_t(i), 0, 0, 255);
  }
  a.SetPixelIndex(1, 1, 200);
  // The arguments after the source are the target corner, the source corner and the size. With
  // equal palettes the index 200 is copied as it is.
  b.Blt(a, 0, 0, 0, 0, 8, 4);
  EXPECT_EQ(b.PixelIndex(1, 1), 200);
  // Other palette colours: indices are mapped to the nearest colour.
  for (int i = 0; i < 256; i++) b.SetPaletteColor(i, uint8_t(255 - i), 0, 0, 255);
  b.Blt(a, 0, 0, 0, 0, 8, 4);
  // Entry i of the target now holds red 255 - i, so red 200 is found at entry 55.
  EXPECT_EQ(b.PixelIndex(1, 1), 55);
  // A rectangle reaching outside either image copies the part inside both.
  RndBitmap s, d;
  Paint(s, 8, 8, [](int x, int y) { return Rgba{uint8_t(x), uint8_t(y), 0, 255}; });
  d.Create(8, 8, 0, 32, 0, nullptr, nullptr, nullptr);
  // The target corner at x = -2 cuts off the source's first two columns. What is left lands in
  // columns 0 to 5 and rows 5 to 7, so target (5, 7) comes from source (7, 2), and (6, 4) stays
  // zero as Create left it.
  d.Blt(s, -2, 5, 0, 0, 100, 100);
  EXPECT_EQ(Color(d, 0, 5), (Rgba{2, 0, 0, 255}));
  EXPECT_EQ(Color(d, 5, 7), (Rgba{7, 2, 0, 255}));
  EXPECT_EQ(Color(d, 6, 4), (Rgba{0, 0, 0, 0}));
}

TEST(BitmapTest, MipsHalveUntilASideIsSixteenAndAverageFourPixels) {
  RndBitmap b;
  Paint(b, 256, 64, [](int x, int y) { return Rgba{uint8_t(x), uint8_t(y * 3), 0, 255}; });
  b.GenerateMips();
  // 256 x 64 gives 128 x 32 and then 64 x 16, where the height reaches 16 and the halving stops.
  ASSERT_EQ(b.NumMips(), 2);
  EXPECT_EQ(b.NextMip()->Width(), 128);
  EXPECT_EQ(b.NextMip()->Height(), 32);
  EXPECT_EQ(b.NextMip()->NextMip()->Width(), 64);
  EXPECT_EQ(b.NextMip()->NextMip()->Height(), 16);
  EXPECT_EQ(Color(*b.NextMip(), 10, 3), (Rgba{20, 19, 0, 255}));  // (20+21+20+21)/4, (18+18+21+21)/4
  RndBitmap small;
  Paint(small, 16, 16, [](int, int) { return Rgba{1, 1, 1, 1}; });
  small.GenerateMips();
  EXPECT_EQ(small.NumMips(), 0);
  // A compressed image's levels are encoded afresh from what it shows.
  RndBitmap dxt;
  dxt.Create(b, 4, kOrderTiled | kOrderDXT1, nullptr);
  dxt.GenerateMips();
  ASSERT_EQ(dxt.NumMips(), 2);
  std::vector<uint8_t> level = Shown(*dxt.NextMip());
  Rgba c = ShownAt(level, 128, 10, 3);
  // The bound is wide since both the base image and the level have been through the DXT1 encoder,
  // whose error adds to that of the averaging.
  EXPECT_NEAR(c[0], 20, 6);
  EXPECT_NEAR(c[1], 19, 6);
}

TEST(BitmapTest, TranslucencyStartsBelowAlpha253) {
  RndBitmap b;
  Paint(b, 8, 8, [](int x, int y) { return Rgba{0, 0, 0, uint8_t(x == 3 && y == 5 ? 253 : 255)}; });
  EXPECT_FALSE(b.IsTranslucent());
  // A single pixel at 252 is enough to make the whole image count as translucent.
  b.SetPixelColor(3, 5, 0, 0, 0, 252);
  EXPECT_TRUE(b.IsTranslucent());
  RndBitmap rgb;
  rgb.Create(b, 24, 0, nullptr);
  // 24-bit pixels store no alpha and read as 255, so the translucent pixel is lost in the
  // conversion.
  EXPECT_FALSE(rgb.IsTranslucent());
}

TEST(BitmapTest, TheEngineFormatRoundTripsInEitherByteOrder) {
  RndBitmap b;
  b.Create(32, 32, 0, 8, 0, nullptr, nullptr, nullptr);
  for (int i = 0; i < 256; i++) b.SetPaletteColor(i, uint8_t(i), uint8_t(255 - i), 7, 255);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) b.SetPixelIndex(x, y, uint8_t(x * 8 + y));
  b.GenerateMips();
  for (bool little : {false, true}) {
    MemStream s(little);
    b.Save(s);
    // The header is followed by one palette, then the pixels of the base and of its single 16 x 16
    // level, 2336 bytes in all. The level adds no palette of its own.
    EXPECT_EQ(s.BufferSize(), 32 + 1024 + 32 * 32 + 16 * 16);
    // The header: revision, bpp, order, mip count, width, height, row bytes, then zeros.
    const uint8_t* h = reinterpret_cast<const uint8_t*>(s.Buffer());
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[1], 8);
    EXPECT_EQ(h[6], 1);
    // The width takes bytes 7 and 8, so its low byte moves with the byte order, while the
    // single-byte fields before it stay put.
    EXPECT_EQ(h[little ? 7 : 8], 32);
    for (int i = 13; i < 32; i++) EXPECT_EQ(h[i], 0);
    s.Seek(0, BinStream::kSeekBegin);
    RndBitmap back;
    ASSERT_TRUE(back.Load(s));
    EXPECT_EQ(back.NumMips(), 1);
    EXPECT_EQ(back.PixelIndex(5, 9), b.PixelIndex(5, 9));
    EXPECT_EQ(back.NextMip()->PixelIndex(3, 3), b.NextMip()->PixelIndex(3, 3));
    EXPECT_TRUE(back.SamePaletteColors(b));
    // The pointers are equal: a loaded level uses the base image's palette, so it must not outlive
    // or free it.
    EXPECT_EQ(back.NextMip()->Palette(), back.Palette());
  }
}

TEST(BitmapTest, AFileImageIsReadInPlaceAfterAHeaderOfEitherRevision) {
  RndBitmap b;
  Paint(b, 16, 16, Picture);
  MemStream s(true);
  b.Save(s);
  for (int rev : {1, 0}) {
    SCOPED_TRACE(rev);
    std::vector<uint8_t> file(s.Buffer(), s.Buffer() + s.BufferSize());
    if (rev == 0) {
      // The older header: the order as one byte, 6 bytes skipped, 16 in all.
      std::vector<uint8_t> old = {0, 32, kOrderRGB, 0, 16, 0, 16, 0, 64, 0, 0, 0, 0, 0, 0, 0};
      old.insert(old.end(), file.begin() + 32, file.end());
      file = old;
    }
    // The test hands this block to Create and never frees it. The bitmap's pixels then point into
    // it, so the block has to last as long as they are read.
    void* image = MemAlloc(int(file.size()));
    std::memcpy(image, file.data(), file.size());
    RndBitmap back;
    ASSERT_TRUE(back.Create(image, int(file.size()), "image"));
    EXPECT_EQ(back.Pixels(), static_cast<uint8_t*>(image) + (rev ? 32 : 16));
    EXPECT_EQ(Color(back, 9, 4), Color(b, 9, 4));
  }
}

TEST(BitmapTest, ConvertedFilesThatDoNotHoldTheirImageAreRefused) {
  // Builds a 32-byte header of revision 1, low bytes first. Sizes take 16 bits each, and the
  // order's upper two bytes stay zero.
  auto header = [](int bpp, uint32_t order, int mips, int w, int h, int rowBytes) {
    std::vector<uint8_t> f = {1, uint8_t(bpp), uint8_t(order), uint8_t(order >> 8), 0, 0, uint8_t(mips),
                              uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), uint8_t(rowBytes),
                              uint8_t(rowBytes >> 8)};
    f.resize(32, 0);
    return f;
  };
  auto sized = [](std::vector<uint8_t> f, size_t extra) {
    f.resize(f.size() + extra, 0);
    return f;
  };
  // The sizes sit just at the edge. 8 rows of 32 bytes need 256, and one case has 255. The missing
  // level would need another 4 x 4 * 4 = 64 bytes. 0xFFFF * 0xFFFF does not fit a signed 32-bit
  // number, so a wrapped product could pass for small. An 8 x 8 image halves three times down to 1
  // x 1, so five levels cannot exist.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"shorter than a header", std::vector<uint8_t>(10, 1)},
      {"pixels cut short", sized(header(32, 0x40, 0, 8, 8, 32), 255)},
      {"a palette missing", sized(header(8, 0x40, 0, 8, 4, 8), 32)},
      {"a mip level missing", sized(header(32, 0x40, 1, 8, 8, 32), 256)},
      {"sizes that overflow", sized(header(8, 0xC0, 0, 0xFFFF, 0xFFFF, 0xFFFF), 64)},
      {"no such depth", sized(header(7, 0, 0, 8, 8, 8), 64)},
      {"rows shorter than the width", sized(header(32, 0, 0, 8, 8, 4), 64)},
      {"more mips than halvings", sized(header(32, 0, 5, 8, 8, 32), 4096)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeCatcher notices;
    void* image = MemAlloc(int(c.file.size()));
    std::memcpy(image, c.file.data(), c.file.size());
    RndBitmap b;
    EXPECT_FALSE(b.Create(image, int(c.file.size()), "textures/gen/bad.png_wii"));
    // A refused file leaves an empty bitmap, with no pointer into the block, and the notice names
    // the file.
    EXPECT_EQ(b.Pixels(), nullptr);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_TRUE(notices.Saw("textures/gen/bad.png_wii"));
  }
  // The same from a stream: a header of a large image on a short stream.
  std::vector<uint8_t> big = sized(header(32, 0, 0, 4096, 4096, 16384), 100);
  BufStream s(big.data(), int(big.size()), true);
  NoticeCatcher notices;
  RndBitmap b;
  EXPECT_FALSE(b.Load(s));
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_EQ(notices.Count(), 1);
}

TEST(BitmapTest, ATiledImageIsAddressedTiledWhateverItsColourOrder) {
  // 32 bits with both the tiled and the RGB flags, 9 pixels wide: no whole tiles.
  std::vector<uint8_t> file = {1, 32, 0x41, 0, 0, 0, 0, 9, 0, 1, 0, 36, 0};
  file.resize(32, 0);
  // Values from 1 up make each byte distinct and nonzero, so reading the wrong address shows.
  // Tiled addressing takes pixel 1 from bytes 2, 3, 34 and 35, where a plain RGB reading would
  // take bytes 4 to 7. From x = 2 on, green and blue fall past the 36 bytes.
  for (int i = 0; i < 36; i++) file.push_back(uint8_t(i + 1));
  void* image = MemAlloc(int(file.size()));
  std::memcpy(image, file.data(), file.size());
  RndBitmap b;
  ASSERT_TRUE(b.Create(image, int(file.size()), "tiled_rgb"));
  RndBitmap rgba;
  rgba.Create(b, 32, kOrderRGB, nullptr);
  // The copy reads each pixel as PixelColor does: what lies past the image reads as nothing.
  for (int x = 0; x < 9; x++) EXPECT_EQ(Color(rgba, x, 0), Color(b, x, 0)) << x;
}

TEST(BitmapTest, ANewerHeaderRevisionIsReadAsTheNewestWithANotice) {
  RndBitmap b;
  Paint(b, 8, 8, Picture);
  MemStream s(true);
  b.Save(s);
  std::vector<uint8_t> file(s.Buffer(), s.Buffer() + s.BufferSize());
  for (int rev : {1, 7}) {
    SCOPED_TRACE(rev);
    // The revision is the first byte; everything after it stays in the layout of revision 1, so
    // both passes must show the same picture.
    file[0] = uint8_t(rev);
    NoticeCatcher notices;
    void* image = MemAlloc(int(file.size()));
    std::memcpy(image, file.data(), file.size());
    RndBitmap inPlace;
    ASSERT_TRUE(inPlace.Create(image, int(file.size()), "textures/gen/new.png_wii"));
    EXPECT_EQ(Color(inPlace, 3, 5), Color(b, 3, 5));
    BufStream stream(file.data(), int(file.size()), true);
    RndBitmap loaded;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(Color(loaded, 3, 5), Color(b, 3, 5));
    // Reading in place and loading from the stream each give the notice once, which makes two.
    EXPECT_EQ(notices.CountOf("revision 7 is newer than 1"), rev == 7 ? 2 : 0);
  }
}

TEST(BitmapTest, TooLargeARequestLeavesTheBitmapEmpty) {
  NoticeCatcher notices;
  RndBitmap b;
  // The three requests fail for different reasons: a side above 0xFFFF, a byte count of 0xFFFF *
  // 0xFFFF * 4 that overflows 32 bits, and a depth of 12 bits. Each must add one notice.
  b.Create(70000, 4, 0, 32, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(b.Pixels(), nullptr);
  b.Create(0xFFFF, 0xFFFF, 0, 32, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(b.Pixels(), nullptr);
  b.Create(8, 8, 0, 12, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(notices.Count(), 3);
}
