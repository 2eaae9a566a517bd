/*
 * Checks the PNG codec in both directions: PngEncode's output must decode to the same pixels,
 * hand-built files of many colour forms must become 8-bit RGBA, and damaged ones must fail with an
 * error text. HandPng supplies the forms and faults that PngEncode is not asked to write here.
 */
#include "sdk/png/Png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PngBytes.h"

namespace {
// A refused file gives an empty vector, which matches no expected picture, so callers need no
// separate check.
std::vector<uint8_t> Decoded(const std::vector<uint8_t>& png, int* w = nullptr, int* h = nullptr) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::string error;
  if (!PngDecode(png.data(), png.size(), width, height, rgba, error)) return {};
  if (w) *w = width;
  if (h) *h = height;
  return rgba;
}
}  // namespace

TEST(PngTest, AnImageRoundTripsPixelForPixel) {
  std::vector<uint8_t> rgba(7 * 5 * 4), png;
  for (size_t i = 0; i < rgba.size(); i++) rgba[i] = uint8_t(i * 13 + 5);
  ASSERT_TRUE(PngEncode(7, 5, rgba.data(), png));
  int w = 0, h = 0;
  EXPECT_EQ(Decoded(png, &w, &h), rgba);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  std::vector<uint8_t> none;
  EXPECT_FALSE(PngEncode(0, 5, rgba.data(), none));
  // The buffer holds just 35 pixels, so the side has to be checked before any pixel is read.
  EXPECT_FALSE(PngEncode(kPngMaxSide + 1, 1, rgba.data(), none));
}

TEST(PngTest, EveryKindOfPngBecomesEightBitRgba) {
  struct Case {
    const char* what;
    // Each row starts with its filter byte, 0 for none. Low depths are scaled to the full range:
    // the 4-bit byte 0x3C holds 3 and 12, which become 3 * 17 = 51 and 12 * 17 = 204. In the
    // palette case the bits 01 00 pick entry 1, then entry 0; the single alpha of 100 belongs to
    // entry 0, and entry 1 stays opaque.
    std::vector<uint8_t> png, rgba;
  } cases[] = {
      {"grey, 1 bit", HandPng(3, 1, 0, {0, 0b10100000}, {}, {}, 1), {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey, 4 bits", HandPng(2, 1, 0, {0, 0x3C}, {}, {}, 4), {51, 51, 51, 255, 204, 204, 204, 255}},
      {"grey with a transparent level", HandPng(2, 1, 0, {0, 7, 8}, {}, {0, 7}), {7, 7, 7, 0, 8, 8, 8, 255}},
      {"RGB with a transparent colour", HandPng(1, 1, 2, {0, 1, 2, 3}, {}, {0, 1, 0, 2, 0, 3}), {1, 2, 3, 0}},
      {"palette, 2 bits, with transparency", HandPng(2, 1, 3, {0, 0b01000000}, {5, 6, 7, 8, 9, 10}, {100}, 2),
       {8, 9, 10, 255, 5, 6, 7, 100}},
      {"16 bits: the high bytes", HandPng(1, 1, 6, {0, 1, 99, 2, 99, 3, 99, 4, 99}, {}, {}, 16), {1, 2, 3, 4}},
      {"interlaced", HandPng(1, 1, 4, {0, 77, 9}, {}, {}, 8, 1), {77, 77, 77, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.png), c.rgba) << c.what;
}

TEST(PngTest, DamagedFilesAreRefusedWithAReason) {
  std::vector<uint8_t> rgba(4 * 4 * 4, 9), good;
  ASSERT_TRUE(PngEncode(4, 4, rgba.data(), good));
  std::vector<uint8_t> flipped = HandPng(2, 2, 0, {0, 1, 2, 0, 3, 4});
  flipped[flipped.size() - 20] ^= 0x55;  // inside the image data: its check fails
  struct Case {
    const char* what;
    // Forty bytes hold the signature (8), the header chunk (25) and seven bytes of the next chunk.
    // The 2 × 2 grey image needs six bytes of rows and gets three.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", std::vector<uint8_t>(good.begin() + 1, good.end())},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"a failed check", flipped},
      {"rows missing", HandPng(2, 2, 0, {0, 1, 2})},
      {"too wide", HandPng(kPngMaxSide + 1, 1, 0, std::vector<uint8_t>(kPngMaxSide + 2, 0))},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(PngDecode(c.bytes.data(), c.bytes.size(), w, h, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // A failure must not leave half a picture behind.
    EXPECT_TRUE(out.empty()) << c.what;
  }
}
