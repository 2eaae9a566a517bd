// TPL: the console's texture palettes on the host. No console image exists here, so a palette
// file holds host PNG images of our own, one after another; texture i is the i-th image, kept as
// 8-bit RGBA rows from the top.
#pragma once

#include <cstdint>
#include <vector>

struct TPLTexture {
  uint16_t width = 0;
  uint16_t height = 0;
  const uint8_t* rgba = nullptr;
};

struct TPLPalette;

// The largest image side and the most images a palette may hold.
constexpr int kTPLMaxSide = 1024;
constexpr int kTPLMaxTextures = 64;

// Decodes a palette file. Null, with nothing kept, when the data is not a sequence of complete
// images in the forms read here (8 bits per channel: grey, grey and alpha, RGB, palette, RGBA;
// not interlaced), when a chunk fails its check or when an image is larger than kTPLMaxSide.
TPLPalette* TPLBind(const void* data, uint32_t size);
void TPLRelease(TPLPalette* palette);
int TPLGetNumTextures(const TPLPalette* palette);
// Null outside the palette.
const TPLTexture* TPLGet(const TPLPalette* palette, int i);

// Host only: appends the PNG of an RGBA image (for the data build and the tests' fixtures);
// false for an empty or oversized image.
bool TPLHostEncodePNG(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& out);
