// Images out of the graphics stand-in: the display copies kept for the window, and PNG files.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sdk/gx/GXInternal.h"
#include "sdk/png/Png.h"

namespace gx {
namespace {
struct Scanout {
  uint64_t version = 0;
  GXHostImage image;  // as read back: the alpha not yet whole
  bool filter = false;
  float weights[7] = {};
};
std::mutex gScanoutLock;
std::map<const void*, Scanout>& Scanouts() {
  static auto* sScanouts = new std::map<const void*, Scanout>;
  return *sScanouts;
}
uint64_t gVersion = 0;

constexpr uint32_t kWholeAlpha = std::endian::native == std::endian::little ? 0xFF000000u : 0xFFu;

// Summed in the coefficients' order, each byte a float as the rasteriser reads it, rounded once,
// so that the window shows the copy program's own bytes.
__attribute__((always_inline)) inline void FilterLinesOf(const uint8_t* from, uint8_t* to, int w, int h,
                                                         const float weights[7]) {
  const float w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3], w4 = weights[4], w5 = weights[5],
              w6 = weights[6];
  const float unit = 1.0f / 255.0f;
  size_t stride = size_t(w) * 4;
  for (int y = 0; y < h; y++) {
    const uint8_t* above = from + size_t(std::max(y - 1, 0)) * stride;
    const uint8_t* line = from + size_t(y) * stride;
    const uint8_t* below = from + size_t(std::min(y + 1, h - 1)) * stride;
    uint8_t* out = to + size_t(y) * stride;
    for (size_t i = 0; i < stride; i++) {
      float a = float(above[i]) * unit, b = float(line[i]) * unit, d = float(below[i]) * unit;
      float c = a * w0;
      c += a * w1;
      c += b * w2;
      c += b * w3;
      c += b * w4;
      c += d * w5;
      c += d * w6;
      c /= 64.0f;
      // Never below zero: truncation is the floor.
      int u = int(c * 255.0f + 0.5f);
      out[i] = uint8_t(std::min(u, 255));
    }
    for (size_t i = 3; i < stride; i += 4) out[i] = 255;
  }
}

// Eight floats at a time where the processor has them, with no fused products (AVX2 without
// FMA), so that every sum rounds as the copy program's does.
__attribute__((target("avx2"))) void FilterLinesWide(const uint8_t* from, uint8_t* to, int w, int h,
                                                     const float weights[7]) {
  FilterLinesOf(from, to, w, h, weights);
}

// The filter's source, taken out of the lock so the graphics thread never waits on a filter.
thread_local std::vector<uint8_t> tSource;
}  // namespace

void FilterDisplayLines(const uint8_t* from, uint8_t* to, int w, int h, const float weights[7]) {
  if (__builtin_cpu_supports("avx2")) FilterLinesWide(from, to, w, h, weights);
  else FilterLinesOf(from, to, w, h, weights);
}

void StoreScanout(const void* xfb, GXHostImage& image, const float* weights) {
  std::lock_guard<std::mutex> lk(gScanoutLock);
  auto& all = Scanouts();
  // Two frame buffers take turns; a few more are kept for a renderer that moves them.
  if (all.size() >= 4 && !all.count(xfb)) all.erase(all.begin());
  Scanout& s = all[xfb];
  s.version = ++gVersion;
  s.filter = weights != nullptr;
  if (weights) std::memcpy(s.weights, weights, sizeof(s.weights));
  std::swap(s.image, image);
}

}  // namespace gx

bool GXHostScanoutCopy(const void* xfb, uint64_t& version, GXHostImage& out) {
  bool filter = false;
  float weights[7];
  {
    std::lock_guard<std::mutex> lk(gx::gScanoutLock);
    auto& all = gx::Scanouts();
    auto it = all.find(xfb);
    if (it == all.end() || it->second.version <= version) return false;
    const gx::Scanout& s = it->second;
    version = s.version;
    out.width = s.image.width, out.height = s.image.height;
    filter = s.filter;
    if (filter) {
      std::memcpy(weights, s.weights, sizeof(weights));
      gx::tSource = s.image.rgba;
    } else {
      out.rgba = s.image.rgba;
    }
  }
  size_t pixels = size_t(out.width) * size_t(out.height);
  if (filter) {
    out.rgba.resize(gx::tSource.size());
    if (gx::tSource.size() >= pixels * 4) gx::FilterDisplayLines(gx::tSource.data(), out.rgba.data(), out.width, out.height, weights);
    return true;
  }
  // The video frame buffer has no alpha: every pixel's is whole (bytes in memory order).
  for (size_t i = 0; i < pixels && 4 * i + 4 <= out.rgba.size(); i++) {
    uint32_t v;
    std::memcpy(&v, out.rgba.data() + 4 * i, 4);
    v |= gx::kWholeAlpha;
    std::memcpy(out.rgba.data() + 4 * i, &v, 4);
  }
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
