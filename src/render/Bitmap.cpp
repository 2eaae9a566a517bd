// RndBitmap: creation and ownership, pixel addressing in every layout, the colour encodings,
// conversions, mips, the engine's bitmap format and the console's view of the pixels.
#include "render/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Debug.h"
#include "util/BinStream.h"
#include "util/BufStream.h"
#include "util/MemMgr.h"

namespace {
// Keeps an image as a palette and pixels, either in a block it owns or in memory borrowed from
// another bitmap, with smaller mip levels chained behind it. Creating or loading checks the
// dimensions first and ends in an empty bitmap when they are refused. Pixel access runs from a
// coordinate through PixelOffset to a byte address, then through ConvertColor or the palette to
// RGBA; block-compressed images are decoded by block instead. Blt picks the cheapest route between
// two formats, and conversion and mip generation build on it. Mip levels share the palette of the
// base level, so they must be freed before it.
bool ValidBpp(int bpp) { return bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Row bytes derived from a width: 4-bit images of odd width round up.
int DerivedRowBytes(int width, int bpp) {
  // Five 4-bit pixels need (4 * 6) >> 3 = 3 bytes, where 20 >> 3 would leave only 2 and lose the
  // last pixel.
  return bpp == 4 && (width & 1) ? (4 * (width + 1)) >> 3 : (bpp * width) >> 3;
}

// Reserves four bytes for each of the 2^bpp colours: 64 bytes at 4 bits, 1024 at 8. Compressed and
// alpha-only images have no palette, so their pixels start at the front of the block.
int PaletteBytesOf(int bpp, uint32_t order) {
  if (bpp > 8 || (order & kOrderCompress) || (order & kOrderAlphaOnly)) return 0;
  return 4 << bpp;
}

// The block-interleaving tables of 8-bit ("bytes") and 4-bit ("hbytes") images; [0] is the
// "02" table, [1] the "13" one.
struct SwizzleTables {
  // Each entry is a position within a block of four pixel rows, indexed by row * 16 + column, or
  // row * 32 + column for 4-bit images. The terms occupy separate bits, so no two pixels share a
  // position: in table 0, row 1 and column 5 give 4 + 16 + 32 = 52.
  uint8_t bytes[2][64];
  uint8_t hbytes[2][128];
  SwizzleTables() {
    for (int s = 0; s < 2; s++) {
      for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 16; c++) {
          bytes[s][16 * r + c] =
              uint8_t(4 * (c % 4) + 16 * ((c / 4 + r / 2 + s) % 2) + 2 * (c / 8) + 32 * (r % 2) + r / 2);
        }
        for (int c = 0; c < 32; c++) {
          hbytes[s][32 * r + c] =
              uint8_t(8 * (c % 4) + 32 * ((c / 4 + r / 2 + s) % 2) + 2 * (c / 8) + 64 * (r % 2) + r / 2);
        }
      }
    }
  }
};
const SwizzleTables kSwizzle;

// The header of the engine's format.
struct Header {
  // The fields are wider than their 8-bit and 16-bit stored forms, so the size checks can
  // calculate with them directly.
  int rev = 0;
  int bpp = 0;
  uint32_t order = 0;
  int mips = 0;
  int width = 0;
  int height = 0;
  int rowBytes = 0;
};

void ReadHeader(BinStream& s, Header& h) {
  uint8_t rev = 0, bpp = 0, mips = 0;
  uint16_t w = 0, ht = 0, rb = 0;
  s >> rev >> bpp;
  if (rev != 0) {
    s >> h.order;
  } else {
    uint8_t order = 0;
    s >> order;
    h.order = order;
  }
  s >> mips >> w >> ht >> rb;
  uint8_t skip[19];
  // Pads the header to a fixed size: 13 bytes of fields plus 19 make 32, and the revision 0 form
  // has 10 plus 6 for 16. HeaderSize must agree with these sums, since it locates the palette and
  // pixels.
  s.Read(skip, rev != 0 ? 19 : 6);
  h.rev = rev;
  h.bpp = bpp;
  h.mips = mips;
  h.width = w;
  h.height = ht;
  h.rowBytes = rb;
}

int HeaderSize(const Header& h) { return h.rev != 0 ? 32 : 16; }

// A revision this program does not know is read in the newest layout, said once per bitmap.
void NoteNewerRevision(const Header& h, const char* name) {
  if (h.rev > RndBitmap::kRev) {
    TheDebug.Notify(kNoticeRnd, "%s: bitmap revision %d is newer than %d; it is read as %d", name, int(h.rev),
                    RndBitmap::kRev, RndBitmap::kRev);
  }
}

// Why a header describes no image, or null; the bytes it needs after the header.
const char* CheckHeader(const Header& h, int64_t& bytes) {
  if (!ValidBpp(h.bpp)) return "its bits per pixel are none of 4, 8, 16, 24, 32";
  if (h.rowBytes < DerivedRowBytes(h.width, h.bpp)) return "its rows are shorter than its width";
  // Multiplied in 64 bits, because two 16-bit values can exceed an int: 65535 * 65535 is over four
  // thousand million.
  if (int64_t(h.rowBytes) * h.height > RndBitmap::kMaxLevelBytes) return "it is larger than a bitmap may be";
  // The palette is counted once, as the mip levels below have none of their own in the data.
  bytes = PaletteBytesOf(h.bpp, h.order) + int64_t(h.rowBytes) * h.height;
  int w = h.width, ht = h.height;
  for (int i = 0; i < h.mips; i++) {
    w /= 2;
    ht /= 2;
    // Halving rounds down, so a 16 x 16 image can carry the levels 8, 4, 2 and 1, and a fifth is
    // refused.
    if (w == 0 || ht == 0) return "it has more mip levels than its size halves to";
    bytes += int64_t(DerivedRowBytes(w, h.bpp)) * ht;
  }
  return nullptr;
}
}  // namespace

