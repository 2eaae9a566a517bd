// RndTex: the kinds of bitmap a texture takes, the size checks, the saved form with its older
// revisions, messages and properties; the distance maps and the built-in textures' pixels.
#include "render/Tex.h"

#include <algorithm>
#include <cstring>

#include "math/Color.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

// Keeps a bitmap together with its nominal width, height, depth, type and mip count, and moves
// them to and from a stream. The SetBitmap overloads, Copy and the cached branch of PostLoad each
// change the bitmap between PresyncBitmap and SyncBitmap, so a derived back-end sees every such
// change begin and end. Loading has two halves that must be paired: PreLoad reads the head, may
// start a file loader and pushes the revision; PostLoad pops it, reads the rest and settles the
// pixels. When a size is refused the nominal figures can stay while the bitmap is empty.
void RndTex::Init() { REGISTER_OBJ_FACTORY(RndTex); }

RndTex::RndTex()
    : mMipMapK(-8.0f), mType(kRegular), mWidth(0), mHeight(0), mBpp(32), mNumMips(0), mLoader(nullptr) {}

RndTex::~RndTex() {
  delete mLoader;
  mLoader = nullptr;
}

// Matches whole values, not bits: 10, which holds both the rendered and the back-buffer bit, gives
// null, and Print then shows the number instead.
const char* RndTex::TypeName(int type) {
  switch (type) {
    case kRegular: return "Regular";
    case kRendered: return "Rendered";
    case kMovie: return "Movie";
    case kBackBuffer: return "BackBuffer";
    case kFrontBuffer: return "FrontBuffer";
    case kRenderedNoZ: return "RenderedNoZ";
    case kShadowMap: return "ShadowMap";
    case kDepthVolumeMap: return "DepthVolumeMap";
    case kDensityMap: return "DensityMap";
    case kDeviceTexture: return "DeviceTexture";
    default: return nullptr;
  }
}

// ---- Sizes and formats ------------------------------------------------------------------------

void RndTex::PlatformBppOrder(const char*, int& bpp, int& order, bool translucent) {
  // The split-off alpha doubles the depth: 256 x 256 pixels take 32 KB opaque and 64 KB
  // translucent.
  bpp = translucent ? 8 : 4;
  order = (translucent ? kOrderSplitAlpha | kOrderDXT1 : kOrderDXT1) | kOrderTiled;
}

namespace {
// Later tests overwrite the message of earlier ones, so the last rule broken is the one reported:
// a strict 1030 breaks all three and is reported as not a power of 2. Zero passes at once, which
// lets an empty texture through.
const char* CheckDim(int dim, int type, bool strict) {
  if (dim == 0) return nullptr;
  const char* msg = nullptr;
  if (type == RndTex::kMovie) {
    if (dim % 16) msg = "%s: dimensions not multiple of 16";
  } else if (dim % 8) {
    msg = "%s: dimensions not multiple of 8";
  }
  if (strict) {
    if (dim > 1024) msg = "%s: dimensions greater than 1024";
  } else if (dim > 2048) {
    msg = "%s: dimensions greater than 2048";
  }
  // A power of two has a single bit set, so it shares none with the number below it; 96 & 95
  // leaves 64 and is refused.
  if (strict && (dim < 0 || (dim & (dim - 1)) != 0)) msg = "%s: dimensions are not power-of-2";
  return msg;
}

// Zero counts as a power of two here, so PowerOf2 is true for an empty texture.
bool PowerOfTwo(int v) { return v >= 0 && (v & (v - 1)) == 0; }
}  // namespace

