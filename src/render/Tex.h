// RndTex: a texture: a bitmap in the platform's texture format, its nominal size, depth, type
// and mip-map constant, and the image file it came from (read as its converted file through the
// load manager). The console back-end derives its texture from this class and keeps the video
// copy in the hooks every change of the bitmap is bracketed by (PresyncBitmap, SyncBitmap).
#pragma once

#include "render/Bitmap.h"
#include "script/Object.h"
#include "util/FilePath.h"

class FileLoader;

class RndTex : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Tex")
  static Cvn::Object* NewObject() { return new RndTex; }

  // Bit sets: 0x2 every render target, 0x8 both screen buffers, 0x4 movies, 0x1000 device
  // textures. Stored as an int: a scene file may hold any value.
  enum Type : int {
    kRegular = 1,
    kRendered = 2,
    kMovie = 4,
    kBackBuffer = 8,
    kFrontBuffer = 24,
    kRenderedNoZ = 34,
    kShadowMap = 66,
    kDepthVolumeMap = 162,
    kDensityMap = 290,
    kDeviceTexture = 4096,
  };
  static constexpr int kRev = 10;

  RndTex();
  ~RndTex() override;

  // The factory "Tex".
  static void Init();

  // Revision 10: the object part, size, depth, the file (relative to the data root), the mip-map
  // constant, the type, whether it has mips, and in a cached stream the bitmap. Every older
  // revision is read; a file's load starts in PreLoad and is taken in PostLoad.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // Content-only copies take the rest only from a texture of the same type, and never the
  // mip-map constant.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;

  // The back-end's hooks; the base keeps the constant and does nothing else.
  virtual void SetMipMapK(float k) { mMipMapK = k; }
  // A view of the bitmap (a compressed one as a 32-bit copy, B, G, R, A bytes).
  virtual void LockBitmap(RndBitmap& out, int flags);
  virtual void UnlockBitmap() {}
  virtual void MakeDrawTarget() {}
  virtual void FinishDrawTarget() {}
  virtual void Compress(bool) {}
  virtual bool TexelsLock(void*&) { return false; }
  virtual void TexelsUnlock() {}
  virtual int TexelsPitch() const { return 0; }
  virtual void Select(int) {}
  virtual void PresyncBitmap() {}
  virtual void SyncBitmap() {}

  // An empty texture of a kind: screen buffers take the screen's size, render targets count
  // their mips, others get a blank bitmap of the platform's format when the size passes.
  void SetBitmap(int width, int height, int bpp, int type, bool useMips, const char* path);
  // A copy of an image made in memory, in the platform's format unless keepFormat.
  void SetBitmap(const RndBitmap& bitmap, const char* path, bool keepFormat);
  // The image a file loader read (the texture deletes the loader); null empties the texture.
  void SetBitmap(FileLoader* loader);
  // Loads the file through the load manager and waits for it; a path that leaves the data root
  // loads nothing.
  void SetBitmap(const FilePath& path);

  // The format textures convert to here: DXT1 (4 bits, order 0x48) when opaque, DXT1 with its
  // alpha split off (8 bits, order 0x148) when translucent. The path is not consulted.
  static void PlatformBppOrder(const char* path, int& bpp, int& order, bool translucent);
  // The first size problem, as a text with "%s" for the texture's name; null when all is well.
  static const char* CheckSize(int width, int height, int bpp, int numMips, int type, bool strict);
  bool PowerOf2() const;
  // "Regular", "Rendered"...; null for a value of no type.
  static const char* TypeName(int type);

  const RndBitmap& Bitmap() const { return mBitmap; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int Bpp() const { return mBpp; }
  int GetType() const { return mType; }
  float MipMapK() const { return mMipMapK; }
  int NumMips() const { return mNumMips; }
  const FilePath& File() const { return mFilepath; }

 protected:
  // The back-end's own size for a kind of texture (the console's screen copies are half the
  // frame buffer), set inside its SyncBitmap.
  void SetSize(int width, int height) { mWidth = width, mHeight = height; }

 private:
  DataNode OnSetBitmap(DataArray* msg);
  DataNode OnSetFilePath(DataArray* msg);
  DataNode OnSaveBmp(DataArray* msg);

  RndBitmap mBitmap;
  float mMipMapK;
  int mType;
  int mWidth;
  int mHeight;
  int mBpp;
  FilePath mFilepath;
  int mNumMips;
  FileLoader* mLoader;
};

// A raw distance map (little-endian u32 width and height, then a byte a pixel, rows from the
// top) as an 8-bit alpha-over-white bitmap; false, with a notice naming `name`, when the file
// does not hold what its header says.
bool ReadDistMap(const void* file, int size, RndBitmap& out, const char* name);

// The renderer's built-in textures, by index: black, white, transparent white, a flat normal
// (8 x 8 each), a 64 x 64 grey ramp from white on the left to black on the right, a 256 x 8 hue
// strip and an 8 x 8 one-pixel checkerboard, white at the top left. The pixels are made as the
// console's 32-bit words (A, R, G, B) and byte-swapped, which leaves the engine's B, G, R, A
// order (order 0) on this host. An index outside 0..6 gives an empty bitmap.
constexpr int kNumDefaultTextures = 7;
void MakeDefaultTextureBitmap(int type, RndBitmap& out);
