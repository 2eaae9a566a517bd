// TPL: a small PNG reader over zlib, strict to the forms a palette holds (the host PNG writer
// makes its images). Every length read is checked against what remains before it is used, and
// every chunk's CRC is verified, so damaged files are refused rather than read past their end.
#include "sdk/tpl/TPL.h"

#include <zlib.h>

#include <cstring>
#include <memory>

#include "sdk/png/Png.h"

// Turns a buffer of back-to-back PNG images into RGBA textures owned by one palette object.
// TPLBind calls ReadImage at each offset; that walks the chunks, inflates the joined image data,
// has Unfilter undo the row filters and widens each pixel to four bytes. Both lists grow together,
// so entry i of mPixels holds the bytes of entry i of mTextures. The rgba pointers lead into
// mPixels and end with TPLRelease.
struct TPLPalette {
  std::vector<TPLTexture> mTextures;
  std::vector<std::vector<uint8_t>> mPixels;
};

namespace {
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int Channels(int colorType) {
  switch (colorType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

// Predicts a byte from left (a), above (b) and above-left (c): whichever lies nearest to a + b - c
// wins, ties going to a, then b. With a=10, b=20, c=12 the target is 18, the distances are 8, 2
// and 6, and the result is 20.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the row filters in place; false for an unknown filter.
bool Unfilter(uint8_t* data, int width, int height, int bpp) {
  size_t stride = size_t(width) * size_t(bpp);
  uint8_t* prev = nullptr;
  for (int y = 0; y < height; y++) {
    // Each row is one filter byte followed by stride pixel bytes, hence the stride + 1.
    uint8_t* row = data + size_t(y) * (stride + 1);
    int filter = row[0];
    uint8_t* px = row + 1;
    for (size_t i = 0; i < stride; i++) {
      // Neighbours outside the image count as 0. Those inside are already unfiltered, which is why
      // rows run downwards and bytes left to right.
      int a = i >= size_t(bpp) ? px[i - size_t(bpp)] : 0;
      int b = prev ? prev[i] : 0;
      int c = prev && i >= size_t(bpp) ? prev[i - size_t(bpp)] : 0;
      switch (filter) {
        case 0: break;
        case 1: px[i] = uint8_t(px[i] + a); break;
        case 2: px[i] = uint8_t(px[i] + b); break;
        // The sum is taken as int, so 255 and 255 average to 255 instead of wrapping at 8 bits.
        case 3: px[i] = uint8_t(px[i] + ((a + b) >> 1)); break;
        case 4: px[i] = uint8_t(px[i] + Paeth(a, b, c)); break;
        default: return false;
      }
    }
    prev = px;
  }
  return true;
}

// One image at p; the bytes it used, or 0 when it cannot be read.
size_t ReadImage(const uint8_t* p, size_t size, TPLPalette& out) {
  if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return 0;
  size_t pos = 8;
  int width = 0, height = 0, colorType = -1;
  std::vector<uint8_t> idat;
  uint8_t palette[256][4];
  int paletteSize = 0;
  bool ended = false;
  while (!ended) {
    // A chunk takes at least 12 bytes: length, type and CRC, 4 each. Since pos never passes size,
    // the subtraction cannot wrap.
    if (size - pos < 12) return 0;
    uint32_t len = Be32(p + pos);
    const uint8_t* type = p + pos + 4;
    if (len > size - pos - 12) return 0;
    const uint8_t* body = type + 4;
    // The CRC covers the type and the body, but not the length field.
    uint32_t crc = uint32_t(crc32(0, type, uInt(len + 4)));
    if (crc != Be32(body + len)) return 0;
    // Taken before pos moves on: only the chunk right behind the 8-byte signature is first, and it
    // must be IHDR.
    bool first = pos == 8;
    pos += 12 + size_t(len);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (!first || len != 13) return 0;
      uint32_t w = Be32(body), h = Be32(body + 4);
      if (w == 0 || h == 0 || w > uint32_t(kTPLMaxSide) || h > uint32_t(kTPLMaxSide)) return 0;
      // 8 bits a channel, deflate, the standard filters, not interlaced.
      if (body[8] != 8 || !Channels(body[9]) || body[10] != 0 || body[11] != 0 || body[12] != 0) return 0;
      width = int(w);
      height = int(h);
      colorType = body[9];
      // Entries start opaque, as tRNS may list fewer alphas than there are colours, or be absent.
      for (auto& e : palette) e[0] = e[1] = e[2] = 0, e[3] = 255;
    } else if (first) {
      return 0;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (len % 3 != 0 || len / 3 > 256) return 0;
      paletteSize = int(len / 3);
      for (int i = 0; i < paletteSize; i++) std::memcpy(palette[i], body + 3 * i, 3);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (colorType == 3) {
        for (uint32_t i = 0; i < len && i < 256; i++) palette[i][3] = body[i];
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The image data may be split over several chunks; joined in file order they form one zlib
      // stream.
      idat.insert(idat.end(), body, body + len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      return 0;  // a critical chunk this reader does not know
    }
  }
  if (colorType == 3 && paletteSize == 0) return 0;
  int bpp = Channels(colorType);
  // The exact inflated size, filter bytes included: a 2 by 2 RGB image gives (2 * 3 + 1) * 2 = 14.
  size_t raw = (size_t(width) * size_t(bpp) + 1) * size_t(height);
  std::vector<uint8_t> pixels(raw);
  uLongf got = uLongf(raw);
  // got goes in as the room and comes back as the bytes written, so a stream that ends early is
  // caught by the last test.
  if (idat.empty() || uncompress(pixels.data(), &got, idat.data(), uLong(idat.size())) != Z_OK || got != raw) return 0;
  if (!Unfilter(pixels.data(), width, height, bpp)) return 0;
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; y++) {
    const uint8_t* src = pixels.data() + size_t(y) * (size_t(width) * size_t(bpp) + 1) + 1;
    uint8_t* dst = rgba.data() + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; x++, src += bpp, dst += 4) {
      switch (colorType) {
        case 0: dst[0] = dst[1] = dst[2] = src[0], dst[3] = 255; break;
        case 2: dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255; break;
        case 3:
          // An index past the colours PLTE gave refuses the image, though the table itself has
          // room for 256.
          if (src[0] >= paletteSize) return 0;
          std::memcpy(dst, palette[src[0]], 4);
          break;
        case 4: dst[0] = dst[1] = dst[2] = src[0], dst[3] = src[1]; break;
        default: std::memcpy(dst, src, 4); break;
      }
    }
  }
  // Nothing is added to out until the whole image has decoded, which keeps the two lists the same
  // length.
  out.mPixels.push_back(std::move(rgba));
  TPLTexture t;
  t.width = uint16_t(width);
  t.height = uint16_t(height);
  out.mTextures.push_back(t);
  return pos;
}

}  // namespace

// The unique_ptr frees the images read so far on each early return, so one bad image, or one
// beyond kTPLMaxTextures, refuses the whole file.
TPLPalette* TPLBind(const void* data, uint32_t size) {
  if (!data) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::unique_ptr<TPLPalette> palette(new TPLPalette);
  size_t pos = 0;
  while (pos < size) {
    if (int(palette->mTextures.size()) == kTPLMaxTextures) return nullptr;
    size_t used = ReadImage(p + pos, size - pos, *palette);
    if (!used) return nullptr;
    pos += used;
  }
  if (palette->mTextures.empty()) return nullptr;
  // ReadImage leaves rgba null; the pointers are filled in here, once the lists no longer grow.
  for (size_t i = 0; i < palette->mTextures.size(); i++) palette->mTextures[i].rgba = palette->mPixels[i].data();
  return palette.release();
}

void TPLRelease(TPLPalette* palette) { delete palette; }

int TPLGetNumTextures(const TPLPalette* palette) { return palette ? int(palette->mTextures.size()) : 0; }

const TPLTexture* TPLGet(const TPLPalette* palette, int i) {
  if (!palette || i < 0 || i >= int(palette->mTextures.size())) return nullptr;
  return &palette->mTextures[size_t(i)];
}

// Holds images to the same largest side ReadImage accepts, so no file is written that TPLBind
// would refuse for its size.
bool TPLHostEncodePNG(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& out) {
  if (width > kTPLMaxSide || height > kTPLMaxSide) return false;
  return PngEncode(width, height, rgba, out);
}
