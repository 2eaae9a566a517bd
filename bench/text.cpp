// Text and line hot paths: a 60-character label wrapped into lines and meshed (a kerning pair, a
// fallback font for its accent), and a 50-point line's ribbon built for a camera.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "../fuzz/TextScene.h"
#include "render/Line.h"
#include "render/Text.h"
#include "util/UTF8.h"

namespace {

void BM_Label60Chars(benchmark::State& state) {
  TextClassesInit();
  ObjectDir dir;
  std::string chars = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?'";
  // Glyphs of 4 to 12 texels in cells of 16.
  auto width = [](uint8_t c) { return 4 + c % 9; };
  RndFont* main = MakeBoxFont(&dir, "main.font", chars.substr(0, 64), 16, 128, width);
  RndFont* more = MakeBoxFont(&dir, "more.font", chars.substr(64) + "\xE9", 16, 128, width);
  main->SetKerning({{'T', 'o', -0.1f}, {'a', 'v', -0.05f}});
  main->SetFallbackFont(more);
  const char* label = "Tonight's top score: caf\xC3\xA9 rockers played 42 songs in a row!!";
  RndText text;
  text.SetData(RndText::kTopLeft, label, main, 1, 14, 1, 0, Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 0);
  for (auto _ : state) {
    text.UpdateText(true);
    benchmark::DoNotOptimize(text.Lines().data());
  }
  state.counters["lines"] = double(text.Lines().size());
  state.counters["chars"] = double(UTF8StrLen(label));
}
BENCHMARK(BM_Label60Chars)->Unit(benchmark::kMicrosecond);

// A wave of 50 points with caps, seen from a camera in front of it that moves each build.
void BM_Line50Points(benchmark::State& state) {
  TextClassesInit();
  RndLine line;
  line.SetHasCaps(true);
  line.SetNumPoints(50);
  for (int i = 0; i < 50; i++) line.SetPointPos(i, Vector3(float(i) - 25, 0, 3 * std::sin(float(i) * 0.4f)));
  Transform cam;
  cam.Reset();
  int n = 0;
  for (auto _ : state) {
    cam.v.Set(float(n++ % 16) - 8, -30, 2);
    line.UpdateLine(cam, 1);
    benchmark::DoNotOptimize(line.Mesh()->Verts().size());
  }
  state.counters["verts"] = double(line.Mesh()->Verts().size());
}
BENCHMARK(BM_Line50Points)->Unit(benchmark::kMicrosecond);

}  // namespace
