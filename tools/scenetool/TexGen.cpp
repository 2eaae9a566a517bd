/*
 * Draws a texture picture from a script array into rows of 8-bit RGBA pixels. DrawFromDescription
 * reads the size and the picture's kind, sizes the image, and then runs the one branch for that
 * kind, which checks its own arguments before it computes pixels as floats in 0 to 1. Fill has to
 * run before pixels are set or blended, because it allocates the buffer. Layers call
 * DrawFromDescription again for each inner picture and blend the results in order. Bad input ends
 * in a notice and false.
 */
#include "scenetool/TexGen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Debug.h"
#include "script/DataArray.h"

namespace {
// A colour that is not a number draws as 0.
uint8_t TexGenByte(float f) { return f > 0 ? uint8_t(std::lround(std::min(f, 1.f) * 255)) : 0; }

// Reads element i as a colour into four floats; alpha is set to 1 first, so three numbers give an
// opaque colour. On false, c may already be partly written.
bool TexGenColor(DataArray* a, int i, float* c, const char* where) {
  DataArray* col = i < a->Size() && a->Type(i) == kDataArray ? a->Array(i) : nullptr;
  if (!col || col->Size() < 3 || col->Size() > 4) {
    TheDebug.Notify(kNoticeScene, "%s: (%s) takes its colours as (r g b [a])", where, a->Sym(0).Str());
    return false;
  }
  c[3] = 1;
  for (int k = 0; k < col->Size(); k++) {
    if (col->Type(k) != kDataInt && col->Type(k) != kDataFloat) {
      TheDebug.Notify(kNoticeScene, "%s: (%s) takes its colours as numbers", where, a->Sym(0).Str());
      return false;
    }
    c[k] = col->Float(k);
  }
  return true;
}

// Leaves out untouched on failure. A missing element counts as a failure, so callers with an
// optional number check the array's size first.
bool TexGenNumber(DataArray* a, int i, float& out, const char* where) {
  if (i >= a->Size() || (a->Type(i) != kDataInt && a->Type(i) != kDataFloat)) {
    TheDebug.Notify(kNoticeScene, "%s: (%s) lacks a number at %d", where, a->Sym(0).Str(), i);
    return false;
  }
  out = a->Float(i);
  return true;
}

bool TexGenSide(float f) {
  // Checked before it becomes an integer: a side past int's range (or not a number) is refused.
  if (!(f >= 8 && f <= 1024)) return false;
  int n = int(f);
  // The comparison refuses fractions such as 8.5; the mask refuses sides with more than one bit
  // set: 256 & 255 is 0, but 96 & 95 is 64.
  return f == float(n) && n >= 8 && n <= 1024 && (n & (n - 1)) == 0;
}

float TexGenMix(float a, float b, float t) { return a + (b - a) * t; }

// Smooth value noise on a lattice of cell pixels.
float TexGenLattice(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps, so negative lattice points and large seeds are well defined, and
  // the same point and seed give the same value, from 0 to 1 inclusive.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.f;
}

float TexGenNoise(float x, float y, uint32_t seed) {
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  float fx = x - ix, fy = y - iy;
  // Eases the fraction so that the slope is zero at lattice points and cells join without creases:
  // 0.25 becomes 0.15625, 0.5 stays 0.5.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = TexGenLattice(ix, iy, seed), b = TexGenLattice(ix + 1, iy, seed);
  float c = TexGenLattice(ix, iy + 1, seed), d = TexGenLattice(ix + 1, iy + 1, seed);
  return TexGenMix(TexGenMix(a, b, fx), TexGenMix(c, d, fx), fy);
}

// Replaces the pixel, alpha included, without a bounds check: x and y must lie inside a buffer
// that Fill has already sized.
void TexGenSet(GenImage& img, int x, int y, const float* c) {
  uint8_t* p = &img.rgba[size_t(y * img.width + x) * 4];
  for (int k = 0; k < 4; k++) p[k] = TexGenByte(c[k]);
}
}  // namespace

