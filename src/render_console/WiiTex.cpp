// WiiTex: formats, texel memory and the graphics processor's texture objects; copies out of the
// embedded frame buffer; movie frames.
#include "render_console/WiiTex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXTexture.h"
#include "sdk/os/OSCache.h"
#include "sdk/vi/VIHost.h"
#include "util/MemMgr.h"

namespace {

// Scales by 256 and clamps, so 0.5 gives 128 and 1.0 gives 256, which is cut to 255.
uint8_t TexByte(float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); }

// The tile a format's texels lie in.
void TileOf(uint32_t format, int& w, int& h) {
  switch (format) {
    case GX_TF_I4:
    case GX_TF_CI4: w = 8, h = 8; break;
    case GX_TF_I8:
    case GX_TF_CI8: w = 8, h = 4; break;
    default: w = 4, h = 4; break;
  }
}

// Whether the bitmap's bytes are the format's layout (render/Bitmap.h): compressed DXT1 blocks,
// tiled intensities, tiled indices with the console's palette, tiled 32-bit texels.
bool InLayout(const RndBitmap& bm, uint32_t format) {
  int order = bm.Order();
  bool tiled = order & kOrderTiled;
  switch (format) {
    case GX_TF_CMPR: return bm.Compression() == kOrderDXT1;
    case GX_TF_I4:
    case GX_TF_I8: return tiled && (order & kOrderAlphaOnly);
    case GX_TF_CI4:
    // A palette needs two bytes for each possible index: 2 << 4 is 32 bytes for 4-bit texels and 2
    // << 8 is 512 for 8-bit ones. A shorter one sends the bitmap to ConvertLevels.
    case GX_TF_CI8: return tiled && bm.Palette() && bm.PaletteBytes() >= 2 << bm.Bpp();
    case GX_TF_RGBA8: return bm.Bpp() == 32 && order == kOrderTiled;
    default: return false;
  }
}

// Texel and palette memory must start on a 32-byte boundary for the graphics processor. Zeroing
// gives a target defined contents before its first copy. Returns null when the allocation fails.
void* AllocZero(uint32_t bytes) {
  void* p = MemAlloc(int(bytes), 32);
  if (p) std::memset(p, 0, bytes);
  return p;
}

}  // namespace

int OrderFromFormat(uint32_t format) {
  switch (format) {
    case GX_TF_CMPR: return 0x48;
    case GX_TF_RGBA8: return 0x40;
    case GX_TF_I8: return 0xC0;
    default: return 0;
  }
}

WiiTex::WiiTex()
    : mTexels(nullptr),
      mFormat(0),
      mAlphaTexels(nullptr),
      mHasAlpha(false),
      mMovieFrames{nullptr, nullptr},
      mLoadingFrame(0),
      mPalette(nullptr),
      mNoFilter(false),
      mLockFlags(0),
      mMips(0),
      mConverted(false) {}

WiiTex::~WiiTex() { DeleteSurface(); }

// ---- The surface --------------------------------------------------------------------------------

