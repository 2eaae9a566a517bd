// Bitmaps: converting a 512 x 512 RGBA8 image to the console's tiled layout, decoding a
// 512 x 512 DXT1 texture for upload (with and without its alpha image), and encoding DXT1.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/Bitmap.h"

namespace {
const int kSide = 512;

const RndBitmap& Source() {
  static RndBitmap* sSource = [] {
    auto* b = new RndBitmap;
    b->Create(kSide, kSide, 0, 32, kOrderRGB, nullptr, nullptr, nullptr);
    uint8_t* p = b->Pixels();
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++, p += 4) p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = uint8_t(x + y);
    return b;
  }();
  return *sSource;
}

void BM_ConvertRGBA8ToTiled(benchmark::State& state) {
  RndBitmap tiled;
  for (auto _ : state) {
    tiled.Create(Source(), 32, kOrderTiled, nullptr);
    benchmark::DoNotOptimize(tiled.Pixels());
  }
}
BENCHMARK(BM_ConvertRGBA8ToTiled)->Unit(benchmark::kMillisecond);

void DecodeDxt1(benchmark::State& state, int bpp, int order) {
  RndBitmap dxt;
  dxt.Create(Source(), bpp, order, nullptr);
  std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
  for (auto _ : state) {
    dxt.ReadRGBA(out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_DecodeDxt1ForUpload(benchmark::State& state) { DecodeDxt1(state, 4, kOrderTiled | kOrderDXT1); }
BENCHMARK(BM_DecodeDxt1ForUpload)->Unit(benchmark::kMillisecond);
void BM_DecodeDxt1SplitAlphaForUpload(benchmark::State& state) {
  DecodeDxt1(state, 8, kOrderTiled | kOrderDXT1 | kOrderSplitAlpha);
}
BENCHMARK(BM_DecodeDxt1SplitAlphaForUpload)->Unit(benchmark::kMillisecond);

void BM_EncodeDxt1(benchmark::State& state) {
  RndBitmap dxt;
  for (auto _ : state) {
    dxt.Create(Source(), 4, kOrderTiled | kOrderDXT1, nullptr);
    benchmark::DoNotOptimize(dxt.Pixels());
  }
}
BENCHMARK(BM_EncodeDxt1)->Unit(benchmark::kMillisecond);
}  // namespace
