// Texture memory in the graphics processor's layouts, decoded: each format's tiles and texels,
// palettes, the host's compressed form, and memory too short for its texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/gx/GXEnum.h"
#include "sdk/gx/GXTexture.h"

namespace {

struct Texel {
  uint8_t r, g, b, a;
  bool operator==(const Texel&) const = default;
};

std::vector<Texel> Decode(const std::vector<uint8_t>& data, int w, int h, uint32_t fmt,
                          const std::vector<uint8_t>& palette = {}) {
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 0xAB);
  EXPECT_TRUE(gx::DecodeTexture(data.data(), data.size(), w, h, fmt, palette, out.data()));
  std::vector<Texel> texels(size_t(w) * size_t(h));
  std::memcpy(texels.data(), out.data(), out.size());
  return texels;
}

}  // namespace

TEST(GXTexture, TilesAndTexelsOfEachFormat) {
  // I8: 8 x 4 tiles; a 16 x 4 image is two tiles side by side.
  std::vector<uint8_t> i8(64);
  for (int i = 0; i < 64; i++) i8[i] = uint8_t(i);
  std::vector<Texel> t = Decode(i8, 16, 4, GX_TF_I8);
  EXPECT_EQ(t[0], (Texel{0, 0, 0, 0}));
  EXPECT_EQ(t[7], (Texel{7, 7, 7, 7}));
  EXPECT_EQ(t[8], (Texel{32, 32, 32, 32}));      // x 8 starts the second tile
  EXPECT_EQ(t[16], (Texel{8, 8, 8, 8}));         // row 1 of the first tile
  EXPECT_EQ(t[16 + 8], (Texel{40, 40, 40, 40}));

  // I4: two texels a byte, the high nibble first; 8 x 8 tiles.
  std::vector<uint8_t> i4(32, 0);
  i4[0] = 0xF1;
  t = Decode(i4, 8, 8, GX_TF_I4);
  EXPECT_EQ(t[0], (Texel{255, 255, 255, 255}));
  EXPECT_EQ(t[1], (Texel{17, 17, 17, 17}));

  // IA8: alpha then intensity; RGB565 and RGB5A3 big-endian; 4 x 4 tiles.
  std::vector<uint8_t> ia8(32, 0);
  ia8[0] = 0x80, ia8[1] = 0x40;
  EXPECT_EQ(Decode(ia8, 4, 4, GX_TF_IA8)[0], (Texel{0x40, 0x40, 0x40, 0x80}));
  std::vector<uint8_t> rgb565(32, 0);
  rgb565[0] = 0xF8, rgb565[1] = 0x1F;  // red and blue full
  EXPECT_EQ(Decode(rgb565, 4, 4, GX_TF_RGB565)[0], (Texel{255, 0, 255, 255}));
  std::vector<uint8_t> rgb5a3(32, 0);
  rgb5a3[0] = 0x83, rgb5a3[1] = 0xE0;  // opaque: 5-5-5, green full
  rgb5a3[2] = 0x4F, rgb5a3[3] = 0x00;  // translucent: alpha 4 of 7, red full
  t = Decode(rgb5a3, 4, 4, GX_TF_RGB5A3);
  EXPECT_EQ(t[0], (Texel{0, 255, 0, 255}));
  EXPECT_EQ(t[1], (Texel{255, 0, 0, 146}));

  // RGBA8: a tile's alpha and red pairs, then its green and blue pairs.
  std::vector<uint8_t> rgba8(64, 0);
  rgba8[2] = 10, rgba8[3] = 20;    // texel 1: alpha, red
  rgba8[34] = 30, rgba8[35] = 40;  // texel 1: green, blue
  EXPECT_EQ(Decode(rgba8, 4, 4, GX_TF_RGBA8)[1], (Texel{20, 30, 40, 10}));

  // CI8 through a decoded RGB5A3 palette; indices past the palette read as nothing.
  std::vector<uint8_t> ci8(32, 0);
  ci8[0] = 1, ci8[1] = 200;
  const uint8_t lut[] = {0x80, 0x00, 0xFC, 0x00};  // black, then red
  std::vector<uint8_t> palette;
  gx::DecodeTlut(lut, GX_TL_RGB5A3, 2, palette);
  t = Decode(ci8, 8, 4, GX_TF_CI8, palette);
  EXPECT_EQ(t[0], (Texel{255, 0, 0, 255}));
  EXPECT_EQ(t[1], (Texel{0, 0, 0, 0}));

  // The host's compressed form: 4 x 4 blocks in rows, big-endian colours, a byte a row with pixel
  // i in bits 2i and 2i + 1.
  std::vector<uint8_t> cmpr(16, 0);
  cmpr[0] = 0xF8, cmpr[1] = 0x00;  // colour 0: red
  cmpr[2] = 0x00, cmpr[3] = 0x1F;  // colour 1: blue (colour 0 > colour 1: four colours)
  cmpr[4] = 0x01 << 2 | 0x02 << 4 | 0x03 << 6;
  cmpr[8] = 0x00, cmpr[9] = 0x00, cmpr[10] = 0xFF, cmpr[11] = 0xFF;  // second block: transparent codes
  cmpr[12] = 0xFF;
  t = Decode(cmpr, 8, 4, GX_TF_CMPR);
  EXPECT_EQ(t[0], (Texel{255, 0, 0, 255}));
  EXPECT_EQ(t[1], (Texel{0, 0, 255, 255}));
  EXPECT_EQ(t[2], (Texel{170, 0, 85, 255}));
  EXPECT_EQ(t[3], (Texel{85, 0, 170, 255}));
  EXPECT_EQ(t[4].a, 0);  // colour 0 <= colour 1 and code 3: transparent
}

TEST(GXTexture, MemoryShorterThanItsTextureIsRefused) {
  std::vector<uint8_t> data(63, 0);
  std::vector<uint8_t> out(16 * 4, 0x5A);
  EXPECT_FALSE(gx::DecodeTexture(data.data(), data.size(), 4, 4, GX_TF_RGBA8, {}, out.data()));
  EXPECT_FALSE(gx::DecodeTexture(data.data(), data.size(), 4, 4, GX_TF_Z24X8, {}, out.data()));
  EXPECT_FALSE(gx::DecodeTexture(data.data(), data.size(), 0, 4, GX_TF_I8, {}, out.data()));
  EXPECT_EQ(out[0], 0x5A);
  EXPECT_EQ(gx::TexBytes(8, 8, GX_TF_CMPR, 4), 32u + 8 + 8 + 8);
}