void WiiTex::SyncBitmap() {
  // The old blocks go first, which also resets mConverted and the texture objects. The format is
  // then chosen from the bitmap or the type, memory is allocated and filled, and InitObjects
  // describes it.
  DeleteSurface();
  const RndBitmap& bm = Bitmap();
  int type = GetType();
  mMips = 0;
  if (type == kRegular) {
    mMips = bm.NumMips();
    int order = bm.Order(), bpp = bm.Bpp();
    // A combination none of the rules takes keeps the format the texture had.
    if (order & kOrderCompress) {
      mFormat = GX_TF_CMPR;
      mHasAlpha = order & kOrderSplitAlpha;
    } else if (order & kOrderAlphaOnly) {
      if (bpp == 4) mFormat = GX_TF_I4;
      else if (bpp == 8) mFormat = GX_TF_I8;
    } else if (bpp == 4) {
      mFormat = GX_TF_CI4;
    } else if (bpp == 8) {
      mFormat = GX_TF_CI8;
    } else if (bpp == 16) {
      mFormat = GX_TF_RGB565;
    } else if (bpp == 24 || bpp == 32) {
      mFormat = GX_TF_RGBA8;
    }
  } else {
    mHasAlpha = false;
    if (type == kDepthVolumeMap) {
      // At 24 bits this gives the format that the split post-processor names when it draws a saved
      // depth texture back.
      mFormat = Bpp() == 16 ? GX_TF_Z16 : GX_TF_Z24X8;
    } else if (type == kMovie) {
      mFormat = GX_TF_CMPR;
    } else if (type & kBackBuffer) {
      mFormat = GX_TF_RGB565;
      // Half the frame size on each side matches the half-size copy that Select makes into this
      // texture.
      SetSize(TheWiiRnd.FrameWidth() / 2, TheWiiRnd.FrameHeight() / 2);
    } else if (type & kRendered) {
      mFormat = Bpp() == 8 ? GX_TF_I8 : GX_TF_RGBA8;
    } else {
      mFormat = GX_TF_RGB5A3;
    }
  }
  // An empty texture keeps mTexels null. Select, CopyFromFB and LockBitmap test for that before
  // they touch the texels.
  if (Width() <= 0 || Height() <= 0) return;
  uint16_t w = uint16_t(Width()), h = uint16_t(Height());
  // mMips counts the levels below the base one, so the size is asked for mMips + 1 levels: a base
  // with three smaller levels needs room for four.
  uint32_t size = GXGetTexBufferSize(w, h, mFormat, mMips > 0, uint8_t(mMips > 0 ? mMips + 1 : 0));
  if (type == kRegular) {
    // CopyLevels may fail after allocating some of its blocks. ConvertLevels frees those and
    // starts again, so the two must stay in this order.
    if (!InLayout(bm, mFormat) || !CopyLevels(bm, size)) ConvertLevels(bm);
  } else if (type == kMovie) {
    mMovieFrames[0] = AllocZero(size);
    mMovieFrames[1] = AllocZero(size);
    mLoadingFrame = 0;
    mTexels = mMovieFrames[1];
  } else {
    mTexels = AllocZero(size);
  }
  if (!mTexels) return;
  InitObjects();
}

bool WiiTex::CopyLevels(const RndBitmap& bm, uint32_t size) {
  int tw, th;
  TileOf(mFormat, tw, th);
  // A split alpha plane is as large as the colour plane and follows it. A 64 by 64 compressed
  // level takes 2048 bytes, so with alpha the bitmap must hold at least 4096.
  uint32_t level0 = uint32_t(gx::TexLevelBytes(Width(), Height(), mFormat));
  uint32_t alpha0 = mHasAlpha ? level0 : 0;
  if (Width() % tw || Height() % th || bm.Width() != Width() || bm.Height() != Height() ||
      uint32_t(bm.PixelBytes()) < level0 + alpha0) {
    return false;
  }
  if (mFormat == GX_TF_CI4 || mFormat == GX_TF_CI8) {
    mPalette = MemAlloc(bm.PaletteBytes(), 32);
    if (!mPalette) return false;
    std::memcpy(mPalette, bm.Palette(), size_t(bm.PaletteBytes()));
    DCFlushRange(mPalette, uint32_t(bm.PaletteBytes()));
  }
  mTexels = AllocZero(size);
  if (mHasAlpha) mAlphaTexels = AllocZero(size);
  if (!mTexels || (mHasAlpha && !mAlphaTexels)) return false;
  uint16_t w = uint16_t(Width()), h = uint16_t(Height());
  int i = 0;
  for (const RndBitmap* level = &bm; level && i <= mMips; level = level->NextMip(), i++) {
    // The offset of level i is the total size of the levels before it. For a 64 by 64 compressed
    // texture level 1 starts at 2048 and level 2 at 2048 + 512 = 2560.
    uint32_t at = GXGetTexBufferSize(w, h, mFormat, GX_TRUE, uint8_t(i));
    uint32_t bytes = GXGetTexBufferSize(uint16_t(level->Width()), uint16_t(level->Height()), mFormat, GX_FALSE, 0);
    uint32_t have = uint32_t(level->PixelBytes());
    if (mHasAlpha) have /= 2;
    // Copies no more than the level should have, the bitmap holds, or the block has room for.
    // Taking min(size, at) first keeps the unsigned subtraction from wrapping when the offset lies
    // past the end.
    uint32_t n = std::min({bytes, have, size - std::min(size, at)});
    std::memcpy(static_cast<uint8_t*>(mTexels) + at, level->Pixels(), n);
    if (mHasAlpha) std::memcpy(static_cast<uint8_t*>(mAlphaTexels) + at, level->Pixels() + have, n);
  }
  DCFlushRange(mTexels, size);
  if (mAlphaTexels) DCFlushRange(mAlphaTexels, size);
  return true;
}

