// Texture decoding: each format's tile walk, its texel decode, and the palette formats.
#include "sdk/gx/GXTexture.h"

#include <cstring>

#include "sdk/gx/GXEnum.h"

namespace gx {
namespace {

// Turns tiled texture memory into linear RGBA bytes, and measures and digests such memory.
// TexLevelBytes and DecodeTexture share TilesOf, so a level's size is checked against exactly the
// bytes the tile walk then reads. An index format needs its palette put through DecodeTlut first,
// because DecodeTexture looks up entries that are already RGBA. Nothing is kept between calls, and
// the caller's output buffer must hold width x height x 4 bytes.
struct Tiles {
  int w, h, bytes;
};

// A format added here also needs a case in DecodeTexture, whose switch treats whatever it does not
// name as 14-bit palette indices.
bool TilesOf(uint32_t format, Tiles& t) {
  switch (format) {
    case GX_TF_I4:
    case GX_TF_CI4: t = {8, 8, 32}; return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_CI8: t = {8, 4, 32}; return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_CI14: t = {4, 4, 32}; return true;
    case GX_TF_RGBA8: t = {4, 4, 64}; return true;
    case GX_TF_CMPR: t = {4, 4, 8}; return true;
    case GX_TF_HOST_RGBA8: t = {1, 1, 4}; return true;
    default: return false;
  }
}

// The tiles copies write, for the formats only copies make.
bool CopyTilesOf(uint32_t format, Tiles& t) {
  // Kept apart from TilesOf so that these formats can be sized but not decoded: DecodeTexture asks
  // TilesOf alone and returns false for them.
  switch (format) {
    case GX_CTF_R4:
    case GX_CTF_Z4: t = {8, 8, 32}; return true;
    case GX_TF_Z8:
    case GX_CTF_RA4:
    case GX_CTF_A8:
    case GX_CTF_R8:
    case GX_CTF_G8:
    case GX_CTF_B8:
    case GX_CTF_Z8M:
    case GX_CTF_Z8L: t = {8, 4, 32}; return true;
    case GX_TF_Z16:
    case GX_CTF_RA8:
    case GX_CTF_RG8:
    case GX_CTF_GB8:
    case GX_CTF_Z16L: t = {4, 4, 32}; return true;
    case GX_TF_Z24X8:
    case GX_CTF_YUVA8: t = {4, 4, 64}; return true;
    default: return false;
  }
}

inline uint32_t TexBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The high bits are repeated below, so that 0 stays 0 and the largest value reaches 255: 5 (binary
// 101) gives 160 | 20 | 2 = 182. A bare shift would stop at 224 for 7.
inline uint8_t Expand3(uint32_t v) { return uint8_t((v << 5) | (v << 2) | (v >> 1)); }
inline uint8_t Expand4(uint32_t v) { return uint8_t(v * 17); }
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }

void Rgb565(uint32_t v, uint8_t* o) {
  o[0] = Expand5((v >> 11) & 31), o[1] = Expand6((v >> 5) & 63), o[2] = Expand5(v & 31), o[3] = 255;
}

void Rgb5a3(uint32_t v, uint8_t* o) {
  // The top bit picks the layout: set, five bits a channel and opaque; clear, three bits of alpha
  // and four a channel. 0x3F00 has alpha 3, which becomes 109, and red 15, which becomes 255.
  if (v & 0x8000) {
    o[0] = Expand5((v >> 10) & 31), o[1] = Expand5((v >> 5) & 31), o[2] = Expand5(v & 31), o[3] = 255;
  } else {
    o[0] = Expand4((v >> 8) & 15), o[1] = Expand4((v >> 4) & 15), o[2] = Expand4(v & 15), o[3] = Expand3((v >> 12) & 7);
  }
}

void Ia8(uint32_t v, uint8_t* o) {
  uint8_t i = uint8_t(v), a = uint8_t(v >> 8);
  o[0] = o[1] = o[2] = i, o[3] = a;
}

void Palette(const std::vector<uint8_t>& pal, uint32_t index, uint8_t* o) {
  // Texels can name an entry the palette lacks; they come out transparent black instead of reading
  // past the vector.
  if (size_t(index) * 4 + 4 <= pal.size()) {
    std::memcpy(o, &pal[size_t(index) * 4], 4);
  } else {
    o[0] = o[1] = o[2] = o[3] = 0;
  }
}

// One 4 x 4 block of the compressed format into the image at (x, y).
void Block(const uint8_t* b, int x, int y, int width, int height, uint8_t* out) {
  uint32_t c0 = TexBe16(b), c1 = TexBe16(b + 2);
  // Unlike the big-endian colours, the codes are gathered lowest byte first: each byte is a row,
  // and its lowest two bits are the leftmost texel.
  uint32_t codes = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  uint8_t pal[4][4];
  Rgb565(c0, pal[0]);
  Rgb565(c1, pal[1]);
  for (int i = 0; i < 3; i++) {
    // The order of the raw colour words selects the mode. White then black gives in-between greys
    // of 170 and 85; black then white gives one middle grey of 127 and makes code 3 transparent
    // black.
    if (c0 > c1) {
      pal[2][i] = uint8_t((2 * pal[0][i] + pal[1][i]) / 3);
      pal[3][i] = uint8_t((pal[0][i] + 2 * pal[1][i]) / 3);
    } else {
      pal[2][i] = uint8_t((pal[0][i] + pal[1][i]) / 2);
      pal[3][i] = 0;
    }
  }
  pal[2][3] = 255;
  pal[3][3] = c0 > c1 ? 255 : 0;
  for (int ty = 0; ty < 4; ty++) {
    for (int tx = 0; tx < 4; tx++) {
      int px = x + tx, py = y + ty;
      // A block may hang over the right or bottom edge when the size is not a multiple of four;
      // those texels are dropped.
      if (px >= width || py >= height) continue;
      std::memcpy(out + (size_t(py) * size_t(width) + size_t(px)) * 4, pal[(codes >> (2 * (ty * 4 + tx))) & 3], 4);
    }
  }
}

}  // namespace

size_t TexLevelBytes(int width, int height, uint32_t format) {
  Tiles t;
  if (width <= 0 || height <= 0 || !(TilesOf(format, t) || CopyTilesOf(format, t))) return 0;
  // Partial tiles count whole: 10 x 5 in GX_TF_I8 takes 2 x 2 tiles of 32 bytes, 128 in all.
  return size_t((width + t.w - 1) / t.w) * size_t((height + t.h - 1) / t.h) * size_t(t.bytes);
}

size_t TexBytes(int width, int height, uint32_t format, int levels) {
  size_t total = 0;
  for (int l = 0; l < levels; l++) {
    total += TexLevelBytes(width, height, format);
    // Levels asked for beyond 1 x 1 add nothing. Three levels of 8 x 4 in GX_TF_RGBA8 sum to 128 +
    // 64 + 64 bytes.
    if (width == 1 && height == 1) break;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  return total;
}

bool IsIndexFormat(uint32_t format) { return format == GX_TF_CI4 || format == GX_TF_CI8 || format == GX_TF_CI14; }

bool DecodeTexture(const uint8_t* data, size_t size, int width, int height, uint32_t format,
                   const std::vector<uint8_t>& palette, uint8_t* out) {
  Tiles t;
  if (!data || width <= 0 || height <= 0 || !TilesOf(format, t)) return false;
  size_t need = TexLevelBytes(width, height, format);
  if (need == 0 || size < need) return false;
  if (format == GX_TF_HOST_RGBA8) {
    std::memcpy(out, data, size_t(width) * size_t(height) * 4);
    return true;
  }
  if (format == GX_TF_CMPR) {
    const uint8_t* b = data;
    for (int y = 0; y < height; y += 4) {
      for (int x = 0; x < width; x += 4, b += 8) Block(b, x, y, width, height, out);
    }
    return true;
  }
  const uint8_t* tile = data;
  for (int ty = 0; ty < height; ty += t.h) {
    for (int tx = 0; tx < width; tx += t.w, tile += t.bytes) {
      for (int i = 0; i < t.w * t.h; i++) {
        int x = tx + i % t.w, y = ty + i / t.w;
        uint8_t texel[4];
        switch (format) {
          case GX_TF_I4: {
            // The even texel is the high half of the byte.
            uint32_t v = (tile[i / 2] >> (i % 2 ? 0 : 4)) & 15;
            texel[0] = texel[1] = texel[2] = texel[3] = Expand4(v);
            break;
          }
          case GX_TF_I8: texel[0] = texel[1] = texel[2] = texel[3] = tile[i]; break;
          case GX_TF_IA4:
            texel[0] = texel[1] = texel[2] = Expand4(tile[i] & 15);
            texel[3] = Expand4(tile[i] >> 4);
            break;
          case GX_TF_IA8: Ia8(TexBe16(tile + 2 * i), texel); break;
          case GX_TF_RGB565: Rgb565(TexBe16(tile + 2 * i), texel); break;
          case GX_TF_RGB5A3: Rgb5a3(TexBe16(tile + 2 * i), texel); break;
          case GX_TF_RGBA8:
            // Texel 5 takes its alpha and red from bytes 10 and 11, its green and blue from bytes
            // 42 and 43.
            texel[3] = tile[2 * i], texel[0] = tile[2 * i + 1];
            texel[1] = tile[32 + 2 * i], texel[2] = tile[32 + 2 * i + 1];
            break;
          case GX_TF_CI4: Palette(palette, (tile[i / 2] >> (i % 2 ? 0 : 4)) & 15, texel); break;
          case GX_TF_CI8: Palette(palette, tile[i], texel); break;
          // Only GX_TF_CI14 arrives here; the index is the low 14 bits of its word.
          default: Palette(palette, TexBe16(tile + 2 * i) & 0x3FFF, texel); break;
        }
        if (x < width && y < height) std::memcpy(out + (size_t(y) * size_t(width) + size_t(x)) * 4, texel, 4);
      }
    }
  }
  return true;
}

void DecodeTlut(const uint8_t* data, uint32_t format, int entries, std::vector<uint8_t>& out) {
  // Cleared first, so null data leaves transparent black entries; a negative count gives an empty
  // palette. No length is passed, so data must hold two bytes for each entry.
  out.assign(size_t(entries > 0 ? entries : 0) * 4, 0);
  for (int i = 0; data && i < entries; i++) {
    uint32_t v = TexBe16(data + 2 * i);
    uint8_t* o = &out[size_t(i) * 4];
    switch (format) {
      case GX_TL_IA8: Ia8(v, o); break;
      case GX_TL_RGB565: Rgb565(v, o); break;
      default: Rgb5a3(v, o); break;
    }
  }
}

uint64_t HashBytes(const uint8_t* data, size_t size) {
  // Eight bytes at a time, multiplied and rotated: fast, and plenty to tell frames apart. Four
  // lanes side by side, so that each multiply does not wait on the one before (every kept
  // display list's arrays are hashed again each frame).
  constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
  // A multiply carries differences only towards higher bits; the rotation brings them down for the
  // next multiply to spread.
  auto mix = [](uint64_t h, uint64_t v) {
    h = (h ^ v) * kMul;
    return (h << 29) | (h >> 35);
  };
  // The size enters the seed, so equal leading bytes of different lengths start apart.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  size_t i = 0;
  if (size >= 32) {
    uint64_t lane[4] = {h, h + 1, h + 2, h + 3};
    for (; i + 32 <= size; i += 32) {
      uint64_t v[4];
      std::memcpy(v, data + i, 32);
      for (int l = 0; l < 4; l++) lane[l] = mix(lane[l], v[l]);
    }
    for (uint64_t l : lane) h = mix(h, l);
  }
  // What the lanes leave over: 45 bytes make one round of 32, one word of 8 and five single bytes.
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    h = mix(h, v);
  }
  for (; i < size; i++) h = (h ^ data[i]) * 0x100000001B3ull;
  return h ^ (h >> 31);
}

}  // namespace gx