// ---- Creation ---------------------------------------------------------------------------------

void RndBitmap::FreeMips() {
  delete mMip;
  mMip = nullptr;
}

void RndBitmap::Reset() {
  // Mip levels may point into this bitmap's buffer for their palette and pixels, so they go before
  // the buffer does.
  FreeMips();
  MemFree(mBuffer);
  mBuffer = nullptr;
  mPixels = nullptr;
  mPalette = nullptr;
  mWidth = mHeight = mRowBytes = 0;
  mBpp = 32;
  mOrder = kOrderRGB;
}

// Takes ownership of buffer, while palette and pixels are plain pointers, into that buffer or into
// memory that must outlive the bitmap. With neither buffer nor pixels it allocates zeroed memory
// itself. A rowBytes of 0 asks for the row size derived from the width.
void RndBitmap::Create(int width, int height, int rowBytes, int bpp, int order, void* palette, void* pixels,
                       void* buffer) {
  FreeMips();
  bool ok = width >= 0 && height >= 0 && width <= 0xFFFF && height <= 0xFFFF && ValidBpp(bpp);
  int rows = ok ? (rowBytes ? rowBytes : DerivedRowBytes(width, bpp)) : 0;
  // The row size must also fit its 16-bit field: a 32-bit image 16384 pixels wide needs 65536
  // bytes a row and is refused, though its width alone would pass.
  ok = ok && rows >= 0 && rows <= 0xFFFF && int64_t(rows) * height <= kMaxLevelBytes;
  if (!ok) {
    TheDebug.Notify(kNoticeRnd, "a bitmap of %d x %d pixels at %d bits (%d bytes a row) is refused", width, height,
                    bpp, rowBytes);
    // Ownership has passed even when the bitmap is refused. The bitmap's current buffer is left to
    // Reset, as freeing it here too would free it twice.
    if (buffer != mBuffer) MemFree(buffer);
    Reset();
    return;
  }
  mWidth = uint16_t(width);
  mHeight = uint16_t(height);
  mRowBytes = uint16_t(rows);
  mBpp = uint8_t(bpp);
  mOrder = uint32_t(order);
  // The interleaving works on whole blocks, 16 pixels wide at 8 bits and 32 at 4 bits. Smaller
  // images and deeper pixels lose the flag and are addressed by the other layouts, so the small
  // levels of a swizzled mip chain can differ from their base.
  if ((mOrder & kOrderSwizzle) &&
      (bpp > 8 || (bpp == 8 && (width < 16 || height < 16)) || (bpp == 4 && (width < 32 || height < 16)))) {
    mOrder &= ~uint32_t(kOrderSwizzle);
  }
  // A caller may pass the buffer the bitmap already holds; freeing it then would leave the new
  // pixel pointer dangling.
  if (buffer != mBuffer) MemFree(mBuffer);
  mBuffer = buffer;
  mPalette = static_cast<uint8_t*>(palette);
  mPixels = static_cast<uint8_t*>(pixels);
  if (!buffer && !pixels) {
    // A palette handed in is shared, so only the pixels need memory. Otherwise the palette comes
    // first and the pixels follow, the same order as in the stored format.
    int pal = palette ? 0 : PaletteBytes();
    int total = pal + PixelBytes();
    if (total > 0) {
      mBuffer = MemAlloc(total);
      std::memset(mBuffer, 0, size_t(total));
      uint8_t* block = static_cast<uint8_t*>(mBuffer);
      if (pal) mPalette = block;
      mPixels = block + pal;
    }
  }
}

void RndBitmap::Create(const RndBitmap& src, int bpp, int order, void* palette) {
  // Converting a bitmap into itself would free the source pixels before they were read.
  if (&src == this) return;
  Create(src.mWidth, src.mHeight, 0, bpp, order, palette, nullptr, nullptr);
  // A refused Create leaves a 0 x 0 bitmap, which shows here as a size that differs from the
  // source.
  if (mWidth != src.mWidth || mHeight != src.mHeight) return;
  if (Palettized() && !palette && src.Palettized()) {
    // Going from 8 to 4 bits keeps the first 16 colours. The palette has to be filled before the
    // Blt below, which matches pixels against it.
    int n = std::min(1 << mBpp, 1 << src.mBpp);
    for (int i = 0; i < n; i++) {
      uint8_t r, g, b, a;
      src.PaletteColor(i, r, g, b, a);
      SetPaletteColor(i, r, g, b, a);
    }
  }
  Blt(src, 0, 0, 0, 0, mWidth, mHeight);
  if (src.mMip) {
    mMip = new RndBitmap;
    // Passing this level's palette makes the smaller levels share it and skips the palette copy in
    // the recursive call.
    mMip->Create(*src.mMip, bpp, order, mPalette);
  }
}