const char* RndTex::CheckSize(int width, int height, int bpp, int numMips, int type, bool strict) {
  // Volume and density maps are matched by their whole value, device textures by their bit; none
  // of them has its size, depth or mips checked.
  if (type == kDepthVolumeMap || type == kDensityMap || (type & kDeviceTexture)) return nullptr;
  if (const char* m = CheckDim(width, type, strict)) return m;
  if (const char* m = CheckDim(height, type, strict)) return m;
  if (bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return "%s: invalid bpp";
  // Multiplied in 64 bits so that large sizes cannot overflow before the limit is tested. 1024 x
  // 512 at 8 bits is 524,288 bytes, 16 over the limit.
  int64_t bytes = (int64_t(width) * height * bpp) >> 3;
  if (bytes > 0x7FFF0) return "%s: size over 524,272 bytes";
  if (bytes % 16) return "%s: size not multiple of 16 bytes";
  if (numMips > 6) return "%s: more than 6 mip levels";
  return nullptr;
}

bool RndTex::PowerOf2() const { return PowerOfTwo(mWidth) && PowerOfTwo(mHeight); }

// ---- Bitmaps ----------------------------------------------------------------------------------

void RndTex::SetBitmap(int width, int height, int bpp, int type, bool useMips, const char* path) {
  PresyncBitmap();
  mWidth = width;
  mHeight = height;
  mBpp = bpp;
  mType = type;
  // The new pixels come from no file, so the old path must not stay behind: Save would write it,
  // and an uncached load would read that file again.
  mFilepath.Set(nullptr, nullptr);
  mNumMips = 0;
  mBitmap.Reset();
  // These are bit tests: bit 8 is in both screen buffer types, and bit 2 is in the rendered, no-Z,
  // shadow, volume and density types. Without a renderer a screen buffer keeps the size it was
  // given.
  if (type & kBackBuffer) {
    if (TheRnd) {
      mWidth = TheRnd->Width();
      mHeight = TheRnd->Height();
      mBpp = TheRnd->Bpp();
    }
  } else if (type & kRendered) {
    if (useMips) {
      // Counts halvings while both sides are above 16: 256 x 64 gives two (256 x 64, then 128 x
      // 32) and stops at 64 x 16. No pixels are made here, only the count.
      for (int w = width, h = height; w > 16 && h > 16; w /= 2, h /= 2) mNumMips++;
    }
  } else if (!CheckSize(width, height, bpp, 0, type, false) && type != kMovie) {
    int b, o;
    // A blank bitmap has no pixels to judge, so it takes the translucent format whatever depth was
    // asked for; mBpp still holds the caller's depth.
    PlatformBppOrder(path, b, o, true);
    mBitmap.Create(width, height, 0, b, o, nullptr, nullptr, nullptr);
    if (useMips) {
      mBitmap.GenerateMips();
      mNumMips = mBitmap.NumMips();
    }
  }
  SyncBitmap();
}

void RndTex::SetBitmap(const RndBitmap& bitmap, const char* path, bool keepFormat) {
  PresyncBitmap();
  mWidth = bitmap.Width();
  mHeight = bitmap.Height();
  mBpp = bitmap.Bpp();
  mType = kRegular;
  mFilepath.Set(nullptr, nullptr);
  mNumMips = bitmap.NumMips();
  // An image that breaks a size rule leaves the texture without pixels, yet its width, height,
  // depth and mip count stay as read above.
  if (CheckSize(mWidth, mHeight, mBpp, mNumMips, kRegular, false)) {
    mBitmap.Reset();
  } else {
    int bpp = bitmap.Bpp(), order = bitmap.Order();
    if (!keepFormat) PlatformBppOrder(path, bpp, order, bitmap.IsTranslucent());
    mBitmap.Create(bitmap, bpp, order, nullptr);
  }
  SyncBitmap();
}

void RndTex::SetBitmap(FileLoader* loader) {
  PresyncBitmap();
  mType = kRegular;
  char* buffer = nullptr;
  int size = 0;
  if (loader) {
    mFilepath = loader->LoaderFile();
    // The buffer is asked for only once loading has finished, and it is used after the loader is
    // deleted, so from here on this function has to pass it on or free it.
    TheLoadMgr.PollUntilLoaded(loader);
    buffer = loader->GetBuffer(&size);
    delete loader;
  } else {
    mFilepath.Set(nullptr, nullptr);
  }
  bool ok = false;
  if (buffer) {
    const char* name = Cvn::PathName(this);
    // The path alone selects the reader. ReadDistMap copies the pixels out, so its buffer is freed
    // here; the other branch hands the buffer to Create and must not free it as well.
    if (std::strstr(mFilepath.c_str(), "_distmap")) {
      ok = ReadDistMap(buffer, size, mBitmap, name);
      MemFree(buffer);
    } else {
      ok = mBitmap.Create(buffer, size, name);
    }
  }
  if (ok) {
    mWidth = mBitmap.Width();
    mHeight = mBitmap.Height();
    mBpp = mBitmap.Bpp();
    mNumMips = mBitmap.NumMips();
  } else {
    // A failed read falls back to the constructor's size, depth and mip count; the path stays, so
    // the texture still tells which file it wanted.
    mBitmap.Reset();
    mWidth = mHeight = 0;
    mBpp = 32;
    mNumMips = 0;
  }
  SyncBitmap();
}

void RndTex::SetBitmap(const FilePath& path) {
  if (LeavesDataRoot(path.c_str())) {
    TheDebug.Notify(kNoticeRnd, "%s: %s lies outside the data root; it is not read", Cvn::PathName(this),
                    path.c_str());
    SetBitmap(static_cast<FileLoader*>(nullptr));
    return;
  }
  // The cast gives null when there is no loader or it is of another kind, and a null loader
  // empties the texture.
  SetBitmap(dynamic_cast<FileLoader*>(TheLoadMgr.GetLoader(path, true)));
}

void RndTex::LockBitmap(RndBitmap& out, int) {
  const RndBitmap& b = mBitmap;
  // Compressed blocks cannot be read pixel by pixel, so they are expanded into a copy. Otherwise
  // the view is built on the texture's own pixels and palette and holds good only until the bitmap
  // changes.
  if (b.Compression()) {
    out.Create(b, 32, 0, nullptr);
  } else {
    out.Create(b.Width(), b.Height(), b.RowBytes(), b.Bpp(), b.Order(), b.Palette(), b.Pixels(), nullptr);
  }
}

bool ReadDistMap(const void* file, int size, RndBitmap& out, const char* name) {
  const uint8_t* p = static_cast<const uint8_t*>(file);
  // Put together byte by byte, so neither the host's byte order nor the buffer's alignment
  // matters.
  auto le32 = [p](int at) { return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24; };
  uint32_t width = size >= 8 ? le32(0) : 0, height = size >= 8 ? le32(4) : 0;
  // The needed length is summed in 64 bits: 256 x 128 needs 8 + 32,768 bytes. A longer file is
  // accepted and its tail ignored.
  if (!file || size < 8 || width > 0xFFFF || height > 0xFFFF || 8 + uint64_t(width) * height > uint64_t(size)) {
    TheDebug.Notify(kNoticeRnd, "%s: the distance map does not hold what its header says", name ? name : "");
    out.Reset();
    return false;
  }
  out.Create(int(width), int(height), 0, 8, kOrderTiled | kOrderAlphaOnly, nullptr, nullptr, nullptr);
  for (uint32_t y = 0; y < height; y++) {
    // The file's rows are plain while the bitmap is tiled, so each pixel goes through
    // SetPixelColor. At width 4, pixel (1, 2) comes from byte 8 + 2 * 4 + 1 = 17.
    for (uint32_t x = 0; x < width; x++) out.SetPixelColor(int(x), int(y), 255, 255, 255, p[8 + y * width + x]);
  }
  return true;
}

// ---- The saved form ---------------------------------------------------------------------------

void RndTex::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << int32_t(mWidth) << int32_t(mHeight) << int32_t(mBpp);
  WriteFilePath(s, mFilepath);
  s << mMipMapK << int32_t(mType) << uint8_t(mNumMips != 0);
  // Nothing in the stream says whether a bitmap follows; the reader's Cached() must give the same
  // answer as the writer's.
  if (s.Cached()) mBitmap.Save(s);
}

