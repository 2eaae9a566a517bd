// Composite characters: the body-shape frame weights (`CharDeform::Frame`, five a deformation)
// over positions spread across the weight-height square.
#include <benchmark/benchmark.h>

#include "bandobjects/CharDeform.h"

namespace {

void BM_CharDeformFrame(benchmark::State& state) {
  const CharDeform d;
  // Positions in every triangle of the fan, on its edges and at its corners.
  float xs[64], ys[64];
  for (int i = 0; i < 64; i++) {
    xs[i] = float(i % 8) / 7.0f;
    ys[i] = float(i / 8) / 7.0f;
  }
  int i = 0, frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.Frame(frame, xs[i], ys[i]));
    i = (i + 1) & 63;
    frame = frame == 4 ? 0 : frame + 1;
  }
}
BENCHMARK(BM_CharDeformFrame);

}  // namespace