// Uses the file image in place: it becomes the bitmap's buffer, and the palette, pixels and mip
// levels point into it. It is taken over on failure as well, and freed. A null image returns false
// and leaves the bitmap as it was.
bool RndBitmap::Create(void* fileImage, int size, const char* name) {
  if (!fileImage) return false;
  const char* why = nullptr;
  Header h;
  int64_t bytes = 0;
  if (size < 16) {
    why = "it is shorter than a bitmap header";
  } else {
    BufStream s(fileImage, std::min(size, 32), true);
    ReadHeader(s, h);
    // Sixteen bytes are enough to learn the revision; a nonzero one needs 32, so the size is
    // tested again once that is known.
    if (size < HeaderSize(h)) why = "it is shorter than a bitmap header";
    else why = CheckHeader(h, bytes);
    // The mip levels below are placed by pointer arithmetic alone, so this total is what keeps
    // them within the image.
    if (!why && HeaderSize(h) + bytes > size) why = "its header describes more bytes than the file holds";
  }
  if (why) {
    TheDebug.Notify(kNoticeRnd, "%s: %s", name ? name : "bitmap", why);
    if (fileImage != mBuffer) MemFree(fileImage);
    Reset();
    return false;
  }
  NoteNewerRevision(h, name ? name : "bitmap");
  uint8_t* p = static_cast<uint8_t*>(fileImage) + HeaderSize(h);
  int pal = PaletteBytesOf(h.bpp, h.order);
  Create(h.width, h.height, h.rowBytes, h.bpp, int(h.order), pal ? p : nullptr, p + pal, fileImage);
  p += pal + PixelBytes();
  RndBitmap* level = this;
  for (int i = 0; i < h.mips; i++) {
    level->mMip = new RndBitmap;
    // The null buffer marks the level's pixels as borrowed from the base, so deleting the level
    // frees no part of the file image.
    level->mMip->Create(level->mWidth / 2, level->mHeight / 2, 0, h.bpp, int(h.order), mPalette, p, nullptr);
    level = level->mMip;
    p += level->PixelBytes();
  }
  return true;
}

// Sizes the block from the current dimensions, depth and order, so those must be set first, as
// LoadHeader does. The old palette and pixels are lost, and the new ones start as zeros.
void RndBitmap::AllocateBuffer() {
  MemFree(mBuffer);
  int pal = PaletteBytes();
  int total = pal + PixelBytes();
  mBuffer = total > 0 ? MemAlloc(total) : nullptr;
  if (mBuffer) std::memset(mBuffer, 0, size_t(total));
  uint8_t* block = static_cast<uint8_t*>(mBuffer);
  mPalette = pal ? block : nullptr;
  mPixels = block ? block + pal : nullptr;
}

int RndBitmap::PaletteBytes() const { return PaletteBytesOf(mBpp, mOrder); }

int RndBitmap::NumMips() const {
  int n = 0;
  for (const RndBitmap* m = mMip; m; m = m->mMip) n++;
  return n;
}

// ---- The engine's format ----------------------------------------------------------------------

bool RndBitmap::LoadHeader(BinStream& s, uint8_t& numMips) {
  // The bitmap is emptied before anything is read, so a failure leaves it empty with numMips at 0.
  // On success the format is set but there are no pixels yet, and PixelAt returns null until
  // memory is supplied.
  Reset();
  Header h;
  ReadHeader(s, h);
  int64_t bytes = 0;
  const char* why = s.Fail() ? "the stream ends in its header" : CheckHeader(h, bytes);
  if (why) {
    TheDebug.Notify(kNoticeRnd, "%s: a bitmap is refused: %s", s.Name(), why);
    numMips = 0;
    return false;
  }
  NoteNewerRevision(h, s.Name());
  mWidth = uint16_t(h.width);
  mHeight = uint16_t(h.height);
  mRowBytes = uint16_t(h.rowBytes);
  mBpp = uint8_t(h.bpp);
  mOrder = h.order;
  numMips = uint8_t(h.mips);
  return true;
}

bool RndBitmap::Load(BinStream& s) {
  uint8_t mips = 0;
  if (!LoadHeader(s, mips)) return false;
  int w = mWidth, h = mHeight, rb = mRowBytes, bpp = mBpp, order = int(mOrder);
  int pal = PaletteBytes();
  // Palette and base pixels arrive as one block, which the Create below takes over as its buffer.
  char* block = ReadGrownBlock(s, 0, pal + PixelBytes());
  bool ok = block != nullptr;
  if (ok) Create(w, h, rb, bpp, order, pal ? block : nullptr, block + pal, block);
  RndBitmap* level = this;
  for (int i = 0; ok && i < mips; i++) {
    w /= 2;
    h /= 2;
    // The format stores no row size for the smaller levels, so it is derived from the halved
    // width. Each level owns its own block here, unlike the levels of an in-place file image.
    char* pixels = ReadGrownBlock(s, 0, DerivedRowBytes(w, bpp) * h);
    ok = pixels != nullptr;
    if (!ok) break;
    level->mMip = new RndBitmap;
    level->mMip->Create(w, h, 0, bpp, order, mPalette, pixels, pixels);
    level = level->mMip;
  }
  if (!ok) {
    TheDebug.Notify(kNoticeRnd, "%s: the stream ends before a bitmap's pixels", s.Name());
    // Drops the levels that were already read, so a truncated stream leaves an empty bitmap and
    // not a partial one.
    Reset();
  }
  return ok;
}

