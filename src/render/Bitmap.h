// RndBitmap: the renderer's image in memory: a top level with an optional palette and a chain of
// smaller mip levels, in one of the pixel layouts below; the engine's bitmap format (in scene
// files and as the converted image files textures load) and uncompressed Windows BMP files.
#pragma once

#include <cstdint>

class BinStream;

// The order word: byte order and layout flags.
enum BitmapOrder : uint32_t {
  kOrderRGB = 0x01,         // 4-byte colours R, G, B, A (else B, G, R, A)
  kOrderHalfAlpha = 0x02,   // 4-byte alpha stored as 0..128; 8-bit palette indices permuted
  kOrderSwizzle = 0x04,     // block-interleaved 4- and 8-bit images
  kOrderCompress = 0x38,    // 0 none, 0x08 DXT1, 0x10 DXT3, any other DXT5
  kOrderDXT1 = 0x08,
  kOrderDXT3 = 0x10,
  kOrderDXT5 = 0x18,
  kOrderTiled = 0x40,       // the console's tiled layout
  kOrderAlphaOnly = 0x80,   // with the tiled flag on an 8-bit image without palette
  kOrderSplitAlpha = 0x100  // a second compressed image of the same size carries the alpha
};

// ---- The console layouts ----------------------------------------------------------------------
//
// These are the forms converted image files ("dir/gen/name.ext_wii", made by tools/mkbitmap)
// hold, and the contract between the engine, the converter and the console texture layer. A
// converted file is the engine's bitmap format with a little-endian header, read in place:
// header (32 bytes), palette, top level, then each mip level (no headers), each level's size
// being its own PixelBytes(). Pixel bytes are never swapped, whatever the stream's order.
//
//   RGBA8  bpp 32, order 0x40. 4 x 4 tiles of 64 bytes, tiles in rows; in a tile the 16 pixels'
//          alpha-red pairs (A, R) row by row, then their green-blue pairs (G, B). Sides are
//          multiples of 4.
//   I8     bpp 8, order 0xC0. 8 x 4 tiles of 32 bytes, one byte a texel in rows. The engine's
//          reader takes a byte as alpha over white; the console shows it as intensity in every
//          channel (ReadRGBA). Sides are multiples of 8 and 4.
//   CI8    bpp 8, order 0x40, with a palette. Indices in 8 x 4 tiles as I8. The palette holds
//          256 entries in the console's RGB5A3 form (big-endian 16-bit: top bit set, 5:5:5
//          opaque colour; clear, 3 bits of alpha then 4:4:4), in the first 512 of its 1024
//          bytes, the rest zero. This holds for every tiled palettized image (CI4 likewise,
//          16 entries).
//   DXT1   bpp 4, order 0x48. 4 x 4 blocks of 8 bytes in rows, left to right and top to bottom
//          (not the console GPU's 8 x 8 groups): colour0 and colour1 as big-endian 5:6:5, then
//          one byte a row, pixel i in bits 2i..2i+1. colour0 > colour1 gives four colours,
//          otherwise three and transparent (code 3). Sides are multiples of 4.
//   DXT1 with split alpha
//          bpp 8, order 0x148. Per level the DXT1 colour image (4-colour blocks, opaque), then a
//          second DXT1 image of the same size whose green carries the alpha.
//
// The console texture layer decodes every bitmap through ReadRGBA, which is what the console's
// graphics chip shows: DXT colours expand by bit replication (the engine's own reader,
// DxtColor, does not), split alpha comes from the second image's green, and 4- and 8-bit
// images with the alpha-only flag are intensity. Every other layout reads as PixelColor does,
// so bitmaps made in memory (default textures, screen dumps, linear rows) show as the engine
// reads them. 16-bit images keep the engine's little-endian 1:5:5:5 encoding; the converter
// makes none.
// -----------------------------------------------------------------------------------------------

class RndBitmap {
 public:
  // The engine's bitmap format revision.
  static constexpr int kRev = 1;
  // The most bytes one level may hold; larger requests are refused.
  static constexpr int kMaxLevelBytes = 1 << 28;

  RndBitmap() = default;
  ~RndBitmap() { Reset(); }
  RndBitmap(const RndBitmap&) = delete;
  RndBitmap& operator=(const RndBitmap&) = delete;

  // 0 x 0, 32 bpp, order 0x01, nothing owned.
  void Reset();
  // Row bytes 0 derives them. With a buffer the bitmap owns it (palette and pixels point into
  // it as given); with neither pixels nor buffer it allocates palette (unless one is given) and
  // pixels in one zeroed block; with pixels alone it borrows them. Sizes that do not fit the
  // fields or kMaxLevelBytes, or a bpp other than 4, 8, 16, 24, 32, leave it reset (a given
  // buffer is freed) with a notice.
  void Create(int width, int height, int rowBytes, int bpp, int order, void* palette, void* pixels, void* buffer);
  // A converted copy of src with its mips; a given palette is borrowed.
  void Create(const RndBitmap& src, int bpp, int order, void* palette);
  // Built in place over a loaded file of `size` bytes, which the bitmap takes (freed when it is
  // refused). False, with a notice naming `name`, when the header does not describe an image
  // the file holds.
  bool Create(void* fileImage, int size, const char* name);

