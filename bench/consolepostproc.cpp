// A venue-sized frame (the 608 x 456 world) drawn and post-processed by the console back-end on
// Mesa's software rasteriser with two threads, waited for until the graphics processor is done:
// with every effect on (depth of field, hall of time, chromatic aberration, posterize, bloom,
// noise, gradient map, vignette, motion blur, and the colour transform, refraction and
// kaleidoscope of the final composite), and the same frame with none for comparison. And an
// empty frame (nothing drawn: the display copy and the compositor's capture), through the OpenGL
// executor, also with every display copy read back for a screen, and through the null one; beside
// its wall time, the frame's CPU time over every thread of the process, as the machine is shared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "BenchCpu.h"
#include "math/Rand.h"
#include "render/Bitmap.h"
#include "render/Cam.h"
#include "render_console/WiiDOFProc.h"
#include "render_console/WiiPostProc.h"
#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "support/ScopedConfig.h"
#include "support/SoftwareGL.h"
#include "support/TestEnv.h"

namespace {

class LinearCam : public RndCam {
 public:
  unsigned ProjectZ(float d) override { return unsigned(std::clamp(d / 100.0f, 0.0f, 1.0f) * 16777215.0f); }
};

WiiTex* Filled(int w, int h, uint8_t (*f)(int, int, int)) {
  auto* t = new WiiTex;
  t->SetBitmap(w, h, 32, RndTex::kRendered, false, nullptr);
  RndBitmap bm;
  t->LockBitmap(bm, 5);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) bm.SetPixelColor(x, y, f(x, y, 0), f(x, y, 1), f(x, y, 2), 255);
  t->UnlockBitmap();
  return t;
}

struct Venue {
  ScopedConfig config{"(rnd (gpu_queue 65536) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"};
  WiiPostProc* pp = nullptr;
  WiiTex *noise = nullptr, *gradient = nullptr, *refract = nullptr;
  LinearCam cam;

  explicit Venue(GXHostExecutorKind kind = kGXHostGL) {
    TestEnvInit();
    PinSoftwareRasteriser();
    GXHostSetExecutor(kind);
    // The vignette mask comes from the data root.
    const char* root = std::getenv("ZORA_DATA_ROOT");
    DVDSetRoot(root ? root : ZORA_BUILD_DIR "/data");
    VIHostSetRetraceMode(kVIRetraceAuto);
    VISetPaced(false);
    TheWiiRnd.ResetForTest();
    TheWiiRnd.SetAspect(Rnd::kRegular);
    TheWiiRnd.WiiPreInit();
    TheWiiRnd.PreInit();
    TheWiiRnd.Init();
    noise = Filled(32, 32, [](int x, int y, int) { return uint8_t((x * 97 + y * 57) * 31 % 256); });
    gradient = Filled(64, 4, [](int x, int, int c) { return uint8_t(std::min(255, x * (3 + c) * 2)); });
    refract = Filled(32, 32, [](int x, int y, int c) { return uint8_t(128 + 100 * std::sin(float(c ? x : y) * 0.4f)); });
  }
  ~Venue() {
    RndPostProc::Reset();
    delete pp;
    delete noise;
    delete gradient;
    delete refract;
    TheWiiRnd.ResetForTest();
  }

  void Full() {
    pp = new WiiPostProc;
    auto set = [&](const char* name, const DataNode& v) { pp->SetProperty(Symbol(name), v); };
    set("bloom_intensity", DataNode(1.0f));
    set("bloom_threshold", DataNode(2.0f));
    set("hall_of_time_rate", DataNode(1.0f));
    set("hall_of_time_mix", DataNode(0.3f));
    set("chromatic_aberration_offset", DataNode(3.0f));
    set("num_levels", DataNode(8.0f));
    set("min_intensity", DataNode(0.5f));
    set("noise_intensity", DataNode(0.3f));
    set("noise_map", DataNode(noise));
    set("gradient_map", DataNode(gradient));
    set("gradient_map_opacity", DataNode(0.5f));
    set("vignette_intensity", DataNode(1.0f));
    set("motion_blur_blend", DataNode(0.3f));
    set("motion_blur_weight", DataNode(0xFFFFFF));
    set("saturation", DataNode(-30.0f));
    set("contrast", DataNode(40.0f));
    set("refract_map", DataNode(refract));
    set("refract_dist", DataNode(0.01f));
    set("kaleidoscope_complexity", DataNode(8.0f));
    set("kaleidoscope_size", DataNode(0.5f));
    pp->Select();
    DOFProc::Params()->Set(&cam, 50, 0.5f, 0.8f, 0.1f);
  }

  // A crowded frame: a gradient and forty overlapping rectangles, post-processed and put on
  // the frame buffer, waited for; the seconds from the world's start to there (the frame's
  // pacing and the display copy are left out).
  double Frame() {
    TheWiiRnd.BeginDrawing();
    auto start = std::chrono::steady_clock::now();
    TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0.1f, 0.1f, 0.3f, 1), nullptr, nullptr, nullptr);
    for (int i = 0; i < 40; i++) {
      float x = float((i * 71) % 560), y = float((i * 37) % 420);
      Cvn::Color c(float(i % 3) / 2, float(i % 5) / 4, float(i % 7) / 6, 1);
      TheWiiRnd.DrawRect(Cvn::Rect(x, y, 48, 36), c, nullptr, nullptr, nullptr);
    }
    TheWiiRnd.EndWorld();
    GXDrawDone();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TheWiiRnd.EndDrawing();
    return secs;
  }

  // Nothing drawn: the frame from its start until the graphics processor has put it on the
  // frame buffer and copied it out for the display.
  void Empty() {
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.EndDrawing();
    GXDrawDone();
  }
};

// `shown`: every display copy read back for a screen, as a window showing the game reads it.
void EmptyFrame(benchmark::State& state, GXHostExecutorKind kind, bool shown = false) {
  Venue v(kind);
  if (GXHostRunningExecutor() != kind) {
    state.SkipWithError("OpenGL cannot be had");
    return;
  }
  GXHostSetScanoutCopies(shown);
  for (int i = 0; i < 3; i++) v.Empty();
  double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) v.Empty();
  state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1e3 / double(state.iterations());
  GXHostSetScanoutCopies(false);
}

void BM_EmptyFrameOpenGL(benchmark::State& state) { EmptyFrame(state, kGXHostGL); }
BENCHMARK(BM_EmptyFrameOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyFrameOpenGLShown(benchmark::State& state) { EmptyFrame(state, kGXHostGL, true); }
BENCHMARK(BM_EmptyFrameOpenGLShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyFrameNullExecutor(benchmark::State& state) { EmptyFrame(state, kGXHostNull); }
BENCHMARK(BM_EmptyFrameNullExecutor)->Unit(benchmark::kMillisecond)->UseRealTime();

void Run(benchmark::State& state, bool full) {
  Venue v;
  if (GXHostRunningExecutor() != kGXHostGL) {
    state.SkipWithError("OpenGL cannot be had");
    return;
  }
  if (full) v.Full();
  // The programs are compiled once, before timing.
  for (int i = 0; i < 3; i++) v.Frame();
  double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) state.SetIterationTime(v.Frame());
  // The whole frame's, the pacing and the display copy with it.
  state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1e3 / double(state.iterations());
}

void BM_VenueFrameFullPostProc(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_VenueFrameFullPostProc)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_VenueFrameNoPostProc(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_VenueFrameNoPostProc)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