void RndBitmap::SaveHeader(BinStream& s) const {
  // Written in the order ReadHeader expects for a nonzero revision, whatever revision the bitmap
  // was loaded from. The 13 bytes of fields and 19 zeros make the 32-byte header.
  s << uint8_t(kRev) << mBpp << mOrder << uint8_t(NumMips()) << mWidth << mHeight << mRowBytes;
  const uint8_t zeros[19] = {};
  s.Write(zeros, sizeof(zeros));
}

void RndBitmap::Save(BinStream& s) const {
  SaveHeader(s);
  // A level without memory is written as zeros, so the file still holds what its header says.
  auto put = [&s](const uint8_t* data, int bytes) {
    if (data) {
      s.Write(data, bytes);
      return;
    }
    std::vector<uint8_t> zeros(static_cast<size_t>(bytes));
    s.Write(zeros.data(), bytes);
  };
  // The shared palette goes out once, before the base level and then the smaller levels in turn.
  put(mPalette, PaletteBytes());
  for (const RndBitmap* level = this; level; level = level->mMip) put(level->mPixels, level->PixelBytes());
}

// ---- Pixel addressing -------------------------------------------------------------------------

int RndBitmap::PixelOffset(int x, int y, bool& high) const {
  if (mOrder & kOrderSwizzle) {
    if (mBpp == 8) {
      high = false;
      // A block of 16 x 4 pixels lies in two runs of 32 bytes, two rows apart, and alternate block
      // rows use the other table. With 64 bytes a row, pixel (5, 1) has table value 52 and lands
      // at 52 + 128 - 32 = 148.
      int base = (y / 4) * 4 * mRowBytes + 32 * (x / 16);
      int t = kSwizzle.bytes[(y / 4) & 1][(y % 4) * 16 + x % 16];
      return t < 32 ? base + t : base + t + 2 * mRowBytes - 32;
    }
    int g = (y / 4) % 4;
    int a, b, w;
    if (mWidth <= 128 || mHeight <= 128) {
      a = 8 * (y / 16);
      b = 8 * (x / 32) + 2 * g;
      w = 2 * mHeight;
    } else {
      a = 64 * (x / 128) + 8 * ((y % 128) / 16);
      b = 8 * ((x % 128) / 32) + 2 * g + 32 * (y / 128);
      w = ((2 * mWidth) & 0x1FF00) + 32 * ((mHeight % 128) / 16);
    }
    // The lowest bit of the table value selects the nibble and the rest the byte within the two
    // runs. In a 128 x 64 image, pixel (40, 20) has a = 8, b = 10, w = 128 and t = 34, which gives
    // the low nibble of byte 32 + 1280 + 17 = 1329.
    int t = kSwizzle.hbytes[g & 1][(y % 4) * 32 + x % 32];
    high = t & 1;
    int u = t >> 1;
    return u < 32 ? 4 * a + b * w + u : 4 * a + b * w + u + w - 32;
  }
  high = x & 1;
  if (mOrder & kOrderTiled) {
    int tw = mBpp >= 16 ? 4 : 8;
    int th = mBpp == 4 ? 8 : 4;
    int k = mBpp == 32 ? 2 : 1;
    // Counts storage units along the tiles, then turns the count into a row and a byte within it.
    // A 32-bit pixel has two 16-bit units, in separate halves of its tile. In an image 8 wide with
    // 32 bytes a row, pixel (5, 1) is unit 32 + 1 + 4 = 37, so row 2 and byte 10, offset 74.
    int64_t l = int64_t(x / tw + (mWidth / tw) * (y / th)) * (tw * th * k) + x % tw + tw * (y % th);
    int64_t span = int64_t(mWidth) * k;
    if (span == 0) return 0;
    return int((l / span) * mRowBytes + (((l % span) * mBpp) >> (k + 2)));
  }
  return y * mRowBytes + ((x * mBpp) >> 3);
}