  // The engine's format in the stream's byte order. Load refuses (false, a notice) a header
  // that describes no image, and a stream that ends before the pixels; the bitmap is then reset.
  bool Load(BinStream& s);
  void Save(BinStream& s) const;
  bool LoadHeader(BinStream& s, uint8_t& numMips);
  void SaveHeader(BinStream& s) const;

  // Windows BMP: the stream stores little-endian values. False (a notice, the bitmap as it was)
  // for what is not an uncompressed BMP of 4 to 32 bits this reader can hold.
  bool LoadBmp(BinStream* s);
  bool LoadDIB(BinStream* s, uint32_t pixelOffset);
  // Nothing is written for a bitmap with the RGB flag.
  void SaveBmp(const char* path) const;
  void SaveBmp(BinStream* s) const;
  void SaveBmpHeader(BinStream* s) const;
  void SaveBmpPixels(BinStream* s) const;

  // Pixels outside the image, or whose bytes lie past the pixels, read as 0 and take no write.
  void PixelColor(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
  // A compressed image takes no single pixel: Blt encodes whole blocks.
  void SetPixelColor(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  uint8_t PixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, uint8_t index);
  void PaletteColor(int index, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
  void SetPaletteColor(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  int PaletteOffset(int index) const;
  uint8_t NearestColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;
  void ConvertColor(const uint8_t* p, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
  void ConvertColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* p) const;
  int PixelOffset(int x, int y, bool& high) const;
  void DxtColor(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;

  // Copies a rectangle of src (clipped to both images) into this one. Into a DXT1 image the
  // blocks it touches are encoded afresh; DXT3 and DXT5 images, which nothing here encodes, take
  // no pixels.
  void Blt(const RndBitmap& src, int dstX, int dstY, int srcX, int srcY, int width, int height);
  void GenerateMips();
  int NumMips() const;
  int PixelBytes() const { return mRowBytes * mHeight; }
  int PaletteBytes() const;
  void AllocateBuffer();
  bool IsTranslucent() const;
  bool SamePixelFormat(const RndBitmap& other) const;
  bool SamePaletteColors(const RndBitmap& other) const;

  // The top level as the console shows it (see the layouts above): width x height RGBA rows
  // from the top, 4 bytes a pixel.
  void ReadRGBA(uint8_t* out) const;

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int RowBytes() const { return mRowBytes; }
  int Bpp() const { return mBpp; }
  int Order() const { return int(mOrder); }
  uint8_t* Pixels() const { return mPixels; }
  uint8_t* Palette() const { return mPalette; }
  RndBitmap* NextMip() const { return mMip; }
  // Pixels are palette indices.
  bool Palettized() const { return mPalette && PaletteBytes() > 0; }
  int Compression() const { return int(mOrder & kOrderCompress); }

 private:
  // The bytes of a pixel at offset, or null when they lie outside the pixels.
  const uint8_t* PixelAt(int x, int y, int span, bool& high) const;
  // The number of bytes ConvertColor reads or writes for one pixel of this image.
  int ColorSpan() const;
  void FreeMips();
  // Encodes the blocks of this DXT1 image that the rectangle touches.
  void BltDxt1(const RndBitmap& src, int dstX, int dstY, int srcX, int srcY, int width, int height);
  // Both 32-bit, unpalettized, every pixel addressable: pixel by pixel without checks.
  bool BltFast32(const RndBitmap& src, int dstX, int dstY, int srcX, int srcY, int width, int height);
  // The console's view of one DXT1 block (16 RGBA pixels), alpha from the split image if any.
  void DecodeDxt1Block(int block, uint8_t out[16][4]) const;

  uint16_t mWidth = 0;
  uint16_t mHeight = 0;
  uint16_t mRowBytes = 0;
  uint8_t mBpp = 32;
  uint32_t mOrder = kOrderRGB;
  uint8_t* mPixels = nullptr;
  uint8_t* mPalette = nullptr;
  void* mBuffer = nullptr;
  RndBitmap* mMip = nullptr;
};

// DXT block decoding as the engine reads it (big-endian colours, no bit replication).
void DecodeDxtColor(const uint8_t* block, int i, int j, bool dxt1, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a);
void DecodeDxt3Alpha(const uint8_t* block, int i, int j, uint8_t& a);
void DecodeDxt5Alpha(const uint8_t* block, int i, int j, uint8_t& a);

// The four colours of a DXT colour block (RGBA each). `replicate` expands 5 and 6 bits as the
// console's graphics chip does; without it as DecodeDxtColor does.
void DxtBlockColors(const uint8_t* block, bool dxt1, bool replicate, uint8_t colors[4][4]);
// Encodes 16 RGBA pixels (row by row) as one DXT1 block, best for the console's view. With
// `punch`, pixels whose alpha is below 128 become transparent (three-colour blocks); without,
// alpha is ignored and the block has four colours.
void EncodeDxt1Block(const uint8_t pixels[16][4], bool punch, uint8_t out[8]);

// The console's 16-bit palette colours.
uint16_t EncodeRGB5A3(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void DecodeRGB5A3(uint16_t v, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a);
