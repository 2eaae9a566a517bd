// Graphics speed: a frame of 2,000 recorded draw calls (a matrix, a colour register and a
// textured quad each) recorded, handed to the graphics thread, run and copied out, through the
// null executor and through the OpenGL executor on Mesa's software rasteriser with two threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/mtx/MTX.h"
#include "support/SoftwareGL.h"

namespace {

alignas(32) uint8_t gFifo[0x1000];
alignas(32) uint8_t gXfb[32];
alignas(32) uint8_t gTexture[64];

constexpr int kDraws = 2000;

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

void RecordFrame() {
  Mtx m;
  for (int i = 0; i < kDraws; i++) {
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

void Frame(benchmark::State& state, GXHostExecutorKind kind) {
  PinSoftwareRasteriser();
  GXHostSetExecutor(kind);
  GXInit(gFifo, sizeof(gFifo));
  if (GXHostRunningExecutor() != kind) {
    state.SkipWithError("OpenGL cannot be had");
    return;
  }
  SetUpFrame();
  RecordFrame();  // programs compiled and textures uploaded before timing
  for (auto _ : state) RecordFrame();
  state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_FrameOf2000DrawsNullExecutor(benchmark::State& state) { Frame(state, kGXHostNull); }
BENCHMARK(BM_FrameOf2000DrawsNullExecutor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameOf2000DrawsOpenGLSoftwareTwoThreads(benchmark::State& state) { Frame(state, kGXHostGL); }
BENCHMARK(BM_FrameOf2000DrawsOpenGLSoftwareTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