// Checks the computed offset as well as the coordinates, because a tiled or swizzled address can
// fall beyond the pixels when the size is not a whole number of tiles. span is the number of bytes
// the caller will touch from the returned pointer.
const uint8_t* RndBitmap::PixelAt(int x, int y, int span, bool& high) const {
  high = false;
  if (!mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return nullptr;
  int off = PixelOffset(x, y, high);
  if (off < 0 || int64_t(off) + span > PixelBytes()) return nullptr;
  return mPixels + off;
}

// The reach of ConvertColor from its pointer, so the two must change together. A tiled 32-bit
// pixel touches bytes 0, 1, 32 and 33, hence a span of 34 for its four bytes.
int RndBitmap::ColorSpan() const {
  if (mBpp == 32) return (mOrder & kOrderRGB) || !(mOrder & kOrderTiled) ? 4 : 34;
  if (mBpp == 16) return 2;
  if (mBpp == 8 && (mOrder & kOrderTiled) && (mOrder & kOrderAlphaOnly)) return 1;
  return 3;
}

// ---- Colours ----------------------------------------------------------------------------------

void RndBitmap::ConvertColor(const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
  // Palette entries are four-byte colours, so they take the same path as 32-bit pixels.
  if (mBpp == 32 || PaletteBytes() > 0) {
    if (mOrder & kOrderRGB) {
      r = p[0], g = p[1], b = p[2], a = p[3];
    } else if (mOrder & kOrderTiled) {
      r = p[1], g = p[32], b = p[33], a = p[0];
    } else {
      r = p[2], g = p[1], b = p[0], a = p[3];
    }
    // Half alpha counts 128 as opaque: 128 becomes 255 and 64 becomes 127. The opposite conversion
    // rounds up, so 255 returns to 128 and 127 to 64.
    if (mOrder & kOrderHalfAlpha) a = uint8_t((a * 255) >> 7);
  } else if (mBpp == 16) {
    unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
    a = v & 0x8000 ? 255 : 0;
    // Each 5-bit channel moves to the top of its byte with the low three bits left at zero, so the
    // brightest value reads as 248. The top bit of the pair is the alpha, all or nothing.
    uint8_t hi = uint8_t((v >> 7) & 0xF8), mid = uint8_t((v >> 2) & 0xF8), lo = uint8_t((v << 3) & 0xF8);
    g = mid;
    if (mOrder & kOrderRGB) b = hi, r = lo;
    else r = hi, b = lo;
  } else if (mBpp == 8 && (mOrder & kOrderTiled) && (mOrder & kOrderAlphaOnly)) {
    r = g = b = 255;
    a = p[0];
  } else {
    if (mOrder & kOrderRGB) r = p[0], b = p[2];
    else r = p[2], b = p[0];
    g = p[1];
    a = 255;
  }
}

void RndBitmap::ConvertColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* p) const {
  if (mBpp == 32 || PaletteBytes() > 0) {
    if (mOrder & kOrderHalfAlpha) a = uint8_t((a + 1) >> 1);
    if (mOrder & kOrderRGB) {
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    } else if (mOrder & kOrderTiled) {
      p[1] = r, p[32] = g, p[33] = b, p[0] = a;
    } else {
      p[2] = r, p[1] = g, p[0] = b, p[3] = a;
    }
  } else if (mBpp == 16) {
    uint8_t hi = (mOrder & kOrderRGB) ? b : r, lo = (mOrder & kOrderRGB) ? r : b;
    // Alpha is cut to one bit at 128, and each channel loses its low three bits.
    unsigned v = (a & 0x80 ? 0x8000u : 0u) | unsigned(hi >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(lo >> 3);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  } else if (mBpp == 8 && (mOrder & kOrderTiled) && (mOrder & kOrderAlphaOnly)) {
    p[0] = a;
  } else {
    if (mOrder & kOrderRGB) p[0] = r, p[2] = b;
    else p[2] = r, p[0] = b;
    p[1] = g;
  }
}

int RndBitmap::PaletteOffset(int index) const {
  if ((mOrder & kOrderHalfAlpha) && mBpp == 8) {
    // Swaps entries 8 to 15 with 16 to 23 in every group of 32: index 10 is stored at 18 and index
    // 18 at 10. The swap undoes itself, so reading and writing use the same function.
    if ((index & 0x18) == 0x08) return index + 8;
    if ((index & 0x18) == 0x10) return index - 8;
  }
  return index;
}

// A tiled palettized image keeps the console's 16-bit palette; any other its 4-byte colours.
void RndBitmap::PaletteColor(int index, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
  r = g = b = a = 0;
  if (!mPalette || mBpp > 8 || index < 0 || index >= (1 << mBpp)) return;
  const uint8_t* p = mPalette;
  if (mOrder & kOrderTiled) {
    p += 2 * PaletteOffset(index);
    // The 16-bit palette entries are stored high byte first, unlike the 16-bit pixels that
    // ConvertColor reads.
    DecodeRGB5A3(uint16_t(p[0] << 8 | p[1]), r, g, b, a);
  } else {
    ConvertColor(p + 4 * PaletteOffset(index), r, g, b, a);
  }
}

void RndBitmap::SetPaletteColor(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!mPalette || mBpp > 8 || index < 0 || index >= (1 << mBpp)) return;
  uint8_t* p = mPalette;
  if (mOrder & kOrderTiled) {
    p += 2 * PaletteOffset(index);
    uint16_t v = EncodeRGB5A3(r, g, b, a);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
  } else {
    ConvertColor(r, g, b, a, p + 4 * PaletteOffset(index));
  }
}

uint8_t RndBitmap::NearestColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
  // Four channels can differ by at most 4 * 255 = 1020, so the first colour tried always beats
  // this start value. The scan runs downwards and needs a strictly smaller distance, so equal
  // matches go to the highest index.
  int best = 1024;
  int found = 0;
  for (int i = (1 << std::min<int>(mBpp, 8)) - 1; i >= 0; i--) {
    uint8_t pr, pg, pb, pa;
    PaletteColor(i, pr, pg, pb, pa);
    int d = std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b) + std::abs(pa - a);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return uint8_t(found);
}

uint8_t RndBitmap::PixelIndex(int x, int y) const {
  bool high;
  const uint8_t* p = PixelAt(x, y, 1, high);
  if (!p) return 0;
  if (mBpp == 4) return high ? *p >> 4 : *p & 0x0F;
  return *p;
}