void WiiTex::ConvertLevels(const RndBitmap& bm) {
  // These blocks were allocated by the CopyLevels call just before and no texture object has been
  // loaded with them, so they can be freed at once instead of through the delayed free.
  MemFree(mPalette);
  MemFree(mTexels);
  MemFree(mAlphaTexels);
  mPalette = mTexels = mAlphaTexels = nullptr;
  mHasAlpha = false;
  // The levels the bitmap has at the sizes the graphics processor expects.
  int levels = 0;
  int w = Width(), h = Height();
  // Each level must be half the one before, with a side never below 1: 64 by 32, 32 by 16 and so
  // on. The chain is cut at the first level of another size. If the base level itself does not
  // match, the texture is left without texels.
  for (const RndBitmap* l = &bm; l && levels <= mMips; l = l->NextMip(), levels++) {
    if (l->Width() != w || l->Height() != h) break;
    w = std::max(1, w / 2), h = std::max(1, h / 2);
  }
  if (levels == 0) return;
  mMips = levels - 1;
  size_t size = gx::TexBytes(Width(), Height(), GX_TF_HOST_RGBA8, levels);
  mTexels = AllocZero(uint32_t(size));
  if (!mTexels) return;
  mConverted = true;
  uint8_t* out = static_cast<uint8_t*>(mTexels);
  const RndBitmap* l = &bm;
  for (int i = 0; i < levels; i++, l = l->NextMip()) {
    l->ReadRGBA(out);
    // Levels lie end to end at four bytes a texel: after a 64 by 32 base level the next one starts
    // 8192 bytes on.
    out += size_t(l->Width()) * size_t(l->Height()) * 4;
  }
  DCFlushRange(mTexels, uint32_t(size));
}

void WiiTex::InitObjects() {
  uint16_t w = uint16_t(Width()), h = uint16_t(Height());
  GXBool mip = mMips > 0 ? GX_TRUE : GX_FALSE;
  if (mConverted) {
    GXInitTexObj(&mTexObj, mTexels, w, h, GX_TF_HOST_RGBA8, GX_CLAMP, GX_CLAMP, mip);
  } else if (mPalette) {
    // The palette has an entry for every index the bitmap's depth can hold: 16 at 4 bits, 256 at
    // 8.
    GXInitTlutObj(&mTlutObj, mPalette, GX_TL_RGB5A3, uint16_t(1 << Bitmap().Bpp()));
    GXInitTexObjCI(&mTexObj, mTexels, w, h, mFormat, GX_CLAMP, GX_CLAMP, mip, GX_TLUT0);
  } else {
    GXInitTexObj(&mTexObj, mTexels, w, h, mFormat, GX_CLAMP, GX_CLAMP, mip);
  }
  if (mAlphaTexels) GXInitTexObj(&mAlphaObj, mAlphaTexels, w, h, GX_TF_CMPR, GX_CLAMP, GX_CLAMP, mip);
  // Must come after the objects are initialised, since initialising an object also sets its
  // filtering to defaults.
  SetLOD();
}

