// WiiTex: the console's texture. It turns the texture's bitmap into the graphics processor's
// texture objects (the format from the bitmap's order bits and depth, the mip levels laid end to
// end, the palette, a separate compressed alpha plane) and serves the textures the graphics
// processor fills itself: render targets and screen copies copied out of the embedded frame
// buffer, depth copies, and the movie player's double-buffered frames. The renderer registers it
// as "Tex", so every texture is one.
//
// Texel memory is the texture's own and always goes through the renderer's delayed free: the
// graphics processor reads it when it draws, frames after the texture changed or went. Bitmaps
// already in a layout the graphics processor reads are copied as they are; any other (the
// engine's linear images, 16- and 24-bit ones, DXT3 and DXT5) is read through RndBitmap::ReadRGBA
// into the host's 8-bit RGBA form, which shows what the console shows. The bitmap itself stays
// with the texture for copies, saves and reads.
#pragma once

#include <cstdint>

#include "render/Tex.h"
#include "sdk/gx/GXStruct.h"

class WiiTex : public RndTex {
 public:
  static Cvn::Object* NewObject() { return new WiiTex; }

  WiiTex();
  ~WiiTex() override;

  // With texel memory and a read (1) or write (4) flag, the bitmap describes the texture's own
  // memory (its base level); otherwise the core's view of the bitmap. A front-buffer texture
  // locked only to read first takes the frame on screen, and the bitmap is a 32-bit copy
  // (B, G, R, A) of it: no bitmap layout describes its texels.
  void LockBitmap(RndBitmap& out, int flags) override;
  void UnlockBitmap() override;
  void MakeDrawTarget() override {}
  // A render target copies the corner of the frame buffer it was drawn in and clears it.
  void FinishDrawTarget() override;
  // Bits per pixel times the width.
  int TexelsPitch() const override;
  void PresyncBitmap() override {}
  void SyncBitmap() override;
  // The frame buffer region of the texture's size, at x 608 when it is at most 32 wide (where
  // cameras draw such targets) else at the top left, into the texture.
  virtual void CopyContent(bool clear);

  // Frees the texel, palette and alpha memory (two frames late).
  void DeleteSurface();
  // Loads the texture into the map; a screen copy first captures the screen drawn so far.
  void Select(int map) override;
  void SelectAlpha(int map);
  // The material's wrap codes (0 and 2 clamp, 1 repeats, 3 and 4 mirror); screen copies and
  // textures whose sides are not powers of two always clamp.
  void SetTexWrapMode(int u, int v);
  void SetLOD();
  void DisableFiltering(bool off);
  // The whole screen at half size: 608 wide while the world draws.
  void CopyFullScreen();
  // The frame buffer rectangle into the texture, box-filtered to half size with `half`; with
  // `clear` the rectangle is cleared to the clear colour and the farthest depth afterwards.
  void CopyFromFB(int x, int y, int w, int h, bool clear, bool half);
  // The movie player fills one frame buffer while the texture shows the other.
  void* GetMovieLoadingFramePtr() const { return mMovieFrames[mLoadingFrame]; }
  // The bytes of each movie frame buffer; 0 for a texture of another type.
  int MovieFrameBytes() const;
  // The loaded buffer becomes the texels; nothing for a texture of another type.
  void MovieSwapFrames();

  const GXTexObj& TexObj() const { return mTexObj; }
  const GXTexObj& AlphaObj() const { return mAlphaObj; }
  uint32_t Format() const { return mFormat; }
  bool HasAlpha() const { return mHasAlpha; }
  const void* Texels() const { return mTexels; }
  const void* Palette() const { return mPalette; }
  int Mips() const { return mMips; }
  bool NoFilter() const { return mNoFilter; }
  int LockFlags() const { return mLockFlags; }
  // The texels are in the host's 8-bit RGBA form rather than the format's.
  bool Converted() const { return mConverted; }

 private:
  // Copies the bitmap's levels (and alpha planes) into texel memory of the graphics processor's
  // layout; false when the bitmap is not in it.
  bool CopyLevels(const RndBitmap& bm, uint32_t size);
  void ConvertLevels(const RndBitmap& bm);
  // The shown frame box-filtered to the texture's size, into its texels.
  void TakeShownFrame();
  void InitObjects();

  GXTexObj mTexObj;
  void* mTexels;
  uint32_t mFormat;
  GXTexObj mAlphaObj;
  void* mAlphaTexels;
  bool mHasAlpha;
  void* mMovieFrames[2];
  uint8_t mLoadingFrame;
  GXTlutObj mTlutObj;
  void* mPalette;
  bool mNoFilter;
  int mLockFlags;
  int mMips;
  bool mConverted;
};

// The bitmap order of texel memory in a format: 0x48 compressed, 0x40 32-bit, 0xC0 8-bit
// intensity, 0 for the others.
int OrderFromFormat(uint32_t format);
