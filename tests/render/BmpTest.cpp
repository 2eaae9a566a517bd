/*
 * Checks reading and writing of uncompressed BMP files. One set of tests writes a bitmap with
 * SaveBmp through Written and loads it again through Read; the other builds files field by field
 * with Bmp, so that sizes, palettes and rows can take forms that SaveBmp does not produce. The two
 * sources are treated differently: alpha from the bitmap's own files is kept, while files from
 * elsewhere read as opaque. A failed load must leave the target bitmap unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "render/Pixels.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

namespace {
// A BMP written field by field: the headers, a palette, then the rows as given (stored order).
struct Bmp {
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0, used = 0;
  int32_t ppm = 0;
  std::vector<uint8_t> palette, rows;

  std::vector<uint8_t> Bytes() const {
    MemStream s(true);
    // The file header is 14 bytes and the info header 40, so the pixels start at 54 plus the
    // palette.
    uint32_t offset = 54 + uint32_t(palette.size());
    // Written low byte first, 0x4D42 gives the letters B and M.
    s << uint16_t(0x4D42) << uint32_t(offset + rows.size()) << uint16_t(0) << uint16_t(0) << offset;
    s << uint32_t(40) << width << height << uint16_t(1) << bits << compression << uint32_t(0) << ppm << ppm << used
      << uint32_t(0);
    s.Write(palette.data(), int(palette.size()));
    s.Write(rows.data(), int(rows.size()));
    return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.BufferSize());
  }
};

bool Read(const std::vector<uint8_t>& bytes, RndBitmap& b) {
  // The stream works on this local copy, which must live until LoadBmp has returned; the pixels
  // loaded are used after it is gone.
  std::vector<uint8_t> copy = bytes;
  BufStream s(copy.data(), int(copy.size()), true);
  return b.LoadBmp(&s);
}

std::vector<uint8_t> Written(const RndBitmap& b) {
  MemStream s(true);
  b.SaveBmp(&s);
  return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.BufferSize());
}
}  // namespace

TEST(BmpTest, OurOwnFilesKeepTheirAlpha) {
  RndBitmap rgba, bmp32, back;
  Paint(rgba, 5, 3, [](int x, int y) { return Rgba{uint8_t(x * 40), uint8_t(y * 60), 9, uint8_t(x * 50 + y)}; });
  // The painted image is first converted to order 0, because SaveBmp writes nothing for a bitmap
  // with the RGB flag.
  bmp32.Create(rgba, 32, 0, nullptr);
  ASSERT_TRUE(Read(Written(bmp32), back));
  EXPECT_EQ(back.Bpp(), 32);
  EXPECT_EQ(back.Order(), 0);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(Color(back, x, y), Color(rgba, x, y)) << x << "," << y;
  // Palette alpha and the 16-bit alpha bit.
  RndBitmap pal;
  pal.Create(4, 2, 0, 8, 0, nullptr, nullptr, nullptr);
  pal.SetPaletteColor(5, 10, 20, 30, 77);
  pal.SetPixelIndex(3, 1, 5);
  ASSERT_TRUE(Read(Written(pal), back));
  EXPECT_EQ(Color(back, 3, 1), (Rgba{10, 20, 30, 77}));
  RndBitmap b16;
  b16.Create(2, 2, 0, 16, 0, nullptr, nullptr, nullptr);
  b16.SetPixelColor(1, 0, 248, 0, 0, 0);
  b16.SetPixelColor(0, 1, 0, 248, 0, 255);
  ASSERT_TRUE(Read(Written(b16), back));
  EXPECT_EQ(Color(back, 1, 0), (Rgba{248, 0, 0, 0}));
  EXPECT_EQ(Color(back, 0, 1), (Rgba{0, 248, 0, 255}));
  // A 4-bit image keeps its left pixel in the low nibble in memory.
  RndBitmap b4;
  b4.Create(3, 2, 0, 4, 0, nullptr, nullptr, nullptr);
  b4.SetPaletteColor(1, 1, 1, 1, 255);
  b4.SetPaletteColor(2, 2, 2, 2, 255);
  b4.SetPixelIndex(0, 0, 1);
  b4.SetPixelIndex(1, 0, 2);
  std::vector<uint8_t> file = Written(b4);
  // 16 palette entries take 64 bytes, and each row of three 4-bit pixels needs 2 bytes, padded to
  // 4.
  EXPECT_EQ(file.size(), 54u + 64 + 2 * 4);
  // In memory these two pixels are 0x21, left pixel low, so both the writer and the reader have to
  // swap the nibbles.
  EXPECT_EQ(file[54 + 64 + 4], 0x12);  // the top row, stored last, left pixel high
  ASSERT_TRUE(Read(file, back));
  EXPECT_EQ(back.PixelIndex(0, 0), 1);
  EXPECT_EQ(back.PixelIndex(1, 0), 2);
}

TEST(BmpTest, FilesFromElsewhereAreOpaque) {
  Bmp pal;
  pal.bits = 8;
  pal.width = 4;
  pal.used = 16;
  // The entries are stored blue, green, red and a spare zero. Taken as alpha, that zero would make
  // the whole image transparent.
  for (int i = 0; i < 16; i++) pal.palette.insert(pal.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  pal.rows = {15, 1, 2, 3};
  RndBitmap b;
  ASSERT_TRUE(Read(pal.Bytes(), b));
  EXPECT_EQ(Color(b, 0, 0), (Rgba{15, 15, 15, 255}));
  uint8_t r, g, bl, a;
  b.PaletteColor(16, r, g, bl, a);
  EXPECT_EQ((Rgba{r, g, bl, a}), (Rgba{0, 0, 0, 255}));  // beyond the colours used: zero, then opaque
  Bmp b16;
  b16.bits = 16;
  b16.width = 2;
  // Low byte first, these are 0x7C00 and 0x001F: red and blue at 31, with the top bit clear, which
  // must not be read as transparent.
  b16.rows = {0x00, 0x7C, 0x1F, 0x00};  // red, blue; no alpha bits
  ASSERT_TRUE(Read(b16.Bytes(), b));
  EXPECT_EQ(Color(b, 0, 0), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(Color(b, 1, 0), (Rgba{0, 0, 248, 255}));
}

TEST(BmpTest, RowsArePaddedAndEitherWayUp) {
  // 24 bits, 5 wide: 16 bytes a stored row.
  Bmp up;
  up.width = 5;
  up.height = 2;
  for (int row = 0; row < 2; row++) {
    // Blue holds the column and green the stored row, so a colour tells where it came from. Pixel
    // (3, 0) reads green 1, from the second stored row.
    for (int x = 0; x < 5; x++) up.rows.insert(up.rows.end(), {uint8_t(x), uint8_t(row), 200});
    up.rows.push_back(0);
  }
  RndBitmap bottomUp, topDown;
  ASSERT_TRUE(Read(up.Bytes(), bottomUp));
  EXPECT_EQ(bottomUp.RowBytes(), 16);
  EXPECT_EQ(Color(bottomUp, 3, 0), (Rgba{200, 1, 3, 255}));  // the last stored row is the top
  Bmp down = up;
  // A negative height means that the first stored row is the top one. With the two 16-byte rows
  // exchanged to match, both files describe the same picture, and the load gives a height of 2.
  down.height = -2;
  std::vector<uint8_t> swapped(up.rows.begin() + 16, up.rows.end());
  swapped.insert(swapped.end(), up.rows.begin(), up.rows.begin() + 16);
  down.rows = swapped;
  ASSERT_TRUE(Read(down.Bytes(), topDown));
  EXPECT_EQ(topDown.Height(), 2);
  EXPECT_EQ(std::memcmp(topDown.Pixels(), bottomUp.Pixels(), 32), 0);
}

TEST(BmpTest, WhatIsNotAnUncompressedBmpIsRefused) {
  Bmp good;
  good.width = 2;
  good.height = 2;
  good.rows.assign(16, 1);
  // Each change is made to a fresh copy, so every case differs from the good file in its own
  // fields alone.
  auto with = [&](auto change) {
    Bmp b = good;
    change(b);
    return b.Bytes();
  };
  std::vector<uint8_t> notBm = good.Bytes();
  notBm[0] = 'X';
  std::vector<uint8_t> cut = good.Bytes(), headers = good.Bytes();
  // A row is 6 bytes of pixels and 2 of padding, so cutting 3 bytes reaches one byte into the last
  // pixel.
  cut.resize(cut.size() - 3);
  headers.resize(30);
  struct Case {
    const char* what;
    // A width of 60000 fits in 16 bits by itself, but at 4 bytes a pixel its row is 240000 bytes,
    // more than 16 bits can hold.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not BM", notBm},
      {"compressed", with([](Bmp& b) { b.compression = 1; })},
      {"1 bit a pixel", with([](Bmp& b) { b.bits = 1; })},
      {"12 bits a pixel", with([](Bmp& b) { b.bits = 12; })},
      {"too wide", with([](Bmp& b) { b.width = 70000; })},
      {"too tall", with([](Bmp& b) { b.height = -70000; })},
      {"wide enough to overflow the rows", with([](Bmp& b) { b.width = 60000, b.bits = 32; })},
      {"the headers cut short", headers},
      {"the pixels cut short", cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeCatcher notices;
    RndBitmap b;
    // The bitmap starts with an image of its own, so the checks below can tell an untouched bitmap
    // from one that was emptied or given new memory.
    b.Create(4, 4, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
    uint8_t* before = b.Pixels();
    EXPECT_FALSE(Read(c.bytes, b));
    EXPECT_EQ(b.Pixels(), before);  // as it was
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(notices.Count(), 1);
  }
}

TEST(BmpTest, NothingIsWrittenForABitmapWithTheRgbFlag) {
  RndBitmap fresh;
  fresh.Create(4, 4, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Written(fresh).empty());
  TempDisc disc;
  // Saving by name still creates the file, but leaves it empty.
  fresh.SaveBmp("shot.bmp");
  EXPECT_TRUE(disc.Exists("shot.bmp"));
  EXPECT_EQ(disc.Read("shot.bmp"), "");
}
