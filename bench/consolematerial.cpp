// The console material: programming a full material (a lit, textured, emissive, rim-lit,
// fogged and faded one under an environment and a camera), selecting it again unchanged, and the
// OpenGL executor's lookup of a draw's program from the state it leaves.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "render/Env.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiTex.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXGLShader.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXInternal.h"

namespace {

alignas(32) uint8_t gFifo[0x1000];

struct Scene {
  WiiCam cam;
  WiiEnviron env;
  WiiLight light;
  WiiTex diffuse, emissive, blob;
  WiiMat mat;

  Scene() {
    GXHostSetManualGpu(true);
    GXInit(gFifo, sizeof(gFifo));
    cam.SetFrustum(1, 1000, 0.8f);
    cam.Select();
    light.SetLightType(RndLight::kPoint);
    light.SetRange(100);
    env.AddLight(&light);
    env.SetProperty(Symbol("fog_enable"), DataNode(1));
    env.SetFogRange(10, 500);
    env.Select(nullptr);
    diffuse.SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
    emissive.SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
    blob.SetBitmap(128, 128, 32, RndTex::kRendered, false, nullptr);
    WiiMat::sBlobTex = &blob;
    mat.SetProperty(Symbol("diffuse_tex"), DataNode(static_cast<Cvn::Object*>(&diffuse)));
    mat.SetProperty(Symbol("emissive_map"), DataNode(static_cast<Cvn::Object*>(&emissive)));
    mat.SetProperty(Symbol("emissive_multiplier"), DataNode(0.5f));
    mat.SetProperty(Symbol("rim_always_show"), DataNode(1));
    mat.SetProperty(Symbol("fog"), DataNode(1));
    mat.SetProperty(Symbol("tex_gen"), DataNode(1));
  }
  ~Scene() {
    WiiMat::sBlobTex = nullptr;
    WiiMat::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    RndCam::sCurrent = nullptr;
    GXHostStepGpu();
  }
};

void BM_WiiMatSelectFull(benchmark::State& state) {
  Scene s;
  int i = 0;
  for (auto _ : state) {
    s.mat.SetDirty(RndMat::kDirtyAll);
    benchmark::DoNotOptimize(s.mat.Select());
    // The recorded commands are run now and then, as the graphics processor would, untimed.
    if ((++i & 255) == 0) {
      state.PauseTiming();
      GXHostStepGpu();
      state.ResumeTiming();
    }
  }
  state.counters["stages"] = s.mat.Stages();
}
BENCHMARK(BM_WiiMatSelectFull);

void BM_WiiMatSelectUnchanged(benchmark::State& state) {
  Scene s;
  s.mat.Select();
  for (auto _ : state) benchmark::DoNotOptimize(s.mat.Select());
}
BENCHMARK(BM_WiiMatSelectUnchanged);

// Two materials taking turns from mesh to mesh, each followed by its draw (a display list): what
// a frame of the band asks, every selection programming the whole material again.
void BM_WiiMatSelectAlternating(benchmark::State& state) {
  Scene s;
  WiiMat other;
  other.SetProperty(Symbol("diffuse_tex"), DataNode(static_cast<Cvn::Object*>(&s.diffuse)));
  other.SetProperty(Symbol("fog"), DataNode(1));
  alignas(32) static uint8_t list[32] = {};
  int i = 0;
  for (auto _ : state) {
    WiiMat& m = (i & 1) ? other : s.mat;
    benchmark::DoNotOptimize(m.Select());
    GXCallDisplayList(list, sizeof(list));
    if ((++i & 255) == 0) {
      state.PauseTiming();
      GXDrawDone();
      GXHostStepGpu();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_WiiMatSelectAlternating);

// As the executor finds a draw's program: the key of the state, its hash, the bucket's keys.
void BM_ProgramLookup(benchmark::State& state) {
  Scene s;
  s.mat.Select();
  const gx::State& st = gx::Rec().cpu;
  std::unordered_map<uint64_t, std::vector<std::pair<gx::ProgramKey, unsigned>>> programs;
  gx::ProgramKey key;
  gx::MakeProgramKey(st, key);
  programs[gx::HashKey(key)].push_back({key, 1});
  for (int n = 0; n < 200; n++) {
    gx::ProgramKey other = key;
    other.numTev = uint8_t(n % 16);
    other.fogType = uint8_t(n);
    programs[gx::HashKey(other)].push_back({other, unsigned(n + 2)});
  }
  for (auto _ : state) {
    gx::ProgramKey k;
    gx::MakeProgramKey(st, k);
    unsigned found = 0;
    auto it = programs.find(gx::HashKey(k));
    if (it != programs.end()) {
      for (auto& [stored, program] : it->second) {
        if (std::memcmp(&stored, &k, sizeof(k)) == 0) found = program;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ProgramLookup);

}  // namespace