void RndTex::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void RndTex::PreLoad(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev >= 9) Cvn::Object::Load(s);
  // Revision 1 stored the sizes in 16 bits; reading 32 would put every later field out of place.
  if (rev == 1) {
    int16_t w = 0, h = 0;
    s >> w >> h;
    mWidth = w;
    mHeight = h;
  } else {
    int32_t w = 0, h = 0;
    s >> w >> h;
    mWidth = w;
    mHeight = h;
  }
  int32_t bpp = mBpp;
  s >> bpp;
  mBpp = bpp;
  ReadFilePath(s, mFilepath);
  // Drops a loader left by an earlier PreLoad that no PostLoad has taken.
  delete mLoader;
  mLoader = nullptr;
  if (rev >= 10 && !s.Cached() && !mFilepath.empty()) {
    const char* file = CacheResource(mFilepath.c_str(), this);
    mLoader = new FileLoader(mFilepath, file ? file : "", kLoadFront, 0, false, true, nullptr);
  }
  // Later revisions are read as the current one.
  PushRev(int(std::min<uint32_t>(rev, kRev)));
}

void RndTex::PostLoad(BinStream& s) {
  // Takes the revision PreLoad pushed. It must be popped exactly once per PreLoad, or the next
  // object would read by the wrong revision.
  int rev = PopRev();
  if (rev < 5) {
    uint32_t flags = 0;
    s >> flags;
    // The first matching bit wins, and bit 0x1 turns the renaming off. With flags 0x10, "wall.bmp"
    // becomes "wall_ga.bmp".
    const char* suffix = flags & 0x2 ? "_tb" : flags & 0x10 ? "_ga" : flags & 0x20 ? "_gw" : nullptr;
    const char* dot = std::strchr(mFilepath.c_str(), '.');
    if (flags && !(flags & 0x1) && suffix && dot) {
      String path(mFilepath.c_str());
      path.insert(int(dot - mFilepath.c_str()), suffix);
      mFilepath.String::operator=(path);
    }
  }
  if (rev == 1 || rev == 2) {
    // Read only to step over the byte that these two revisions hold.
    uint8_t skipped = 0;
    s >> skipped;
  }
  if (rev >= 8) {
    s >> mMipMapK;
  } else if (rev >= 4) {
    int32_t n = 0;
    s >> n;
    // These revisions stored the constant in sixteenths: -128 becomes -8.0, the constructor's
    // value.
    mMipMapK = float(n) * 0.0625f;
  }
  if (rev >= 7) {
    int32_t type = kRegular;
    s >> type;
    mType = type;
  } else if (rev == 6) {
    // Revision 6 stored a position in this list, not the bit value: 3 means kBackBuffer, which is
    // 8. A position outside the list falls back to kRegular.
    const int kTypes[] = {kRegular, kRendered, kMovie, kBackBuffer, kFrontBuffer};
    int32_t index = 0;
    s >> index;
    mType = index >= 0 && index < 5 ? kTypes[index] : kRegular;
  } else if (rev == 5) {
    uint8_t rendered = 0;
    s >> rendered;
    mType = rendered ? kRendered : kRegular;
  } else {
    mType = kRegular;
  }
  bool hasMips = false;
  if (rev >= 8) s >> hasMips;

  // Taken out of the member first, since each branch below gives the loader up for deletion and
  // the destructor would otherwise delete it again.
  FileLoader* loader = mLoader;
  mLoader = nullptr;
  if (s.Cached()) {
    delete loader;
    PresyncBitmap();
    if (!mBitmap.Load(s)) SceneDamage(s, MakeString("%s: its bitmap cannot be read", Cvn::PathName(this)));
    mNumMips = mBitmap.NumMips();
    SyncBitmap();
  } else if (!mFilepath.empty() && mType == kRegular) {
    SetBitmap(loader);
  } else {
    // Render targets, screen buffers and textures without a file have no pixels to read; they are
    // made anew from the stored size, depth and type.
    delete loader;
    SetBitmap(mWidth, mHeight, mBpp, mType, hasMips, nullptr);
  }
}