// Every block the graphics processor may still read goes two frames late, whatever the texture's
// name: a frame in flight can draw with it.
void WiiTex::DeleteSurface() {
  // For a movie texture mTexels points at one of the two frame buffers, so only the buffers are
  // handed over; passing mTexels as well would free one of them twice.
  if (mMovieFrames[0] || mMovieFrames[1]) {
    TheWiiRnd.SyncFree(mMovieFrames[0]);
    TheWiiRnd.SyncFree(mMovieFrames[1]);
    mMovieFrames[0] = mMovieFrames[1] = nullptr;
  } else {
    TheWiiRnd.SyncFree(mTexels);
  }
  TheWiiRnd.SyncFree(mPalette);
  TheWiiRnd.SyncFree(mAlphaTexels);
  mTexels = mPalette = mAlphaTexels = nullptr;
  mConverted = false;
  mTexObj = GXTexObj();
  mAlphaObj = GXTexObj();
}

// ---- Sampling ---------------------------------------------------------------------------------

void WiiTex::SetLOD() {
  auto set = [this](GXTexObj* obj) {
    // Turning filtering off wins over mip levels: the largest level of detail is 0, so only the
    // base level is sampled.
    if (mNoFilter) {
      GXInitTexObjLOD(obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    } else if (mMips > 0) {
      GXInitTexObjLOD(obj, GX_LIN_MIP_NEAR, GX_LINEAR, 0, float(mMips), 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    } else {
      GXInitTexObjLOD(obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    }
  };
  set(&mTexObj);
  set(&mAlphaObj);
}

void WiiTex::DisableFiltering(bool off) {
  mNoFilter = off;
  // Without texels the flag is just kept, and InitObjects applies it when the surface is made.
  if (mTexels) SetLOD();
}

void WiiTex::SetTexWrapMode(int u, int v) {
  auto wrap = [](int code) -> uint32_t {
    switch (code) {
      case 1: return GX_REPEAT;
      case 3:
      case 4: return GX_MIRROR;
      default: return GX_CLAMP;
    }
  };
  uint32_t s = GX_CLAMP, t = GX_CLAMP;
  if (!(GetType() & kBackBuffer) && PowerOf2()) s = wrap(u), t = wrap(v);
  // Only the texture objects hold the wrap mode. SyncBitmap rebuilds them clamped, so the wrap has
  // to be set again after it.
  GXInitTexObjWrapMode(&mTexObj, s, t);
  GXInitTexObjWrapMode(&mAlphaObj, s, t);
}

void WiiTex::Select(int map) {
  if (!mTexels) return;
  if (GetType() & kBackBuffer) {
    CopyFromFB(0, 0, TheWiiRnd.FrameWidth(), TheWiiRnd.FrameHeight(), false, true);
    // The copy must be finished before drawing samples the texture, so the commands that follow
    // wait for it.
    GXPixModeSync();
  }
  if (mPalette && !mConverted) {
    // Each map uses the palette slot of its own number, so paletted textures selected into
    // different maps do not overwrite each other's palette.
    GXInitTexObjTlut(&mTexObj, uint32_t(map));
    GXLoadTlut(&mTlutObj, uint32_t(map));
  }
  GXLoadTexObj(&mTexObj, uint32_t(map));
}

void WiiTex::SelectAlpha(int map) {
  if (mAlphaTexels) GXLoadTexObj(&mAlphaObj, uint32_t(map));
}

// ---- Copies -------------------------------------------------------------------------------------

void WiiTex::CopyFromFB(int x, int y, int w, int h, bool clear, bool half) {
  if (!mTexels) return;
  if (clear) {
    // The clear reaches the depth buffer only through depth writes; the materials' depth state
    // is the copy's now.
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    WiiMat::sCurrent = nullptr;
  }
  GXSetAlphaUpdate(GX_TRUE);
  const Cvn::Color& c = TheWiiRnd.ClearColor();
  // 0xFFFFFF is the largest 24-bit depth, the farthest. The clear values are set on every copy but
  // used only when the copy clears.
  GXSetCopyClear(GXColor{TexByte(c.r), TexByte(c.g), TexByte(c.b), TexByte(c.a)}, 0xFFFFFF);
  GXSetTexCopySrc(uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h));
  GXSetTexCopyDst(uint16_t(Width()), uint16_t(Height()), mFormat, half ? GX_TRUE : GX_FALSE);
  GXSetCopyClamp(GX_CLAMP_TOP | GX_CLAMP_BOTTOM);
  GXCopyTex(mTexels, clear ? GX_TRUE : GX_FALSE);
}

void WiiTex::CopyContent(bool clear) { CopyFromFB(Width() <= 32 ? 608 : 0, 0, Width(), Height(), clear, false); }

void WiiTex::CopyFullScreen() {
  int w = TheWiiRnd.InWorld() ? 608 : TheWiiRnd.Width();
  CopyFromFB(0, 0, w, TheWiiRnd.Height(), false, true);
}

void WiiTex::FinishDrawTarget() {
  if (GetType() & kRendered) CopyContent(true);
}

// ---- Memory the CPU reads and writes ----------------------------------------------------------

void WiiTex::LockBitmap(RndBitmap& out, int flags) {
  if (!mTexels) {
    RndTex::LockBitmap(out, flags);
    return;
  }
  // Without the read or write flag nothing is locked, and the caller's bitmap stays as it was.
  if (!(flags & 1) && !(flags & 4)) return;
  if ((GetType() & kFrontBuffer) == kFrontBuffer && !(flags & 4) && mFormat == GX_TF_RGB565) {
    TakeShownFrame();
    int w = Width(), h = Height();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    size_t bytes = gx::TexLevelBytes(w, h, mFormat);
    if (!gx::DecodeTexture(static_cast<const uint8_t*>(mTexels), bytes, w, h, mFormat, {}, rgba.data())) return;
    out.Create(w, h, 0, 32, 0, nullptr, nullptr, nullptr);
    if (!out.Pixels()) return;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      uint8_t* p = out.Pixels() + i;
      // The decoder gives R, G, B, A, and the bitmap wants B, G, R, A, so the first and third
      // bytes change places.
      p[0] = rgba[i + 2], p[1] = rgba[i + 1], p[2] = rgba[i], p[3] = rgba[i + 3];
    }
    mLockFlags = flags;
    return;
  }
  // The depth is halved until the base level fits its real size. A 64 by 64 texture marked 32-bit
  // but stored as RGB565 would claim 16384 bytes against 8192, so it is described as 16-bit.
  int bpp = mConverted ? 32 : Bpp();
  if (!mConverted) {
    // Screen copies keep their own format whatever depth they were given: the bitmap may not
    // claim more bytes than the texels hold.
    const size_t bytes = GXGetTexBufferSize(uint16_t(Width()), uint16_t(Height()), mFormat, GX_FALSE, 0);
    while (bpp > 4 && size_t(bpp) * size_t(Width()) * size_t(Height()) / 8 > bytes) bpp /= 2;
  }
  int order = mConverted ? int(kOrderRGB) : OrderFromFormat(mFormat);
  // The bitmap is laid over the texture's own memory, not a copy. Writes through it change the
  // texels directly, and UnlockBitmap has to follow so that the graphics processor sees them.
  out.Create(Width(), Height(), 0, bpp, order, mPalette, mTexels, nullptr);
  mLockFlags = flags;
}

// What the display copies made is read back from the host's frame buffers: the graphics
// processor's own copies never reach this memory here.
void WiiTex::TakeShownFrame() {
  GXHostImage frame;
  VIHostShownFrame(frame);
  int w = Width(), h = Height(), fw = frame.width, fh = frame.height;
  if (fw <= 0 || fh <= 0 || frame.rgba.size() < size_t(fw) * size_t(fh) * 4) return;
  uint8_t* texels = static_cast<uint8_t*>(mTexels);
  int tilesAcross = (w + 3) / 4;
  // Averages n samples and rounds to the nearest of the channel's steps: an average of 128 in a
  // 5-bit channel is 128 / 255 * 31 + 0.5 = 16.06, so 16.
  auto q = [](int sum, int n, int levels) { return int(float(sum) / float(n) / 255.0f * float(levels) + 0.5f); };
  for (int y = 0; y < h; y++) {
    int y0 = y * fh / h, y1 = std::max(y0 + 1, (y + 1) * fh / h);
    for (int x = 0; x < w; x++) {
      // The source columns that fall on this texel. From a frame 640 wide to a texture 320 wide, x
      // = 5 covers columns 10 and 11. When enlarging, the max keeps at least one column in the
      // range.
      int x0 = x * fw / w, x1 = std::max(x0 + 1, (x + 1) * fw / w);
      int sum[3] = {}, n = 0;
      for (int sy = y0; sy < y1 && sy < fh; sy++) {
        for (int sx = x0; sx < x1 && sx < fw; sx++, n++) {
          const uint8_t* p = &frame.rgba[(size_t(sy) * size_t(fw) + size_t(sx)) * 4];
          sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        }
      }
      if (n == 0) continue;
      uint16_t v = uint16_t(q(sum[0], n, 31) << 11 | q(sum[1], n, 63) << 5 | q(sum[2], n, 31));
      // Texels lie in 4 by 4 tiles of 32 bytes. In a texture 8 wide, x = 5, y = 2 is in tile 1 at
      // place 2 * 4 + 1 = 9, so at byte 32 + 18 = 50. The high byte comes first.
      uint8_t* t = texels + (size_t(y / 4) * size_t(tilesAcross) + size_t(x / 4)) * 32 + size_t(y % 4 * 4 + x % 4) * 2;
      t[0] = uint8_t(v >> 8), t[1] = uint8_t(v);
    }
  }
  DCFlushRange(mTexels, uint32_t(gx::TexLevelBytes(w, h, mFormat)));
}

void WiiTex::UnlockBitmap() {
  // Only a write lock can have changed the texels, so a read lock needs no flush.
  if (mLockFlags & 4) {
    DCFlushRange(mTexels, GXGetTexBufferSize(uint16_t(Width()), uint16_t(Height()), mFormat, GX_FALSE, 2));
  }
  mLockFlags = 0;
}

int WiiTex::TexelsPitch() const { return Bpp() * Width(); }

int WiiTex::MovieFrameBytes() const {
  if (!mMovieFrames[0]) return 0;
  return int(GXGetTexBufferSize(uint16_t(Width()), uint16_t(Height()), mFormat, GX_FALSE, 0));
}

void WiiTex::MovieSwapFrames() {
  // A texture of another type keeps its texels.
  if (!mMovieFrames[0]) return;
  // The two buffers change roles: at the start buffer 0 loads and buffer 1 shows; after one swap 0
  // shows and 1 loads. The pointer from GetMovieLoadingFramePtr must therefore be fetched again
  // after each swap.
  mTexels = mMovieFrames[mLoadingFrame];
  mLoadingFrame ^= 1;
  if (mTexels) {
    DCFlushRange(mTexels, GXGetTexBufferSize(uint16_t(Width()), uint16_t(Height()), mFormat, GX_FALSE, 0));
  }
  // Only the address changes, so the object's size, wrap and filtering are kept.
  GXInitTexObjData(&mTexObj, mTexels);
}