void RndBitmap::SetPixelIndex(int x, int y, uint8_t index) {
  bool high;
  uint8_t* p = const_cast<uint8_t*>(PixelAt(x, y, 1, high));
  if (!p) return;
  // Two 4-bit pixels share a byte, so the neighbour's half is kept.
  if (mBpp == 4) *p = high ? uint8_t((*p & 0x0F) | (index << 4)) : uint8_t((*p & 0xF0) | (index & 0x0F));
  else *p = index;
}

void RndBitmap::PixelColor(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
  r = g = b = a = 0;
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  if (Palettized()) {
    PaletteColor(PixelIndex(x, y), r, g, b, a);
  } else if (Compression()) {
    DxtColor(x, y, r, g, b, a);
  } else {
    bool high;
    if (const uint8_t* p = PixelAt(x, y, ColorSpan(), high)) ConvertColor(p, r, g, b, a);
  }
}

void RndBitmap::SetPixelColor(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (Palettized()) {
    SetPixelIndex(x, y, NearestColor(r, g, b, a));
  } else if (!Compression()) {
    // A compressed image is left untouched, since one pixel cannot be changed without encoding its
    // whole block; Blt does that for DXT1.
    bool high;
    if (const uint8_t* p = PixelAt(x, y, ColorSpan(), high)) ConvertColor(r, g, b, a, const_cast<uint8_t*>(p));
  }
}

void RndBitmap::DxtColor(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
  r = g = b = a = 0;
  if (!mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  int comp = Compression();
  int blockBytes = comp == kOrderDXT1 ? 8 : 16;
  int64_t off = int64_t(x / 4 + (y / 4) * (mWidth / 4)) * blockBytes;
  if (off + blockBytes > PixelBytes()) return;
  const uint8_t* p = mPixels + off;
  int i = x % 4, j = y % 4;
  if (comp == kOrderDXT1) {
    DecodeDxtColor(p, i, j, true, r, g, b, a);
    return;
  }
  // The 16-byte blocks hold alpha in the first 8 bytes and colour in the last 8. Alpha is decoded
  // second, so its value is the one that stands.
  DecodeDxtColor(p + 8, i, j, false, r, g, b, a);
  if (comp == kOrderDXT3) DecodeDxt3Alpha(p, i, j, a);
  else DecodeDxt5Alpha(p, i, j, a);
}

// ---- Copies and mips --------------------------------------------------------------------------

void RndBitmap::Blt(const RndBitmap& src, int dstX, int dstY, int srcX, int srcY, int width, int height) {
  // Clipped to both images.
  int shiftX = std::max({0, -srcX, -dstX}), shiftY = std::max({0, -srcY, -dstY});
  // Both origins move together so that pixels stay paired: a source x of -3, a target x of 5 and a
  // width of 10 become 0, 8 and 7.
  srcX += shiftX, dstX += shiftX, width -= shiftX;
  srcY += shiftY, dstY += shiftY, height -= shiftY;
  width = std::min({width, src.mWidth - srcX, mWidth - dstX});
  height = std::min({height, src.mHeight - srcY, mHeight - dstY});
  if (width <= 0 || height <= 0 || !mPixels || !src.mPixels) return;

  // Equal formats, palette colours included, let the stored bytes be copied row by row without
  // decoding.
  if (SamePixelFormat(src)) {
    int bytes = (width * mBpp) >> 3;
    for (int n = 0; n < height; n++) {
      int64_t from = int64_t(srcY + n) * src.mRowBytes + ((srcX * mBpp) >> 3);
      int64_t to = int64_t(dstY + n) * mRowBytes + ((dstX * mBpp) >> 3);
      if (from + bytes > src.PixelBytes() || to + bytes > PixelBytes()) break;
      // The source may be this same bitmap, so the two stretches of a row can overlap.
      std::memmove(mPixels + to, src.mPixels + from, size_t(bytes));
    }
    return;
  }
  if (Compression() == kOrderDXT1) {
    BltDxt1(src, dstX, dstY, srcX, srcY, width, height);
    return;
  }
  if (Palettized() && src.Palettized()) {
    // Matches each source colour once, up to 256 searches in all, and not once for every pixel.
    uint8_t table[256];
    for (int i = (1 << std::min<int>(src.mBpp, 8)) - 1; i >= 0; i--) {
      uint8_t r, g, b, a;
      src.PaletteColor(i, r, g, b, a);
      table[i] = NearestColor(r, g, b, a);
    }
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) SetPixelIndex(dstX + x, dstY + y, table[src.PixelIndex(srcX + x, srcY + y)]);
    }
    return;
  }
  if (BltFast32(src, dstX, dstY, srcX, srcY, width, height)) return;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      uint8_t r, g, b, a;
      src.PixelColor(srcX + x, srcY + y, r, g, b, a);
      SetPixelColor(dstX + x, dstY + y, r, g, b, a);
    }
  }
}

namespace {
// Every pixel of a 32-bit image lies within its pixels: a linear image's rows fit, a tiled
// one is whole tiles in rows of 4 bytes a pixel. The tiled flag alone says how PixelOffset
// addresses it, whatever order its colour bytes take.
bool Addressable32(const RndBitmap& b) {
  if (b.Width() == 0 || b.Height() == 0) return false;
  if (b.Order() & kOrderTiled) {
    // With packed rows of whole tiles, each 64-byte tile follows the last without a gap, so every
    // offset PixelOffset gives lies inside the image.
    return b.Width() % 4 == 0 && b.Height() % 4 == 0 && b.RowBytes() == 4 * b.Width();
  }
  return b.RowBytes() >= 4 * b.Width();
}
}  // namespace

