// Renderer utilities: resource paths and their loaders, the byte swap.
#include "render/Utl.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/File.h"
#include "platform/Timer.h"
#include "render/Bitmap.h"
#include "script/Object.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
char gCacheFile[256];
}  // namespace

bool LeavesDataRoot(const char* path) {
  const char* rel = FileRelativePath(FileRoot(), FileMakePath(FileRoot(), path));
  return std::strcmp(rel, "..") == 0 || std::strncmp(rel, "../", 3) == 0;
}

const char* MovieExtension(const char* ext, Platform p) {
  if (!ext || (strcasecmp(ext, "ipu") != 0 && strcasecmp(ext, "xbv") != 0)) return nullptr;
  if (p == kPlatformNone) return ext;
  return p == kPlatformPS2 ? "ipu" : "xbv";
}

const char* CacheResource(const char* path, CacheResourceResult& result) {
  result = kCacheResourceConverted;
  const char* local = FileLocalize(path, nullptr);
  if (LeavesDataRoot(local)) {
    TheDebug.Notify(kNoticeRnd, "%s lies outside the data root; it is not read", local);
    result = kCacheResourceNone;
    return nullptr;
  }
  const char* ext = FileGetExt(local);
  if (strcasecmp(ext, "bmp") == 0 || strcasecmp(ext, "png") == 0) {
    const char* made = MakeString("%s/gen/%s.%s_%s", FileGetPath(local), FileGetBase(local), ext, "wii");
    std::snprintf(gCacheFile, sizeof(gCacheFile), "%s", made);
    return gCacheFile;
  }
  const char* movie = MovieExtension(ext, kPlatformWii);
  if (!movie) {
    result = kCacheResourceNone;
    return nullptr;
  }
  return MakeString("%s/%s.%s", FileGetPath(local), FileGetBase(local), movie);
}

const char* CacheResource(const char* path, Cvn::Object*) {
  Timer::sSlowFrame = true;
  if (!path || !*path) return nullptr;
  CacheResourceResult result;
  return CacheResource(path, result);
}

Loader* ResourceFactory(const FilePath& path, LoaderPos pos) {
  const char* file = CacheResource(path.c_str(), nullptr);
  return new FileLoader(path, file ? file : "", pos, 0, false, true, nullptr);
}

void RndUtlPreInit() {
  for (const char* ext : {"bmp", "png", "ipu", "xbv", "jpg", "tif", "tiff", "psd", "gif", "tga"}) {
    TheLoadMgr.RegisterFactory(ext, ResourceFactory);
  }
}

void EndianSwapBitmap(RndBitmap& b) {
  uint8_t* pixels = b.Pixels();
  if (!pixels) return;
  for (int y = 0; y < b.Height(); y++) {
    for (int x = 0; x < b.Width(); x++) {
      int64_t off = int64_t(y) * b.RowBytes() + 4 * x;
      if (off + 4 > b.PixelBytes()) return;
      std::reverse(pixels + off, pixels + off + 4);
    }
  }
}
