// Utl: the draw and poll orders, the debug shapes, resource paths and their loaders, the byte
// swap.
#include "render/Utl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <vector>
#include <strings.h>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Timer.h"
#include "render/Bitmap.h"
#include "render/Draw.h"
#include "render/Mat.h"
#include "render/Poll.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Object.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

RndMat* GetMat(RndDrawable* d) {
  std::list<RndMat*> mats;
  d->Mats(mats, false);
  return mats.empty() ? nullptr : mats.front();
}

bool SortDraws(RndDrawable* a, RndDrawable* b) {
  if (a->GetOrder() != b->GetOrder()) return a->GetOrder() < b->GetOrder();
  RndMat* ma = GetMat(a);
  RndMat* mb = GetMat(b);
  if (ma != mb) {
    if (!ma || !mb) return !ma;
    if (ma->Serial() != mb->Serial()) return ma->Serial() < mb->Serial();
  }
  return std::strcmp(a->Name(), b->Name()) < 0;
}

bool SortPolls(const RndPollable* a, const RndPollable* b) {
  static const Symbol kCharTransCopy("CharTransCopy");
  int ka = a->ClassName() == kCharTransCopy ? 0 : 1;
  int kb = b->ClassName() == kCharTransCopy ? 0 : 1;
  if (ka != kb) return ka < kb;
  return std::strcmp(a->Name(), b->Name()) < 0;
}

void UtilDrawSphere(const Vector3& center, float radius, const Cvn::Color& color, int segments) {}

void UtilDrawAxes(const Transform& t, float length, const Cvn::Color& tint) {
  if (!TheRnd) return;
  const Cvn::Color axes[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int k = 0; k < 3; k++) {
    const Cvn::Color& a = axes[k];
    Cvn::Color c(tint.r + 0.8f * (a.r - tint.r), tint.g + 0.8f * (a.g - tint.g), tint.b + 0.8f * (a.b - tint.b),
                 tint.a + 0.8f * (a.a - tint.a));
    TheRnd->DrawLine(t.v, t.v + t.m[k] * length, c, false);
  }
}

void SetLocalScale(RndTransformable* t, const Vector3& scale) {
  Cvn::Matrix3& m = t->DirtyLocalXfm().m;
  MakeRotMatrix(m.y, m.z, m);
  Scale(scale, m, m);
}

float ConvertFov(float fov, float aspect) { return 2 * std::atan(aspect * std::tan(fov / 2)); }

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

DataNode GetRenderTextures(ObjectDir* dir) {
  std::vector<RndTex*> found;
  if (dir) {
    for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
      if (t->GetType() & RndTex::kRendered) found.push_back(t);
    }
  }
  DataArray* a = new DataArray(int(found.size()));
  for (size_t i = 0; i < found.size(); i++) a->Node(int(i)) = DataNode(static_cast<Cvn::Object*>(found[i]));
  DataNode n(a, kDataArray);
  a->Release();
  return n;
}