// Goes without PixelAt's bounds check, so it depends on Blt having clipped the rectangle and on
// both images passing Addressable32. It returns false before writing anything, and Blt then takes
// the slower loop.
bool RndBitmap::BltFast32(const RndBitmap& src, int dstX, int dstY, int srcX, int srcY, int width, int height) {
  if (mBpp != 32 || src.mBpp != 32 || Compression() || src.Compression()) return false;
  if ((mOrder | src.mOrder) & kOrderSwizzle) return false;
  if (!Addressable32(*this) || !Addressable32(src)) return false;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      bool high;
      uint8_t r, g, b, a;
      src.ConvertColor(src.mPixels + src.PixelOffset(srcX + x, srcY + y, high), r, g, b, a);
      ConvertColor(r, g, b, a, mPixels + PixelOffset(dstX + x, dstY + y, high));
    }
  }
  return true;
}

void RndBitmap::BltDxt1(const RndBitmap& src, int dstX, int dstY, int srcX, int srcY, int width, int height) {
  int blocksWide = mWidth / 4;
  bool split = mOrder & kOrderSplitAlpha;
  // With split alpha the first half of the pixels holds colour blocks and the second half a
  // matching block of alpha for each.
  int plane = PixelBytes() / 2;
  for (int by = dstY / 4; by <= (dstY + height - 1) / 4; by++) {
    for (int bx = dstX / 4; bx <= (dstX + width - 1) / 4 && bx < blocksWide; bx++) {
      int block = bx + by * blocksWide;
      int64_t off = int64_t(block) * 8;
      if (off + 8 > (split ? plane : PixelBytes())) continue;
      uint8_t px[16][4];
      // The existing block is decoded first because the rectangle may cover part of it: columns 2
      // to 5 touch blocks 0 and 1, and the pixels outside must be encoded again with their old
      // colours.
      DecodeDxt1Block(block, px);
      for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
          int x = bx * 4 + i, y = by * 4 + j;
          if (x < dstX || x >= dstX + width || y < dstY || y >= dstY + height) continue;
          uint8_t* p = px[4 * j + i];
          src.PixelColor(srcX + x - dstX, srcY + y - dstY, p[0], p[1], p[2], p[3]);
        }
      }
      EncodeDxt1Block(px, !split, mPixels + off);
      if (split) {
        uint8_t alpha[16][4];
        // Alpha is written as a grey image; DecodeDxt1Block takes it back from the green channel.
        for (int k = 0; k < 16; k++) alpha[k][0] = alpha[k][1] = alpha[k][2] = alpha[k][3] = px[k][3];
        EncodeDxt1Block(alpha, false, mPixels + plane + off);
      }
    }
  }
}

void RndBitmap::GenerateMips() {
  RndBitmap* level = this;
  // Stops when the shorter side is 16 or less: 64 x 32 gets one level of 32 x 16. A bitmap that
  // starts at or below that limit keeps whatever levels it has.
  while (std::min(level->mWidth, level->mHeight) > 16) {
    level->FreeMips();
    auto* next = new RndBitmap;
    int w = level->mWidth / 2, h = level->mHeight / 2;
    next->Create(w, h, 0, mBpp, int(mOrder), mPalette, nullptr, nullptr);
    // A compressed level is averaged from what the console shows and encoded afresh.
    std::vector<uint8_t> shown;
    if (Compression()) {
      shown.resize(size_t(level->mWidth) * level->mHeight * 4);
      level->ReadRGBA(shown.data());
    }
    RndBitmap averaged;
    averaged.Create(w, h, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
    RndBitmap& out = Compression() ? averaged : *next;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        int sum[4] = {};
        for (int k = 0; k < 4; k++) {
          // Bit 0 of k steps across and bit 1 steps down, covering the 2 x 2 pixels above the new
          // one. An odd last column or row is left out: 33 columns halve to 16, which read columns
          // 0 to 31.
          int sx = 2 * x + (k & 1), sy = 2 * y + (k >> 1);
          uint8_t c[4];
          if (Compression()) std::memcpy(c, &shown[(size_t(sy) * level->mWidth + size_t(sx)) * 4], 4);
          else level->PixelColor(sx, sy, c[0], c[1], c[2], c[3]);
          for (int n = 0; n < 4; n++) sum[n] += c[n];
        }
        // The average rounds down: 10, 11, 11 and 11 sum to 43 and give 10. A palettized level
        // then takes the nearest colour of the shared palette.
        out.SetPixelColor(x, y, uint8_t(sum[0] >> 2), uint8_t(sum[1] >> 2), uint8_t(sum[2] >> 2), uint8_t(sum[3] >> 2));
      }
    }
    if (Compression()) next->Blt(averaged, 0, 0, 0, 0, w, h);
    level->mMip = next;
    level = next;
  }
}

bool RndBitmap::IsTranslucent() const {
  if (mBpp == 24) return false;
  for (int y = 0; y < mHeight; y++) {
    for (int x = 0; x < mWidth; x++) {
      uint8_t r, g, b, a;
      PixelColor(x, y, r, g, b, a);
      // Alpha values of 253 and 254 still count as opaque. The scan ends at the first pixel below
      // that, so an opaque image costs a full pass.
      if (a < 253) return true;
    }
  }
  return false;
}

