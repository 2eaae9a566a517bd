// Png: PNG images on the host, through libpng: what the data tools read their sources from and
// write their pictures with. The game reads no PNG of its own; it reads converted bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest side either way; larger images are refused.
constexpr int kPngMaxSide = 8192;

// Decodes a whole PNG of any kind (grey, palette, RGB, with or without alpha or a transparent
// colour, 1 to 16 bits, interlaced or not) into 8-bit RGBA rows from the top. 16-bit channels
// keep their high byte; no gamma is applied. False, with the reason in `error`, for a file that
// is damaged, cut short or larger than kPngMaxSide.
bool PngDecode(const void* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
               std::string& error);

// Appends the PNG of 8-bit RGBA rows from the top; false for an empty image or one larger than
// kPngMaxSide.
bool PngEncode(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& out);
