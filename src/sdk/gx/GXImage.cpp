// Images out of the graphics stand-in: the display copies kept for the window, and PNG files
// written with libpng.
#include <png.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "sdk/gx/GXInternal.h"

namespace gx {
namespace {
struct Scanout {
  uint64_t version = 0;
  GXHostImage image;
};
std::mutex gScanoutLock;
std::map<const void*, Scanout>& Scanouts() {
  static auto* sScanouts = new std::map<const void*, Scanout>;
  return *sScanouts;
}
uint64_t gVersion = 0;
}  // namespace

void StoreScanout(const void* xfb, const GXHostImage& image) {
  std::lock_guard<std::mutex> lk(gScanoutLock);
  auto& all = Scanouts();
  // Two frame buffers take turns; a few more are kept for a renderer that moves them.
  if (all.size() >= 4 && !all.count(xfb)) all.erase(all.begin());
  Scanout& s = all[xfb];
  s.version = ++gVersion;
  s.image = image;
}

}  // namespace gx

bool GXHostScanoutCopy(const void* xfb, uint64_t& version, GXHostImage& out) {
  std::lock_guard<std::mutex> lk(gx::gScanoutLock);
  auto& all = gx::Scanouts();
  auto it = all.find(xfb);
  if (it == all.end() || it->second.version <= version) return false;
  version = it->second.version;
  out = it->second.image;
  return true;
}

bool GXHostWritePng(const char* path, const GXHostImage& image) {
  if (!path || image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < size_t(image.width) * size_t(image.height) * 4) {
    return false;
  }
  // Written beside the file and put in place whole, so a half-written image never stands.
  std::string temp = std::string(path) + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; y++) {
      png_write_row(png, const_cast<png_bytep>(image.rgba.data() + size_t(y) * size_t(image.width) * 4));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}
