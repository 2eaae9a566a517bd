// Pixels: reading and painting bitmaps in the renderer's tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/Bitmap.h"

using Rgba = std::array<uint8_t, 4>;

// What the engine reads at (x, y).
inline Rgba Color(const RndBitmap& b, int x, int y) {
  Rgba c;
  b.PixelColor(x, y, c[0], c[1], c[2], c[3]);
  return c;
}

// A 32-bit image (R, G, B, A bytes, rows from the top) painted by f.
inline void Paint(RndBitmap& b, int w, int h, const std::function<Rgba(int, int)>& f) {
  b.Create(w, h, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Rgba c = f(x, y);
      b.SetPixelColor(x, y, c[0], c[1], c[2], c[3]);
    }
}

// What the console shows, and its pixel at (x, y).
inline std::vector<uint8_t> Shown(const RndBitmap& b) {
  std::vector<uint8_t> out(size_t(b.Width()) * b.Height() * 4);
  b.ReadRGBA(out.data());
  return out;
}

inline Rgba ShownAt(const std::vector<uint8_t>& v, int w, int x, int y) {
  const uint8_t* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}
