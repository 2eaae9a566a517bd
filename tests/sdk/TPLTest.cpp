/*
 * Checks the texture palette, which here is one or more PNG images laid end to end in a buffer.
 * Files come from TPLHostEncodePNG or, for forms and faults it is not asked to write, from
 * HandPng; TPLBind parses them and TPLGet hands out the textures as RGBA. A bound palette is
 * released once its pixels have been compared or copied. The last test expects a null palette for
 * each damaged or unsupported file.
 */
#include "sdk/tpl/TPL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/PngBytes.h"

namespace {
// The seed shifts the pattern, so that two images in one palette cannot be mistaken for each
// other.
std::vector<uint8_t> Image(int w, int h, uint8_t seed) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < rgba.size(); i++) rgba[i] = uint8_t(i * 7 + seed);
  return rgba;
}

// The pixels are reached through the palette, so they are copied out before TPLRelease. An empty
// result means there was no texture to read.
std::vector<uint8_t> Pixels(const std::vector<uint8_t>& png, int* w = nullptr) {
  TPLPalette* p = TPLBind(png.data(), uint32_t(png.size()));
  std::vector<uint8_t> px;
  if (const TPLTexture* t = TPLGet(p, 0)) {
    px.assign(t->rgba, t->rgba + size_t(t->width) * t->height * 4);
    if (w) *w = t->width;
  }
  TPLRelease(p);
  return px;
}
}  // namespace

TEST(TPL, APaletteOfImagesBackToBackReadsBackPixelForPixel) {
  std::vector<uint8_t> a = Image(5, 3, 1), b = Image(2, 7, 50), file;
  ASSERT_TRUE(TPLHostEncodePNG(5, 3, a.data(), file));
  // The encoder appends to the vector, so this second image lands right behind the first.
  ASSERT_TRUE(TPLHostEncodePNG(2, 7, b.data(), file));
  TPLPalette* p = TPLBind(file.data(), uint32_t(file.size()));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(TPLGetNumTextures(p), 2);
  const TPLTexture* t0 = TPLGet(p, 0);
  const TPLTexture* t1 = TPLGet(p, 1);
  EXPECT_EQ(t0->width, 5);
  EXPECT_EQ(t0->height, 3);
  EXPECT_EQ(std::memcmp(t0->rgba, a.data(), a.size()), 0);
  EXPECT_EQ(t1->width, 2);
  EXPECT_EQ(t1->height, 7);
  EXPECT_EQ(std::memcmp(t1->rgba, b.data(), b.size()), 0);
  // Indices run from 0 to 1 here; one past the end and a negative one both give null.
  EXPECT_EQ(TPLGet(p, 2), nullptr);
  EXPECT_EQ(TPLGet(p, -1), nullptr);
  TPLRelease(p);
}

// Grey rows {10, 20, 30} then {40, 60, 80}, the second written with each filter in turn.
TEST(TPL, EveryRowFilterIsUndone) {
  // The first byte of a row names its filter and is not a pixel.
  const std::vector<uint8_t> first = {0, 10, 20, 30};
  const std::vector<std::vector<uint8_t>> second = {
      {0, 40, 60, 80},
      {1, 40, 20, 20},  // sub: the left neighbour added
      {2, 30, 40, 50},  // up: the pixel above added
      {3, 35, 30, 35},  // average of left and above: 40-5, 60-(40+20)/2, 80-(60+30)/2
      {4, 30, 20, 20},  // paeth: the pixel above predicts the first, the left one the others
  };
  // All five encodings must decode to this. For the average filter: 35 + 10 / 2 = 40, 30 + (40 +
  // 20) / 2 = 60, 35 + (60 + 30) / 2 = 80. For paeth: 30 + 10 = 40, 20 + 40 = 60, 20 + 60 = 80.
  const std::vector<uint8_t> grey = {10, 20, 30, 40, 60, 80};
  for (size_t f = 0; f < second.size(); f++) {
    std::vector<uint8_t> rows = first;
    rows.insert(rows.end(), second[f].begin(), second[f].end());
    std::vector<uint8_t> px = Pixels(HandPng(3, 2, 0, rows));
    // Six pixels of four bytes; stopping here keeps the loop from indexing an empty result.
    ASSERT_EQ(px.size(), 24u) << "filter " << f;
    for (size_t i = 0; i < grey.size(); i++) {
      EXPECT_EQ(px[i * 4], grey[i]) << "filter " << f << " pixel " << i;
      EXPECT_EQ(px[i * 4 + 3], 255);
    }
  }
}

TEST(TPL, EachColourFormBecomesRGBA) {
  struct Case {
    const char* what;
    std::vector<uint8_t> png;
    // In the palette case the row picks entry 1, then entry 0, and only entry 0 has an alpha of
    // its own, so the first pixel is opaque.
    std::vector<uint8_t> rgba;
  } cases[] = {
      {"grey", HandPng(1, 1, 0, {0, 77}), {77, 77, 77, 255}},
      {"grey and alpha", HandPng(1, 1, 4, {0, 77, 9}), {77, 77, 77, 9}},
      {"RGB", HandPng(1, 1, 2, {0, 1, 2, 3}), {1, 2, 3, 255}},
      {"RGBA", HandPng(1, 1, 6, {0, 1, 2, 3, 4}), {1, 2, 3, 4}},
      {"palette with transparency", HandPng(2, 1, 3, {0, 1, 0}, {5, 6, 7, 8, 9, 10}, {100}),
       {8, 9, 10, 255, 5, 6, 7, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pixels(c.png), c.rgba) << c.what;
}

TEST(TPL, DamagedOrUnsupportedFilesAreRefused) {
  std::vector<uint8_t> good;
  std::vector<uint8_t> rgba = Image(4, 4, 3);
  ASSERT_TRUE(TPLHostEncodePNG(4, 4, rgba.data(), good));
  std::vector<uint8_t> flipped = good;
  flipped[40] ^= 0x55;  // inside the image data: its CRC no longer matches
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  // The end chunk is 12 bytes: length, type and check, with no data.
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 12);
  struct Case {
    const char* what;
    // Most cases spoil one thing in a small image. The palette image with index 2 has one entry,
    // and filter 5 is past the last that PNG defines, 4. Sixteen bits and interlacing are valid
    // PNG, which PngDecode takes but this reader turns down.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 20)},
      {"no end chunk", noEnd},
      {"a failed check", flipped},
      {"bytes after the image", trailing},
      {"too wide", HandPng(kTPLMaxSide + 1, 1, 0, std::vector<uint8_t>(kTPLMaxSide + 2, 0))},
      {"16 bits a channel", HandPng(1, 1, 0, {0, 1, 2}, {}, {}, 16)},
      {"interlaced", HandPng(1, 1, 0, {0, 1}, {}, {}, 8, 1)},
      {"rows missing", HandPng(2, 2, 0, {0, 1, 2})},
      {"an unknown filter", HandPng(1, 1, 0, {5, 1})},
      {"a palette index past the palette", HandPng(1, 1, 3, {0, 2}, {1, 2, 3})},
      {"a palette image without a palette", HandPng(1, 1, 3, {0, 0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TPLBind(c.bytes.data(), uint32_t(c.bytes.size())), nullptr) << c.what;
  }
  EXPECT_EQ(TPLBind(nullptr, 10), nullptr);
  std::vector<uint8_t> none;
  EXPECT_FALSE(TPLHostEncodePNG(0, 4, rgba.data(), none));
  // The buffer has just 16 pixels, so the side must be refused before they are read.
  EXPECT_FALSE(TPLHostEncodePNG(kTPLMaxSide + 1, 1, rgba.data(), none));
}