bool RndBitmap::SamePixelFormat(const RndBitmap& other) const {
  if (mBpp != other.mBpp || mOrder != other.mOrder) return false;
  // Equal indices mean equal colours only when the palettes agree, and Blt relies on that to copy
  // indices unchanged.
  if (Palettized() && other.Palettized()) return SamePaletteColors(other);
  return true;
}

bool RndBitmap::SamePaletteColors(const RndBitmap& other) const {
  // Levels of one mip chain share a palette pointer, which avoids comparing the colours.
  if (mPalette == other.mPalette) return true;
  for (int i = 0; i < (1 << std::min<int>(mBpp, 8)); i++) {
    uint8_t c[4], d[4];
    PaletteColor(i, c[0], c[1], c[2], c[3]);
    other.PaletteColor(i, d[0], d[1], d[2], d[3]);
    if (std::memcmp(c, d, 4) != 0) return false;
  }
  return true;
}

// ---- The console's view -----------------------------------------------------------------------

void RndBitmap::DecodeDxt1Block(int block, uint8_t out[16][4]) const {
  std::memset(out, 0, 64);
  bool split = mOrder & kOrderSplitAlpha;
  int plane = PixelBytes() / 2;
  int64_t off = int64_t(block) * 8;
  // A block outside the data stays all zeros. With split alpha the limit is half the pixels, so
  // the matching alpha block is in range too.
  if (!mPixels || off + 8 > (split ? plane : PixelBytes())) return;
  uint8_t colors[4][4];
  const uint8_t* p = mPixels + off;
  DxtBlockColors(p, true, true, colors);
  // Each row has one byte of 2-bit codes, the leftmost pixel in the lowest bits: pixel 6 uses bits
  // 4 and 5 of byte 5.
  for (int k = 0; k < 16; k++) std::memcpy(out[k], colors[(p[4 + k / 4] >> (2 * (k % 4))) & 3], 4);
  if (!split) return;
  const uint8_t* q = mPixels + plane + off;
  DxtBlockColors(q, true, true, colors);
  for (int k = 0; k < 16; k++) out[k][3] = colors[(q[4 + k / 4] >> (2 * (k % 4))) & 3][1];
}

void RndBitmap::ReadRGBA(uint8_t* out) const {
  const int w = mWidth, h = mHeight;
  if (w == 0 || h == 0) return;
  // The output must hold width * height * 4 bytes. Clearing it first leaves zeros for pixels that
  // cannot be addressed.
  std::memset(out, 0, size_t(w) * size_t(h) * 4);
  auto put = [out, w](int x, int y, const uint8_t c[4]) { std::memcpy(out + (size_t(y) * size_t(w) + size_t(x)) * 4, c, 4); };
  int comp = Compression();
  if (comp == kOrderDXT1) {
    int blocksWide = w / 4;
    uint8_t px[16][4];
    // With whole blocks each one is decoded once and copied out as four rows of 16 bytes. Other
    // sizes decode the block again for every pixel.
    if (w % 4 == 0 && h % 4 == 0) {
      for (int by = 0; by < h / 4; by++) {
        for (int bx = 0; bx < blocksWide; bx++) {
          DecodeDxt1Block(bx + by * blocksWide, px);
          for (int j = 0; j < 4; j++) std::memcpy(out + (size_t(by * 4 + j) * size_t(w) + size_t(bx) * 4) * 4, px[4 * j], 16);
        }
      }
      return;
    }
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        DecodeDxt1Block(x / 4 + (y / 4) * blocksWide, px);
        put(x, y, px[(y % 4) * 4 + x % 4]);
      }
    }
    return;
  }
  if (!comp && (mOrder & kOrderAlphaOnly) && (mBpp == 8 || mBpp == 4)) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        bool high;
        const uint8_t* p = PixelAt(x, y, 1, high);
        if (!p) continue;
        // Multiplying by 17 spreads 4 bits over the full byte: 15 gives 255 and 8 gives 136. The
        // value goes to all four channels, where ConvertColor would give white with that alpha.
        uint8_t i = mBpp == 8 ? *p : uint8_t((high ? *p >> 4 : *p & 0x0F) * 17);
        const uint8_t c[4] = {i, i, i, i};
        put(x, y, c);
      }
    }
    return;
  }
  // The order must be exactly the tiled flag, because this path skips ConvertColor and would miss
  // what other flags change.
  if (mBpp == 32 && mOrder == kOrderTiled && Addressable32(*this) && mPixels) {
    for (int ty = 0; ty < h / 4; ty++) {
      for (int tx = 0; tx < w / 4; tx++) {
        const uint8_t* tile = mPixels + (size_t(ty) * size_t(w / 4) + size_t(tx)) * 64;
        for (int k = 0; k < 16; k++) {
          // A tile holds 16 alpha and red pairs in its first 32 bytes, then 16 green and blue
          // pairs; pixel 3 takes bytes 6, 7, 38 and 39.
          const uint8_t c[4] = {tile[2 * k + 1], tile[32 + 2 * k], tile[33 + 2 * k], tile[2 * k]};
          put(tx * 4 + k % 4, ty * 4 + k / 4, c);
        }
      }
    }
    return;
  }
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t c[4];
      PixelColor(x, y, c[0], c[1], c[2], c[3]);
      put(x, y, c);
    }
  }
}
