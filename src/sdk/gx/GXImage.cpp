// Images out of the graphics stand-in: the display copies kept for the window, and PNG files.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "sdk/gx/GXInternal.h"
#include "sdk/png/Png.h"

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

void StoreScanout(const void* xfb, GXHostImage& image) {
  std::lock_guard<std::mutex> lk(gScanoutLock);
  auto& all = Scanouts();
  // Two frame buffers take turns; a few more are kept for a renderer that moves them.
  if (all.size() >= 4 && !all.count(xfb)) all.erase(all.begin());
  Scanout& s = all[xfb];
  s.version = ++gVersion;
  std::swap(s.image, image);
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
  if (!path || image.rgba.size() < size_t(image.width) * size_t(image.height) * 4) return false;
  std::vector<uint8_t> png;
  if (!PngEncode(image.width, image.height, image.rgba.data(), png)) return false;
  // Written beside the file and put in place whole, so a half-written image never stands.
  std::string temp = std::string(path) + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}
