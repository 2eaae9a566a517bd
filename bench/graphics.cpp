// Graphics speed: a frame of recorded draw calls (a matrix, a colour register and a textured
// quad each; none, 100 or 2,000 of them) recorded, handed to the graphics thread, run and copied
// out, through the null executor (discarding the frame, as a headless run does, or recording it
// for a reader that keeps it) and through the OpenGL executor on Mesa's software rasteriser
// with two threads; and a frame of static meshes' display lists, kept or sent again. The machine is shared, so beside the wall time each frame's CPU time over
// every thread of the process is counted, and from it the CPU time a draw adds; and the times a
// frame woke the graphics thread (a frame of 2,000 draws is handed over in two chunks). Beside them,
// the same quads drawn by plain OpenGL in one call: what their pixels alone cost the rasteriser.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchCpu.h"
#include "RawGL.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXTexture.h"
#include "sdk/mtx/MTX.h"
#include "support/SoftwareGL.h"

namespace {

alignas(32) uint8_t gFifo[0x1000];
alignas(32) uint8_t gXfb[32];
alignas(32) uint8_t gTexture[64];


void SetUpFrame() {
  Mtx44 ortho;
  C_MTXOrtho(ortho, 0, 456, 0, 608, 0, -100);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  GXSetViewport(0, 0, 608, 456, 0, 1);
  GXSetScissor(0, 0, 608, 456);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXTexObj obj;
  GXInitTexObj(&obj, gTexture, 4, 4, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_C0, GX_CC_ZERO);
  GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
}

void RecordFrame(int draws) {
  Mtx m;
  for (int i = 0; i < draws; i++) {
    float x = float((i * 37) % 592), y = float((i * 53) % 440);
    PSMTXTrans(m, x, y, 0);
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXSetTevColor(GX_TEVREG0, GXColor{uint8_t(i), uint8_t(i * 3), 255, 255});
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float c[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (const auto& v : c) {
      GXPosition3f32(v[0], v[1], float(1 + i % 50));
      GXColor1u32(0xFFFFFFFF);
      GXTexCoord2f32(v[0] / 16, v[1] / 16);
    }
    GXEnd();
  }
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
}

// The CPU time of an empty frame, which the per-draw figure leaves out: discarded, kept, OpenGL.
double gEmptyFrameCpu[3] = {-1, -1, -1};

void Frame(benchmark::State& state, GXHostExecutorKind kind, bool keep = false) {
  int draws = int(state.range(0));
  PinSoftwareRasteriser();
  GXHostSetExecutor(kind);
  GXInit(gFifo, sizeof(gFifo));
  GXHostKeepCommands(keep);
  int mode = kind == kGXHostGL ? 2 : keep ? 1 : 0;
  if (GXHostRunningExecutor() != kind) {
    state.SkipWithError("OpenGL cannot be had");
    return;
  }
  SetUpFrame();
  RecordFrame(draws);  // programs compiled and textures uploaded before timing
  double cpu0 = ProcessCpuSeconds();
  uint64_t wakeups0 = GXHostGpuWakeups();
  for (auto _ : state) RecordFrame(draws);
  double cpu = (ProcessCpuSeconds() - cpu0) / double(state.iterations());
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["wakeups_a_frame"] = double(GXHostGpuWakeups() - wakeups0) / double(state.iterations());
  if (draws == 0) gEmptyFrameCpu[mode] = cpu;
  if (draws > 0 && gEmptyFrameCpu[mode] >= 0) state.counters["cpu_us_a_draw"] = (cpu - gEmptyFrameCpu[mode]) * 1e6 / draws;
  state.SetItemsProcessed(state.iterations() * draws);
  GXHostKeepCommands(false);
}

void BM_FrameOfDrawsNullExecutor(benchmark::State& state) { Frame(state, kGXHostNull); }
BENCHMARK(BM_FrameOfDrawsNullExecutor)->Arg(0)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Recorded and kept: every record is also copied by the executor.
void BM_FrameOfDrawsNullExecutorKept(benchmark::State& state) { Frame(state, kGXHostNull, true); }
BENCHMARK(BM_FrameOfDrawsNullExecutorKept)->Arg(0)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameOfDrawsOpenGLSoftwareTwoThreads(benchmark::State& state) { Frame(state, kGXHostGL); }
BENCHMARK(BM_FrameOfDrawsOpenGLSoftwareTwoThreads)
    ->Arg(0)
    ->Arg(100)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The rasteriser's floor: the recorded frame's quads in one OpenGL draw of their own, nothing of the
// graphics stand-in in between.
double gEmptyRawFrameCpu = -1;
void BM_QuadsInOneOpenGLDrawSoftwareTwoThreads(benchmark::State& state) {
  int quads = int(state.range(0));
  PinSoftwareRasteriser();
  RawGLQuads gl;
  std::string error;
  if (!gl.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  gl.SetQuads(quads);
  gl.Frame();
  double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) gl.Frame();
  double cpu = (ProcessCpuSeconds() - cpu0) / double(state.iterations());
  gl.Stop();
  state.counters["cpu_ms"] = cpu * 1e3;
  if (quads == 0) gEmptyRawFrameCpu = cpu;
  if (quads > 0 && gEmptyRawFrameCpu >= 0) state.counters["cpu_us_a_quad"] = (cpu - gEmptyRawFrameCpu) * 1e6 / quads;
  state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_QuadsInOneOpenGLDrawSoftwareTwoThreads)
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Static meshes: 100 display lists of strips (a grid of 12 x 8 quads each, 8 strips of 26
// vertices) over indexed arrays laid out as the console back-end lays them out (positions and
// byte normals in 16 bytes, colours and short texture coordinates in 8), each called once a frame
// under its own matrix. Unchanged from frame to frame (0: the lists keep their vertices on the
// GPU), or with every array rewritten each frame (1: as skinned meshes are, decoded and sent
// again each time). Items are vertices drawn.
constexpr int kMeshes = 100, kGridW = 12, kGridH = 8, kMeshVerts = (kGridW + 1) * (kGridH + 1);
alignas(32) uint8_t gPosNrm[kMeshes][kMeshVerts][16];
alignas(32) uint8_t gColorUV[kMeshes][kMeshVerts][8];
alignas(32) uint8_t gLists[kMeshes][2048];
uint32_t gListSize[kMeshes];

void PutBe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

void MakeMeshes() {
  GXClearVtxDesc();
  for (int a : {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0}) GXSetVtxDesc(uint32_t(a), GX_INDEX16);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_S16, 9);
  for (int m = 0; m < kMeshes; m++) {
    for (int v = 0; v < kMeshVerts; v++) {
      float xyz[3] = {float(v % (kGridW + 1)) * 2, float(v / (kGridW + 1)) * 2, float(1 + m % 50)};
      for (int c = 0; c < 3; c++) PutBe(gPosNrm[m][v] + 4 * c, std::bit_cast<uint32_t>(xyz[c]), 4);
      gPosNrm[m][v][12] = 0, gPosNrm[m][v][13] = 0, gPosNrm[m][v][14] = 64;
      gColorUV[m][v][0] = uint8_t(m), gColorUV[m][v][1] = uint8_t(v), gColorUV[m][v][2] = 200, gColorUV[m][v][3] = 255;
      PutBe(gColorUV[m][v] + 4, uint32_t(v % (kGridW + 1)) << 9, 2);
      PutBe(gColorUV[m][v] + 6, uint32_t(v / (kGridW + 1)) << 9, 2);
    }
    GXBeginDisplayList(gLists[m], sizeof(gLists[m]));
    for (int row = 0; row < kGridH; row++) {
      GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT1, 2 * (kGridW + 1));
      for (int col = 0; col <= kGridW; col++) {
        for (int r : {row + 1, row}) {
          uint16_t i = uint16_t(r * (kGridW + 1) + col);
          GXPosition1x16(i);
          GXNormal1x16(i);
          GXColor1x16(i);
          GXTexCoord1x16(i);
        }
      }
      GXEnd();
    }
    gListSize[m] = GXEndDisplayList();
  }
}

void RecordMeshFrame(bool rewrite, int frame) {
  Mtx m;
  for (int i = 0; i < kMeshes; i++) {
    if (rewrite) {
      for (auto& v : gColorUV[i]) v[1] = uint8_t(frame);
    }
    GXSetArray(GX_VA_POS, gPosNrm[i], 16);
    GXSetArray(GX_VA_NRM, gPosNrm[i][0] + 12, 16);
    GXSetArray(GX_VA_CLR0, gColorUV[i], 8);
    GXSetArray(GX_VA_TEX0, gColorUV[i][0] + 4, 8);
    PSMTXTrans(m, float((i * 37) % 584), float((i * 53) % 440), 0);
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXCallDisplayList(gLists[i], gListSize[i]);
  }
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
}

void BM_StaticMeshesOpenGLSoftwareTwoThreads(benchmark::State& state) {
  bool rewrite = state.range(0) != 0;
  PinSoftwareRasteriser();
  GXHostSetExecutor(kGXHostGL);
  GXInit(gFifo, sizeof(gFifo));
  if (GXHostRunningExecutor() != kGXHostGL) {
    state.SkipWithError("OpenGL cannot be had");
    return;
  }
  SetUpFrame();
  MakeMeshes();
  int frame = 0;
  for (int i = 0; i < 3; i++) RecordMeshFrame(rewrite, frame++);
  GXHostStats before = GXHostGetStats();
  double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) RecordMeshFrame(rewrite, frame++);
  double n = double(state.iterations());
  GXHostStats after = GXHostGetStats();
  state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu0) / n * 1e3;
  state.counters["kept_draws_a_frame"] = double(after.keptDraws - before.keptDraws) / n;
  state.counters["gl_draws_a_frame"] = double(after.batches - before.batches) / n;
  state.SetItemsProcessed(state.iterations() * kMeshes * kGridH * 2 * (kGridW + 1));
  SetUpFrame();
}
BENCHMARK(BM_StaticMeshesOpenGLSoftwareTwoThreads)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The hash every kept display list's arrays (and every texture's bytes) are checked by each time
// they are used, over 64 KB; beside it the one multiply chain it was, each step waiting on the
// one before (the peer).
std::vector<uint8_t> HashInput() {
  std::vector<uint8_t> bytes(64 << 10);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 131 + (i >> 9));
  return bytes;
}

void BM_HashBytes(benchmark::State& state) {
  std::vector<uint8_t> bytes = HashInput();
  for (auto _ : state) benchmark::DoNotOptimize(gx::HashBytes(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_HashBytes);

uint64_t OneChainHash(const uint8_t* data, size_t size) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h = (h << 29) | (h >> 35);
  }
  for (; i < size; i++) h = (h ^ data[i]) * 0x100000001B3ull;
  return h ^ (h >> 31);
}

void BM_HashBytesOneChain(benchmark::State& state) {
  std::vector<uint8_t> bytes = HashInput();
  for (auto _ : state) benchmark::DoNotOptimize(OneChainHash(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_HashBytesOneChain);

}  // namespace