void RndTex::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndTex* f = dynamic_cast<const RndTex*>(from);
  if (!f || f == this) return;
  if (type != kCopyContentOnly) mMipMapK = f->mMipMapK;
  // Leaves before PresyncBitmap, so a refused copy never opens a change that SyncBitmap would not
  // close.
  if (type == kCopyContentOnly && f->mType != mType) return;
  PresyncBitmap();
  mType = f->mType;
  mWidth = f->mWidth;
  mHeight = f->mHeight;
  mBpp = f->mBpp;
  mFilepath = f->mFilepath;
  mNumMips = f->mNumMips;
  // Copied in the source's own depth and order, with no conversion to the platform's format.
  mBitmap.Create(f->mBitmap, f->mBitmap.Bpp(), f->mBitmap.Order(), nullptr);
  SyncBitmap();
}

void RndTex::Print() {
  const char* type = TypeName(mType);
  TheDebug << "   width: " << mWidth << "\n";
  TheDebug << "   height: " << mHeight << "\n";
  TheDebug << "   bpp: " << mBpp << "\n";
  TheDebug << "   mipMapK: " << mMipMapK << "\n";
  TheDebug << "   file: " << FileRelativePath(FilePath::sRoot.c_str(), mFilepath.c_str()) << "\n";
  TheDebug << "   type: ";
  if (type) TheDebug << type;
  else TheDebug << mType;
  TheDebug << "\n";
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndTex::OnSetBitmap(DataArray* msg) {
  // The size includes the two leading elements, so arguments start at index 2: three elements mean
  // one path, seven mean five numbers.
  if (msg->Size() == 3) {
    SetBitmap(FilePath(FilePath::sRoot.c_str(), msg->Str(2)));
  } else if (msg->Size() == 7) {
    SetBitmap(msg->Int(2), msg->Int(3), msg->Int(4), msg->Int(5), msg->Int(6) != 0, nullptr);
  } else {
    TheDebug.Notify(kNoticeRnd, "%s: set_bitmap takes a path, or width, height, bpp, type and mips",
                    Cvn::PathName(this));
  }
  return DataNode(0);
}

DataNode RndTex::OnSetFilePath(DataArray* msg) {
  // Changes only the recorded path; the pixels stay as they are until a bitmap is set.
  mFilepath.Set(FilePath::sRoot.c_str(), msg->Str(2));
  return DataNode(0);
}

DataNode RndTex::OnSaveBmp(DataArray* msg) {
  RndBitmap locked;
  LockBitmap(locked, 3);
  RndBitmap out;
  // The locked view may still have any uncompressed depth and order, so it is converted to 32 bits
  // in order 0 before it is written.
  out.Create(locked, 32, 0, nullptr);
  out.SaveBmp(msg->Str(2));
  UnlockBitmap();
  return DataNode(0);
}

BEGIN_HANDLERS(RndTex)
  HANDLE(set_bitmap, OnSetBitmap)
  HANDLE_ACTION(set_rendered, SetBitmap(mWidth, mHeight, mBpp, mType, mNumMips > 0, nullptr))
  HANDLE_EXPR(file_path, mFilepath.c_str())
  HANDLE(set_file_path, OnSetFilePath)
  HANDLE_EXPR(size_kb, int((int64_t(mWidth) * mHeight * mBpp / 8) / 1024))
  HANDLE_EXPR(tex_type, mType)
  HANDLE(save_bmp, OnSaveBmp)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

#define SYNC_PROP_READ_ONLY(name, expr)                        \
  {                                                            \
    OBJ_NAME_MATCHES(name) {                                   \
      if (_i + 1 != _prop->Size() || _op != kPropGet) return false; \
      _val = DataNode(expr);                                   \
      return true;                                             \
    }                                                          \
  }

BEGIN_PROPSYNCS(RndTex)
  SYNC_PROP_READ_ONLY(width, mWidth)
  SYNC_PROP_READ_ONLY(height, mHeight)
  SYNC_PROP_READ_ONLY(bpp, mBpp)
  SYNC_PROP(mip_map_k, mMipMapK)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The built-in textures --------------------------------------------------------------------

void MakeDefaultTextureBitmap(int type, RndBitmap& out) {
  struct Kind {
    int width, height;
    uint8_t color[4];
  };
  // Indexed by type. For types 4 to 6 the loop replaces the colour and only the alpha here is
  // used.
  static const Kind kKinds[kNumDefaultTextures] = {
      {8, 8, {0, 0, 0, 255}},     {8, 8, {255, 255, 255, 255}}, {8, 8, {255, 255, 255, 0}},
      {8, 8, {127, 127, 255, 255}}, {64, 64, {0, 0, 0, 255}},    {256, 8, {0, 0, 0, 255}},
      {8, 8, {0, 0, 0, 255}},
  };
  if (type < 0 || type >= kNumDefaultTextures) {
    out.Reset();
    return;
  }
  const Kind& k = kKinds[type];
  out.Create(k.width, k.height, 0, 32, 0, nullptr, nullptr, nullptr);
  for (int y = 0; y < k.height; y++) {
    for (int x = 0; x < k.width; x++) {
      uint8_t c[4] = {k.color[0], k.color[1], k.color[2], k.color[3]};
      if (type == 4) {
        // Dividing by width - 1 makes the ramp reach both ends: x = 0 gives 255, x = 1 gives 255 -
        // 4 = 251 and x = 63 gives 0.
        c[0] = c[1] = c[2] = uint8_t(255 - (255 * x) / (k.width - 1));
      } else if (type == 5) {
        Cvn::Color hue;
        MakeColor(float(x) / 255.0f, 1.0f, 0.5f, hue);
        c[0] = uint8_t(hue.r * 255.0f), c[1] = uint8_t(hue.g * 255.0f), c[2] = uint8_t(hue.b * 255.0f);
      } else if (type == 6) {
        c[0] = c[1] = c[2] = (x + y) % 2 == 0 ? 255 : 0;
      }
      // The console's word: A, R, G, B from its high byte down.
      uint8_t* p = out.Pixels() + y * out.RowBytes() + 4 * x;
      p[0] = c[3], p[1] = c[0], p[2] = c[1], p[3] = c[2];
    }
  }
  // Runs once, after the last pixel is written, and turns each A, R, G, B word into B, G, R, A.
  EndianSwapBitmap(out);
}
