// RndBitmap: uncompressed Windows BMP files. 2833 pixels a metre both ways marks the files this
// program writes: in them the palette's fourth byte and the top bit of 16-bit pixels are alpha.
#include <cstring>
#include <utility>

#include "platform/Debug.h"
#include "render/Bitmap.h"
#include "util/BinStream.h"
#include "util/FileStream.h"
#include "util/MemMgr.h"

namespace {
const uint16_t kBmpType = 0x4D42;  // "BM"
const int32_t kOwnPixelsPerMetre = 2833;
// The 14-byte file header and the 40-byte info header that SaveBmpHeader writes. The palette
// starts right after them.
const uint32_t kHeadersSize = 54;

// BMP rows fill whole groups of four bytes: 5 becomes 8, and 8 stays 8.
int PaddedRow(int rowBytes) { return (rowBytes + 3) & ~3; }
}  // namespace

bool RndBitmap::LoadBmp(BinStream* s) {
  uint16_t type = 0;
  uint32_t fileSize = 0, pixelOffset = 0;
  uint16_t reserved1 = 0, reserved2 = 0;
  *s >> type >> fileSize >> reserved1 >> reserved2 >> pixelOffset;
  if (s->Fail() || type != kBmpType) {
    TheDebug.Notify(kNoticeRnd, "%s: not a BMP file", s->Name());
    return false;
  }
  return LoadDIB(s, pixelOffset);
}

// Everything is read into locals and a separate block, and Create runs only at the end, so each
// refusal leaves the bitmap as it was.
bool RndBitmap::LoadDIB(BinStream* s, uint32_t pixelOffset) {
  uint32_t headerSize = 0, compression = 0, imageSize = 0, used = 0, important = 0;
  int32_t width = 0, height = 0, xPerMetre = 0, yPerMetre = 0;
  uint16_t planes = 0, bits = 0;
  *s >> headerSize >> width >> height >> planes >> bits >> compression >> imageSize >> xPerMetre >> yPerMetre >>
      used >> important;
  // Widened before the sign is turned, because the lowest 32-bit value has no positive
  // counterpart. A negative height means the rows are stored from the top.
  int64_t rowBytes = 0, rows = height < 0 ? -int64_t(height) : height;
  const char* why = nullptr;
  if (s->Fail()) {
    why = "it ends in its header";
  } else if (bits < 4 || (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    why = "its pixels are not of 4, 8, 16, 24 or 32 bits";
  } else if (compression != 0) {
    why = "it is compressed";
  } else if (width < 0 || width > 0xFFFF || rows > 0xFFFF) {
    why = "it is larger than a bitmap may be";
  } else {
    // An odd 4-bit width counts as one more, so that the last pixel's half byte is not lost: 5
    // pixels count as 6, take 3 bytes and pad to 4.
    int64_t w = bits == 4 && (width & 1) ? int64_t(width) + 1 : width;
    rowBytes = PaddedRow(int((bits * w) >> 3));
    if (rowBytes > 0xFFFF || rowBytes * rows > kMaxLevelBytes) why = "it is larger than a bitmap may be";
  }
  if (why) {
    TheDebug.Notify(kNoticeRnd, "%s: the BMP is refused: %s", s->Name(), why);
    return false;
  }
  // Four bytes an entry: 64 bytes for 4 bits, 1024 for 8, none above.
  int pal = bits <= 8 ? 4 << bits : 0;
  uint8_t palette[1024] = {};
  // A file may store fewer colours than its depth allows; the entries it leaves out stay zero.
  if (pal > 0 && used != 0 && used <= (1u << bits)) s->Read(palette, int(used) * 4);
  else s->Read(palette, pal);
  char* block = nullptr;
  if (pixelOffset <= uint32_t(INT32_MAX)) {
    s->Seek(int(pixelOffset), BinStream::kSeekBegin);
    if (!s->Fail()) block = ReadGrownBlock(*s, pal, int(rowBytes * rows));
  }
  if (!block) {
    TheDebug.Notify(kNoticeRnd, "%s: the BMP ends before its pixels", s->Name());
    return false;
  }
  std::memcpy(block, palette, size_t(pal));
  uint8_t* pixels = reinterpret_cast<uint8_t*>(block) + pal;
  size_t rb = size_t(rowBytes);
  // Memory row 0 is the top.
  if (height > 0) {
    // Rows change places from the outside in. With 5 rows, 0 swaps with 4 and 1 with 3, and the
    // middle one stays.
    for (int64_t n = 0; n < rows / 2; n++) {
      std::swap_ranges(pixels + size_t(n) * rb, pixels + size_t(n + 1) * rb, pixels + size_t(rows - 1 - n) * rb);
    }
  }
  size_t bytes = rb * size_t(rows);
  if (bits == 4) {
    // BMP keeps the left pixel in the high half of a byte, the bitmap in the low half: 0x12
    // becomes 0x21. SaveBmpPixels turns it back.
    for (size_t i = 0; i < bytes; i++) pixels[i] = uint8_t(pixels[i] << 4 | pixels[i] >> 4);
  }
  // In other files these bits carry no alpha and are often zero, so they are set to opaque. Odd
  // bytes are the high halves of the 16-bit pixels.
  if (xPerMetre != kOwnPixelsPerMetre) {
    for (int i = 0; i < pal; i += 4) block[i + 3] = char(0xFF);
    if (bits == 16) {
      for (size_t i = 1; i < bytes; i += 2) pixels[i] |= 0x80;
    }
  }
  // Palette and pixels both point into the block, which the bitmap now owns.
  Create(width, int(rows), int(rowBytes), bits, 0, pal ? block : nullptr, pixels, block);
  return true;
}

void RndBitmap::SaveBmp(const char* path) const {
  FileStream f(path, FileStream::kWrite, true);
  SaveBmp(&f);
}

void RndBitmap::SaveBmp(BinStream* s) const {
  if (mOrder & kOrderRGB) return;
  SaveBmpHeader(s);
  SaveBmpPixels(s);
}

void RndBitmap::SaveBmpHeader(BinStream* s) const {
  uint32_t pal = uint32_t(PaletteBytes());
  uint32_t fileSize = kHeadersSize + pal + uint32_t(PaddedRow(mRowBytes)) * mHeight;
  *s << kBmpType << fileSize << uint16_t(0) << uint16_t(0) << uint32_t(kHeadersSize + pal);
  *s << uint32_t(40) << int32_t(mWidth) << int32_t(mHeight) << uint16_t(1) << uint16_t(mBpp) << uint32_t(0)
     << uint32_t(0) << kOwnPixelsPerMetre << kOwnPixelsPerMetre << uint32_t(0) << uint32_t(0);
  if (pal == 0) return;
  if (mPalette) {
    s->Write(mPalette, int(pal));
  } else {
    // The header has already counted the palette in its pixel offset, so zeros must fill its
    // place.
    uint8_t zeros[1024] = {};
    s->Write(zeros, int(pal));
  }
}

void RndBitmap::SaveBmpPixels(BinStream* s) const {
  int padded = PaddedRow(mRowBytes);
  uint8_t row[0x10000 + 4];
  // The header gives a positive height, so the bottom row goes first.
  for (int y = mHeight - 1; y >= 0; y--) {
    std::memset(row, 0, size_t(padded));
    if (mPixels && int64_t(y + 1) * mRowBytes <= PixelBytes()) std::memcpy(row, mPixels + y * mRowBytes, mRowBytes);
    if (mBpp == 4) {
      for (int i = 0; i < mRowBytes; i++) row[i] = uint8_t(row[i] << 4 | row[i] >> 4);
    }
    s->Write(row, padded);
  }
}