void GenImage::Fill(float r, float g, float b, float a) {
  const float c[4] = {r, g, b, a};
  // Width and height must be set before this, as they decide the buffer's size.
  rgba.assign(size_t(width * height) * 4, 0);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) TexGenSet(*this, x, y, c);
  }
}

void GenImage::Blend(int x, int y, const float* c, float cover) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgba[size_t(y * width + x) * 4];
  float a = std::clamp(c[3] * cover, 0.f, 1.f);
  for (int k = 0; k < 3; k++) p[k] = TexGenByte(TexGenMix(p[k] / 255.f, c[k], a));
  // Alpha takes the larger of the two and does not add up, so half-clear over half-clear stays
  // half-clear.
  p[3] = TexGenByte(std::max(p[3] / 255.f, a));
}

// Use out only when this returns true: after a failure it may have a size but no pixels, or hold a
// half-drawn picture.
bool DrawFromDescription(DataArray* spec, GenImage& out, const char* where) {
  out = GenImage();
  DataArray* pic = spec && spec->Size() >= 2 && spec->Type(1) == kDataArray ? spec->Array(1) : nullptr;
  if (!pic || pic->Size() < 3 || pic->Type(0) != kDataSymbol) {
    TheDebug.Notify(kNoticeScene, "%s: (draw (PICTURE W H ...)) names its picture and size", where);
    return false;
  }
  float w = 0, h = 0;
  if (!TexGenNumber(pic, 1, w, where) || !TexGenNumber(pic, 2, h, where)) return false;
  if (!TexGenSide(w) || !TexGenSide(h)) {
    TheDebug.Notify(kNoticeScene, "%s: a picture's sides are powers of two from 8 to 1024", where);
    return false;
  }
  out.width = int(w);
  out.height = int(h);
  const std::string kind = pic->Sym(0).Str();
  float a[4], b[4], c[4], n = 0;
  if (kind == "gradient") {
    if (!TexGenColor(pic, 3, a, where) || !TexGenColor(pic, 4, b, where)) return false;
    out.Fill(0, 0, 0, 0);
    for (int y = 0; y < out.height; y++) {
      float t = out.height > 1 ? float(y) / (out.height - 1) : 0;
      const float row[4] = {TexGenMix(a[0], b[0], t), TexGenMix(a[1], b[1], t), TexGenMix(a[2], b[2], t), TexGenMix(a[3], b[3], t)};
      for (int x = 0; x < out.width; x++) TexGenSet(out, x, y, row);
    }
  } else if (kind == "lanes") {
    if (!TexGenNumber(pic, 3, n, where) || !TexGenColor(pic, 4, a, where) || !TexGenColor(pic, 5, b, where)) return false;
    if (n < 1 || n > 16 || n != std::floor(n)) {
      TheDebug.Notify(kNoticeScene, "%s: a board has 1 to 16 lanes", where);
      return false;
    }
    // The default edge is black at 0.6 alpha. An edge colour given as three numbers replaces that
    // alpha with 1.
    c[0] = c[1] = c[2] = 0;
    c[3] = 0.6f;
    if (pic->Size() > 6 && !TexGenColor(pic, 6, c, where)) return false;
    out.Fill(a[0], a[1], a[2], a[3]);
    const int lanes = int(n);
    const float lane = float(out.width) / lanes;
    // Dividers about 3% of a lane wide, at least a pixel; the edges darken over a tenth of a lane.
    const float half = std::max(0.5f, lane * 0.03f);
    // Works by column from pixel centres. With 256 pixels and 4 lanes, a lane is 64 and half is
    // 1.92: column 63 lies 0.5 from the divider at 64 and is fully covered, column 62 lies 1.5
    // away and gets 0.92, column 61 gets none.
    for (int x = 0; x < out.width; x++) {
      float px = x + 0.5f;
      float toDivider = std::fabs(px - std::round(px / lane) * lane);
      float edge = std::min(px, out.width - px) / (lane * 0.1f);
      for (int y = 0; y < out.height; y++) {
        if (edge < 1) out.Blend(x, y, c, 1 - edge);
        // Multiples 0 and lanes are the board's outer borders, which get no divider. Dividers go
        // on after the edge shade, so they lie over it.
        if (toDivider <= half + 0.5f && std::round(px / lane) > 0 && std::round(px / lane) < lanes) {
          out.Blend(x, y, b, std::clamp(half + 0.5f - toDivider, 0.f, 1.f));
        }
      }
    }
  } else if (kind == "stripes" || kind == "checker") {
    if (!TexGenNumber(pic, 3, n, where) || !TexGenColor(pic, 4, a, where) || !TexGenColor(pic, 5, b, where)) return false;
    // Written as a negated range so that a value that is not a number is refused too; p below is
    // then at least 2 and can divide.
    if (!(n >= 2 && n <= 1024)) {
      TheDebug.Notify(kNoticeScene, "%s: a period or cell is 2 to 1024 pixels", where);
      return false;
    }
    out.Fill(0, 0, 0, 0);
    const int p = int(n);
    for (int y = 0; y < out.height; y++) {
      for (int x = 0; x < out.width; x++) {
        // An odd period gives the extra row to the second colour: with 5, two rows of a and three
        // of b.
        bool first = kind == "stripes" ? (y % p) < p / 2 : ((x / p) + (y / p)) % 2 == 0;
        TexGenSet(out, x, y, first ? a : b);
      }
    }
  } else if (kind == "dot") {
    if (!TexGenColor(pic, 3, a, where)) return false;
    float hard = 0.5f;
    if (pic->Size() > 4 && !TexGenNumber(pic, 4, hard, where)) return false;
    // The cap at 0.99 keeps the divisor 1 - hard below from reaching zero.
    hard = std::clamp(hard, 0.f, 0.99f);
    out.Fill(a[0], a[1], a[2], 0);
    for (int y = 0; y < out.height; y++) {
      for (int x = 0; x < out.width; x++) {
        float dx = (x + 0.5f) / out.width * 2 - 1, dy = (y + 0.5f) / out.height * 2 - 1;
        float d = std::sqrt(dx * dx + dy * dy);
        // Full cover up to hard, then a linear fall to the rim, squared below for a softer tail:
        // with hard 0.5, a distance of 0.75 gives 0.5 and so a quarter of the alpha.
        float cover = d <= hard ? 1 : std::clamp((1 - d) / (1 - hard), 0.f, 1.f);
        const float px[4] = {a[0], a[1], a[2], a[3] * cover * cover};
        TexGenSet(out, x, y, px);
      }
    }
  } else if (kind == "noise") {
    if (!TexGenNumber(pic, 3, n, where) || !TexGenColor(pic, 4, a, where) || !TexGenColor(pic, 5, b, where)) return false;
    out.Fill(0, 0, 0, 0);
    // The cap is the largest float below 2^32, since converting a larger one would be undefined.
    // Negative seeds become 0.
    const uint32_t seed = n > 0 ? uint32_t(std::min(n, 4294967040.f)) : 0;
    for (int y = 0; y < out.height; y++) {
      for (int x = 0; x < out.width; x++) {
        // Two octaves, tiling is not needed for a board's grain.
        float t = 0.65f * TexGenNoise(x / 8.f, y / 8.f, seed) + 0.35f * TexGenNoise(x / 3.f, y / 3.f, seed + 1);
        // The octave weights sum to 1, so t stays within 0 to 1 and the colour between a and b.
        const float px[4] = {TexGenMix(a[0], b[0], t), TexGenMix(a[1], b[1], t), TexGenMix(a[2], b[2], t), TexGenMix(a[3], b[3], t)};
        TexGenSet(out, x, y, px);
      }
    }
  } else if (kind == "digit") {
    // A seven-segment digit on a clear ground, its segments slanted a little, with soft edges.
    if (!TexGenNumber(pic, 3, n, where) || !TexGenColor(pic, 4, a, where)) return false;
    if (n < 0 || n > 9 || n != std::floor(n)) {
      TheDebug.Notify(kNoticeScene, "%s: a digit is 0 to 9", where);
      return false;
    }
    // Segments a (top), b, c (right, top to bottom), d (bottom), e, f (left, bottom to top), g.
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // In a unit cell, y downwards: x0 y0 x1 y1 of each segment.
    static const float kRects[7][4] = {{0.2f, 0.06f, 0.8f, 0.16f}, {0.72f, 0.1f, 0.84f, 0.49f},
                                       {0.72f, 0.51f, 0.84f, 0.9f}, {0.2f, 0.84f, 0.8f, 0.94f},
                                       {0.16f, 0.51f, 0.28f, 0.9f}, {0.16f, 0.1f, 0.28f, 0.49f},
                                       {0.2f, 0.45f, 0.8f, 0.55f}};
    out.Fill(a[0], a[1], a[2], 0);
    // Bit s lights rectangle s: digit 1 is 0x06, bits 1 and 2, the two segments on the right.
    const int bits = kSegments[int(n)];
    for (int y = 0; y < out.height; y++) {
      for (int x = 0; x < out.width; x++) {
        // Near the top v is about 0, so u is shifted by -0.04 and a segment's left side at 0.2 is
        // drawn at 0.24; at the bottom it is drawn at 0.16.
        const float v = (y + 0.5f) / out.height;
        // The slant: the top leans right.
        const float u = (x + 0.5f) / out.width - 0.08f * (0.5f - v);
        float cover = 0;
        for (int s = 0; s < 7; s++) {
          if (!(bits >> s & 1)) continue;
          const float* r = kRects[s];
          // Distance in pixels to the nearest side, negative outside. Adding 0.5 below gives half
          // cover on the side itself and a ramp one pixel wide; the maximum keeps touching
          // segments from adding up.
          const float du = std::min(u - r[0], r[2] - u) * out.width, dv = std::min(v - r[1], r[3] - v) * out.height;
          cover = std::max(cover, std::clamp(std::min(du, dv) + 0.5f, 0.f, 1.f));
        }
        const float px[4] = {a[0], a[1], a[2], a[3] * cover};
        TexGenSet(out, x, y, px);
      }
    }
  } else if (kind == "layers") {
    // Each layer a picture of the same size, blended over the ones before it by its alpha.
    if (pic->Size() < 4) {
      TheDebug.Notify(kNoticeScene, "%s: (layers W H PICTURE...) has a picture", where);
      return false;
    }
    out.Fill(0, 0, 0, 0);
    for (int i = 3; i < pic->Size(); i++) {
      DataArray* layer = pic->Type(i) == kDataArray ? pic->Array(i) : nullptr;
      float lw = 0, lh = 0;
      if (!layer || layer->Size() < 3 || !TexGenNumber(layer, 1, lw, where) || !TexGenNumber(layer, 2, lh, where) ||
          lw != w || lh != h) {
        TheDebug.Notify(kNoticeScene, "%s: a layer is a picture of the layers' size", where);
        return false;
      }
      // Wraps the layer as (draw PICTURE), the form the recursive call expects, so a layer can be
      // of a kind handled here, layers included.
      DataArrayPtr wrap(DataNode(Symbol("draw")), DataNode(layer, kDataArray));
      GenImage img;
      if (!DrawFromDescription(wrap.Ptr(), img, where)) return false;
      for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
          const uint8_t* p = img.At(x, y);
          const float px[4] = {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
          out.Blend(x, y, px, 1);
        }
      }
    }
  } else {
    TheDebug.Notify(kNoticeScene, "%s: no picture %s", where, kind.c_str());
    return false;
  }
  return true;
}
