// The OpenGL executor's pixels on the software rasteriser: positions, depth, culling, the colour
// stages against their formulas, textures, blending, alpha compare and the copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sdk/gx/GX.h"
#include "sdk/gx/GXGLShader.h"
#include "sdk/gx/GXHost.h"
#include "sdk/mtx/MTX.h"
#include "support/SoftwareGL.h"
#include "support/TevReference.h"

namespace {

alignas(32) uint8_t gFifo[0x10000];
alignas(32) uint8_t gXfb[64];  // the video frame buffer's identity; its pixels live in the executor

class GXPixels : public testing::Test {
 protected:
  static void SetUpTestSuite() { UseSoftwareGL(); }

  void SetUp() override {
    GXHostSetManualGpu(false);
    GXInit(gFifo, sizeof(gFifo));
    if (GXHostRunningExecutor() != kGXHostGL) GTEST_SKIP() << "OpenGL cannot be had: " << GXHostExecutorError();
    // Screen pixels: an orthographic projection over 640 x 480, rows from the top.
    Mtx44 ortho;
    C_MTXOrtho(ortho, 0, 480, 0, 640, 0, -100);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    GXSetCullMode(GX_CULL_NONE);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    Clear();
  }

  // Clears the embedded frame buffer by a copy that throws its picture away.
  void Clear() {
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(gXfb, GX_TRUE);
  }

  void Quad(float x0, float y0, float x1, float y1, float z, GXColor c) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
      GXPosition3f32(x, y, z);
      GXColor4u8(c.r, c.g, c.b, c.a);
    }
    GXEnd();
  }

  // The picture, copied out to the video frame buffer.
  GXHostImage Picture(int w = 640, int h = 480) {
    GXSetDispCopySrc(0, 0, uint16_t(w), uint16_t(h));
    GXSetDispCopyDst(uint16_t(w), uint16_t(h));
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(gXfb, GX_FALSE);
    GXDrawDone();
    GXHostImage img;
    EXPECT_TRUE(GXHostReadXfb(gXfb, img));
    return img;
  }

  // Position, colour and texture coordinates, all direct: format 2.
  static void TexturedFormat() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  }

  static void TexturedQuad(float x0, float y0, float x1, float y1, GXColor c) {
    GXBegin(GX_QUADS, GX_VTXFMT2, 4);
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    int i = 0;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
      GXPosition3f32(x, y, 1);
      GXColor4u8(c.r, c.g, c.b, c.a);
      GXTexCoord2f32(st[i][0], st[i][1]);
      i++;
    }
    GXEnd();
  }

  // A 4 x 4 texture of one colour, in the 32-bit tiled format, on map 0.
  static void SolidTexture(uint8_t* tile, GXColor c) {
    for (int i = 0; i < 16; i++) {
      tile[2 * i] = c.a, tile[2 * i + 1] = c.r;
      tile[32 + 2 * i] = c.g, tile[32 + 2 * i + 1] = c.b;
    }
    GXTexObj obj;
    GXInitTexObj(&obj, tile, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
  }

  // The stages drawn over a quad of the inputs' rasterised colour and texel, with their
  // registers, konstants and swap tables: the pixel the frame buffer gets.
  std::array<int, 4> DrawStages(const std::vector<TevStageSetup>& stages, const TevInputs& in) {
    alignas(32) static uint8_t tile[64];
    SetUp();
    TexturedFormat();
    SolidTexture(tile, GXColor{uint8_t(in.tex[0]), uint8_t(in.tex[1]), uint8_t(in.tex[2]), uint8_t(in.tex[3])});
    for (int i = 0; i < 4; i++) {
      GXSetTevColorS10(GX_TEVPREV + i, GXColorS10{int16_t(in.reg[i][0]), int16_t(in.reg[i][1]), int16_t(in.reg[i][2]),
                                                  int16_t(in.reg[i][3])});
      GXSetTevKColor(i, GXColor{uint8_t(in.konst[i][0]), uint8_t(in.konst[i][1]), uint8_t(in.konst[i][2]),
                                uint8_t(in.konst[i][3])});
      GXSetTevSwapModeTable(i, in.swap[i][0], in.swap[i][1], in.swap[i][2], in.swap[i][3]);
    }
    GXSetNumTevStages(uint8_t(stages.size()));
    for (size_t i = 0; i < stages.size(); i++) {
      const TevStageSetup& st = stages[i];
      uint32_t id = uint32_t(i);
      GXSetTevOrder(id, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
      GXSetTevColorIn(id, st.colorIn[0], st.colorIn[1], st.colorIn[2], st.colorIn[3]);
      GXSetTevAlphaIn(id, st.alphaIn[0], st.alphaIn[1], st.alphaIn[2], st.alphaIn[3]);
      GXSetTevColorOp(id, st.colorOp, st.colorBias, st.colorScale, st.colorClamp, st.colorOut);
      GXSetTevAlphaOp(id, st.alphaOp, st.alphaBias, st.alphaScale, st.alphaClamp, st.alphaOut);
      GXSetTevKColorSel(id, st.kcsel);
      GXSetTevKAlphaSel(id, st.kasel);
      GXSetTevSwapMode(id, st.rasSwap, st.texSwap);
    }
    // The picture's alpha is the blend's: the stage's alpha reaches the frame buffer only through
    // a blend of it over black.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    TexturedQuad(0, 0, 16, 16, GXColor{uint8_t(in.ras[0]), uint8_t(in.ras[1]), uint8_t(in.ras[2]), uint8_t(in.ras[3])});
    GXDrawDone();
    GXHostImage efb;
    std::array<int, 4> px{-1, -1, -1, -1};
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    if (!GXHostReadEfb(efb)) {
      ADD_FAILURE() << "no frame buffer to read";
      return px;
    }
    const uint8_t* p = &efb.rgba[(8 * size_t(efb.width) + 8) * 4];
    for (int ch = 0; ch < 4; ch++) px[ch] = p[ch];
    return px;
  }

  static GXColor At(const GXHostImage& img, int x, int y) {
    const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return GXColor{p[0], p[1], p[2], p[3]};
  }
};

bool Same(GXColor a, GXColor b, int tolerance = 0) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance;
}

}  // namespace

TEST_F(GXPixels, AQuadCoversItsPixelsWithRowsFromTheTop) {
  Quad(10, 20, 30, 50, 1, GXColor{255, 0, 0, 255});
  GXHostImage img = Picture();
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  EXPECT_TRUE(Same(At(img, 10, 20), GXColor{255, 0, 0, 255}));
  EXPECT_TRUE(Same(At(img, 29, 49), GXColor{255, 0, 0, 255}));
  EXPECT_TRUE(Same(At(img, 30, 49), GXColor{0, 0, 0, 255}));
  EXPECT_TRUE(Same(At(img, 29, 50), GXColor{0, 0, 0, 255}));
  EXPECT_TRUE(Same(At(img, 9, 20), GXColor{0, 0, 0, 255}));
  EXPECT_TRUE(Same(At(img, 10, 19), GXColor{0, 0, 0, 255}));
}

TEST_F(GXPixels, ColourStagesMatchTheirFormulas) {
  using S = TevStageSetup;
  auto stage = [](std::initializer_list<uint8_t> c, std::initializer_list<uint8_t> a) {
    S s;
    std::copy(c.begin(), c.end(), s.colorIn);
    std::copy(a.begin(), a.end(), s.alphaIn);
    return s;
  };
  struct Case {
    const char* what;
    std::vector<S> stages;
  };
  std::vector<Case> cases;
  cases.push_back({"texture times colour", {stage({GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                                                  {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO})}});
  cases.push_back({"a register lerped to the texture by the colour's alpha",
                   {stage({GX_CC_C0, GX_CC_TEXC, GX_CC_RASA, GX_CC_ZERO}, {GX_CA_A0, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO})}});
  {
    S s = stage({GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_RASA});
    s.colorOp = GX_TEV_SUB, s.colorBias = GX_TB_ADDHALF, s.colorScale = GX_CS_SCALE_2;
    s.alphaScale = GX_CS_DIVIDE_2;
    s.kasel = GX_TEV_KASEL_3_8;
    cases.push_back({"subtracted, biased, scaled", {s}});
  }
  {
    // Unclamped below zero into register 1, then raised by the next stage.
    S a = stage({GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA});
    a.colorIn[0] = GX_CC_ZERO, a.colorIn[1] = GX_CC_TEXC, a.colorIn[2] = GX_CC_ONE, a.colorIn[3] = GX_CC_ZERO;
    a.colorOp = GX_TEV_SUB, a.colorClamp = 0, a.colorOut = GX_TEVREG1;
    S b = stage({GX_CC_ZERO, GX_CC_RASC, GX_CC_ONE, GX_CC_C1}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
    b.colorScale = GX_CS_SCALE_2;
    cases.push_back({"a signed register between two stages", {a, b}});
  }
  {
    S s = stage({GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST});
    s.kcsel = GX_TEV_KCSEL_K1_G, s.kasel = GX_TEV_KASEL_K2_A;
    cases.push_back({"konstant channels broadcast", {s}});
    s.kcsel = GX_TEV_KCSEL_K3, s.kasel = GX_TEV_KASEL_5_8;
    cases.push_back({"a konstant colour and a fraction", {s}});
  }
  {
    S s = stage({GX_CC_RASC, GX_CC_TEXC, GX_CC_C2, GX_CC_ZERO}, {GX_CA_TEXA, GX_CA_RASA, GX_CA_A2, GX_CA_ZERO});
    s.colorOp = GX_TEV_COMP_RGB8_GT, s.alphaOp = GX_TEV_COMP_A8_GT;
    cases.push_back({"compared per channel", {s}});
    s.colorOp = GX_TEV_COMP_BGR24_GT;
    cases.push_back({"compared as 24 bits", {s}});
    // The alpha's 24-bit compare weighs the colour inputs, as light trails rely on.
    s.alphaOp = GX_TEV_COMP_BGR24_GT;
    cases.push_back({"alpha by the colours compared as 24 bits", {s}});
    s.colorIn[0] = GX_CC_TEXC, s.colorIn[1] = GX_CC_RASC;
    cases.push_back({"alpha by the colours compared the other way", {s}});
  }
  {
    S s = stage({GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
    s.rasSwap = 2, s.texSwap = 3;
    cases.push_back({"swapped channels", {s}});
  }

  TevInputs in;
  in.ras = {200, 90, 30, 160};
  in.tex = {60, 180, 250, 100};
  in.reg[0] = {10, 20, 30, 40};
  in.reg[1] = {250, 5, 128, 77};
  in.reg[2] = {0, 0, 0, 0};
  in.reg[3] = {100, 180, 20, 60};
  in.konst[0] = {1, 2, 3, 4};
  in.konst[1] = {11, 222, 33, 44};
  in.konst[2] = {55, 66, 77, 201};
  in.konst[3] = {123, 45, 67, 89};
  // Swap table 2 turns (r, g, b) into (g, b, r); table 3 broadcasts blue.
  const uint8_t swaps[4][4] = {{0, 1, 2, 3}, {1, 1, 1, 3}, {1, 2, 0, 3}, {2, 2, 2, 2}};
  std::memcpy(in.swap, swaps, sizeof(swaps));

  for (const Case& c : cases) {
    std::array<int, 4> got = DrawStages(c.stages, in);
    std::array<int, 4> want = TevEvaluate(c.stages, in);
    for (int ch = 0; ch < 4; ch++) EXPECT_NEAR(got[ch], want[ch], 1) << c.what << ", channel " << ch;
  }
}

// Worked by hand from the formula, (d +/- (a (1 - c) + b c) + bias) * scale with c as c / 255,
// rounded once: the evaluator and the program both give these, to the unit.
TEST_F(GXPixels, ScaledStagesRoundOnceAsTheirFormulaAsks) {
  using S = TevStageSetup;
  struct Case {
    const char* what;
    S stage;
    TevInputs in;
    std::array<int, 4> want;
  };
  TevInputs ct;  // the colour transform's: the diagonal in register 0, the offset in register 1
  ct.ras = {0, 0, 0, 255};
  ct.reg[0] = {200, 100, 37, 0};
  ct.reg[1] = {63, 40, 63, 0};
  ct.reg[2] = {0, 10, 20, 0};
  TevInputs ctSub = ct;
  ctSub.reg[2] = {100, 60, 30, 0};
  TevInputs mod;
  mod.tex = {60, 180, 250, 255};
  mod.ras = {200, 90, 30, 161};
  auto inputs = [](S& st, int a, int b, int c, int d) {
    st.colorIn[0] = uint8_t(a), st.colorIn[1] = uint8_t(b), st.colorIn[2] = uint8_t(c), st.colorIn[3] = uint8_t(d);
  };
  S transform;
  inputs(transform, GX_CC_ZERO, GX_CC_C0, GX_CC_CPREV, GX_CC_C1);
  transform.colorScale = GX_CS_SCALE_4;
  S transformSub = transform;
  transformSub.colorOp = GX_TEV_SUB;
  S modulate;
  inputs(modulate, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  S twice = modulate, half = modulate;
  twice.colorScale = GX_CS_SCALE_2;
  half.colorScale = GX_CS_DIVIDE_2;
  half.alphaScale = GX_CS_DIVIDE_2;
  const Case cases[] = {
      // r: 63 * 200 / 255 = 49.41, * 4 = 197.6; g: (10 + 15.69) * 4 = 102.7; b: (20 + 9.14) * 4 = 116.6
      {"the colour transform, x 4 added", transform, ct, {198, 103, 117, 255}},
      // r: (100 - 49.41) * 4 = 202.4; g: (60 - 15.69) * 4 = 177.3; b: (30 - 9.14) * 4 = 83.4
      {"the colour transform, x 4 subtracted", transformSub, ctSub, {202, 177, 83, 255}},
      // 60 * 200 / 255 = 47.06; 180 * 90 / 255 = 63.53; 250 * 30 / 255 = 29.41
      {"a texture times a colour", modulate, mod, {47, 64, 29, 161}},
      {"the same, x 2", twice, mod, {94, 127, 59, 161}},
      // and halved: 23.53, 31.76, 14.71; the alpha 161 / 2 = 80.5 goes up
      {"the same, halved", half, mod, {24, 32, 15, 81}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TevEvaluate({c.stage}, c.in), c.want) << c.what;
    EXPECT_EQ(DrawStages({c.stage}, c.in), c.want) << c.what << ": the generated program";
  }
}

TEST_F(GXPixels, DepthKeepsTheConsolesConventionIn24Bits) {
  // Orthographic, near 0 and far -100: z 50 lies half way.
  Quad(0, 0, 8, 8, 50, GXColor{255, 255, 255, 255});
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  Quad(0, 0, 8, 8, 50, GXColor{255, 255, 255, 255});
  Mtx44 persp;
  C_MTXPerspective(persp, 90, 1, 1, 100);
  GXSetProjection(persp, GX_PERSPECTIVE);
  // At z -2 (eye space) the depth is (z_clip / w + 1) of the projection.
  Quad(-1, -1, 1, 1, -2, GXColor{255, 255, 255, 255});
  uint32_t mid = 0, near = 0;
  GXDrawDone();
  GXPeekZ(4, 4, &mid);
  GXPeekZ(320, 240, &near);
  EXPECT_NEAR(double(mid), 0.5 * 0xFFFFFF, 2);
  double zc = (-1.0 / 99.0) * -2.0 + (-100.0 / 99.0);
  EXPECT_NEAR(double(near), (zc / 2.0 + 1.0) * 0xFFFFFF, 16);
  uint32_t untouched = 0;
  GXPeekZ(600, 400, &untouched);
  EXPECT_EQ(untouched, 0xFFFFFFu);
}

TEST_F(GXPixels, FrontFacesRunClockwiseOnTheScreen) {
  auto triangle = [] {
    // Clockwise as seen on the screen (rows from the top).
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (auto [x, y] : {std::pair{10.0f, 10.0f}, {40.0f, 10.0f}, {10.0f, 40.0f}}) {
      GXPosition3f32(x, y, 1);
      GXColor4u8(0, 255, 0, 255);
    }
    GXEnd();
  };
  GXSetCullMode(GX_CULL_FRONT);
  triangle();
  EXPECT_TRUE(Same(At(Picture(), 15, 15), GXColor{0, 0, 0, 255}));
  Clear();
  GXSetCullMode(GX_CULL_BACK);
  triangle();
  EXPECT_TRUE(Same(At(Picture(), 15, 15), GXColor{0, 255, 0, 255}));
}

TEST_F(GXPixels, TexturesAreDecodedOnceAndAgainOnlyWhenTheirMemoryChangedAfterAnInvalidation) {
  alignas(32) static uint8_t tile[64];
  TexturedFormat();
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  SolidTexture(tile, GXColor{255, 0, 0, 255});
  GXHostStats before = GXHostGetStats();
  TexturedQuad(0, 0, 8, 8, GXColor{255, 255, 255, 255});
  EXPECT_TRUE(Same(At(Picture(), 4, 4), GXColor{255, 0, 0, 255}));
  GXHostStats once = GXHostGetStats();
  EXPECT_EQ(once.textureUploads, before.textureUploads + 1);

  GXInvalidateTexAll();
  TexturedQuad(0, 0, 8, 8, GXColor{255, 255, 255, 255});
  EXPECT_TRUE(Same(At(Picture(), 4, 4), GXColor{255, 0, 0, 255}));
  EXPECT_EQ(GXHostGetStats().textureUploads, once.textureUploads);

  // The graphics processor reads memory when it draws: a change shows once the cache is invalidated.
  SolidTexture(tile, GXColor{0, 0, 255, 255});
  TexturedQuad(0, 0, 8, 8, GXColor{255, 255, 255, 255});
  EXPECT_TRUE(Same(At(Picture(), 4, 4), GXColor{255, 0, 0, 255}));
  GXInvalidateTexAll();
  TexturedQuad(0, 0, 8, 8, GXColor{255, 255, 255, 255});
  EXPECT_TRUE(Same(At(Picture(), 4, 4), GXColor{0, 0, 255, 255}));
  EXPECT_EQ(GXHostGetStats().textureUploads, once.textureUploads + 1);
  // The same state asks for no new program.
  int programs = GXHostGetStats().programs;
  TexturedQuad(0, 0, 8, 8, GXColor{255, 255, 255, 255});
  GXDrawDone();
  EXPECT_EQ(GXHostGetStats().programs, programs);
}

TEST_F(GXPixels, BlendingAlphaCompareAndUpdateMasks) {
  Quad(0, 0, 64, 64, 1, GXColor{0, 0, 255, 255});
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  Quad(0, 0, 32, 32, 1, GXColor{255, 0, 0, 128});
  GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
  Quad(32, 0, 64, 32, 1, GXColor{0, 0, 55, 255});
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  // Alpha below 100 fails the compare: nothing is drawn.
  GXSetAlphaCompare(GX_GEQUAL, 100, GX_AOP_AND, GX_ALWAYS, 0);
  Quad(0, 32, 32, 64, 1, GXColor{0, 255, 0, 99});
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetColorUpdate(GX_FALSE);
  Quad(32, 32, 64, 64, 1, GXColor{0, 255, 0, 255});
  GXSetColorUpdate(GX_TRUE);
  GXHostImage img = Picture();
  EXPECT_TRUE(Same(At(img, 16, 16), GXColor{128, 0, 127, 255}, 1));
  EXPECT_TRUE(Same(At(img, 48, 16), GXColor{0, 0, 200, 255}));
  EXPECT_TRUE(Same(At(img, 16, 48), GXColor{0, 0, 255, 255}));
  EXPECT_TRUE(Same(At(img, 48, 48), GXColor{0, 0, 255, 255}));
}

// A copy's clear writes what the update masks let through, and only inside its rectangle.
TEST_F(GXPixels, ACopysClearKeepsWhatTheUpdateMasksKeep) {
  struct Case {
    uint32_t pixelFmt;
    bool color, alpha, depth;
    uint32_t clearZ;
  };
  const Case cases[] = {
      {GX_PF_RGB8_Z24, true, true, true, 0xFFFFFF},    {GX_PF_RGB8_Z24, false, false, true, 0xFFFFFF},
      {GX_PF_RGB8_Z24, true, false, false, 0xFFFFFF},  {GX_PF_RGBA6_Z24, true, false, true, 0xFFFFFF},
      {GX_PF_RGBA6_Z24, false, true, false, 0xFFFFFF}, {GX_PF_RGBA6_Z24, false, false, true, 0xFFFFFF},
      {GX_PF_RGBA6_Z24, true, true, true, 0x123456},
  };
  alignas(32) static uint8_t copy[32 * 32 * 4];
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.pixelFmt << " colour " << c.color << " alpha " << c.alpha
                                    << " depth " << c.depth << " clear z " << c.clearZ);
    GXSetPixelFmt(c.pixelFmt, GX_ZC_LINEAR);
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    Quad(0, 0, 64, 64, 50, GXColor{10, 20, 30, 40});
    GXDrawDone();
    uint32_t drawnZ = 0;
    GXPeekZ(10, 10, &drawnZ);
    GXSetColorUpdate(c.color);
    GXSetAlphaUpdate(c.alpha);
    GXSetZMode(GX_TRUE, GX_ALWAYS, c.depth);
    GXSetCopyClear(GXColor{200, 100, 50, 60}, c.clearZ);
    GXSetTexCopySrc(0, 0, 32, 32);
    GXSetTexCopyDst(32, 32, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(copy, GX_TRUE);
    GXDrawDone();
    GXHostImage efb;
    ASSERT_TRUE(GXHostReadEfb(efb));
    uint32_t z = 0, outsideZ = 0;
    GXPeekZ(10, 10, &z);
    GXPeekZ(40, 40, &outsideZ);
    bool alphaBuffer = c.pixelFmt == GX_PF_RGBA6_Z24;
    GXColor drawn{10, 20, 30, uint8_t(alphaBuffer ? 40 : 255)};
    GXColor want = c.color ? GXColor{200, 100, 50, drawn.a} : drawn;
    want.a = !alphaBuffer ? 255 : c.alpha ? 60 : 40;
    GXColor got = At(efb, 10, 10);
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(z, c.depth ? c.clearZ : drawnZ);
    GXColor outside = At(efb, 40, 40);
    EXPECT_EQ(outside.r, 10);
    EXPECT_EQ(outside.a, drawn.a);
    EXPECT_EQ(outsideZ, drawnZ);
  }
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
}

// A converted copy that clears its source holds the pixels from before the clear, taken from its
// own rectangle: two halves of different colour and depth, away from the frame buffer's corner.
TEST_F(GXPixels, AConvertedCopyThatClearsHoldsItsRectangleFromBeforeTheClear) {
  struct Case {
    const char* name;
    uint32_t format;
    bool half;
  };
  const Case cases[] = {
      {"intensity", GX_TF_I8, false},
      {"colour halved", GX_TF_RGBA8, true},
      {"depth", GX_TF_Z24X8, false},
  };
  const int x0 = 40, y0 = 24, w = 32, h = 32;
  alignas(32) static uint8_t copy[32 * 32 * 4];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    // The frame buffer's alpha not whole everywhere, so a colour copy is a pass and not texels.
    Quad(0, 0, 8, 8, 10, GXColor{1, 2, 3, 0});
    Quad(x0, y0, x0 + w / 2, y0 + h, 20, GXColor{255, 255, 255, 255});
    Quad(x0 + w / 2, y0, x0 + w, y0 + h, 70, GXColor{0, 0, 200, 255});
    GXDrawDone();
    uint32_t leftZ = 0, rightZ = 0;
    GXPeekZ(x0 + 4, y0 + 4, &leftZ);
    GXPeekZ(x0 + w - 4, y0 + 4, &rightZ);
    GXSetCopyClear(GXColor{9, 9, 9, 255}, 0xFFFFFF);
    GXSetTexCopySrc(x0, y0, w, h);
    int dw = c.half ? w / 2 : w, dh = c.half ? h / 2 : h;
    GXSetTexCopyDst(uint16_t(dw), uint16_t(dh), c.format, c.half ? GX_TRUE : GX_FALSE);
    GXCopyTex(copy, GX_TRUE);
    // Drawn over what the clear left, texel for texel.
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    TexturedFormat();
    GXTexObj obj;
    GXInitTexObj(&obj, copy, uint16_t(dw), uint16_t(dh), c.format, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    TexturedQuad(200, 100, float(200 + dw), float(100 + dh), GXColor{255, 255, 255, 255});
    GXHostImage img = Picture();
    GXColor left = At(img, 200 + 2, 100 + dh / 2), right = At(img, 200 + dw - 2, 100 + dh / 2);
    auto bytes = [](uint32_t z) { return GXColor{uint8_t(z >> 16), uint8_t(z >> 8), uint8_t(z), 255}; };
    GXColor wantLeft = c.format == GX_TF_I8 ? GXColor{235, 235, 235, 255}
                       : c.format == GX_TF_Z24X8 ? bytes(leftZ)
                                                 : GXColor{255, 255, 255, 255};
    GXColor wantRight = c.format == GX_TF_I8 ? GXColor{36, 36, 36, 255}  // (25 · 200 + 128) / 256 + 16
                        : c.format == GX_TF_Z24X8 ? bytes(rightZ)
                                                  : GXColor{0, 0, 200, 255};
    EXPECT_TRUE(Same(left, wantLeft, 1)) << int(left.r) << " " << int(left.g) << " " << int(left.b);
    EXPECT_TRUE(Same(right, wantRight, 1)) << int(right.r) << " " << int(right.g) << " " << int(right.b);
    // The source was cleared after it was taken.
    EXPECT_TRUE(Same(At(img, x0 + 4, y0 + 4), GXColor{9, 9, 9, 255}));
    uint32_t clearedZ = 0;
    GXPeekZ(x0 + 4, y0 + 4, &clearedZ);
    EXPECT_EQ(clearedZ, 0xFFFFFFu);
  }
}

TEST_F(GXPixels, CopiesScaleHalveAndClear) {
  // The display copy makes as many lines as its scale asks.
  Quad(0, 0, 608, 456, 1, GXColor{10, 20, 30, 255});
  GXSetDispCopySrc(0, 0, 608, 456);
  uint32_t lines = GXSetDispCopyYScale(GXGetYScaleFactor(456, 540));
  GXSetDispCopyDst(608, uint16_t(lines));
  GXSetCopyClear(GXColor{200, 100, 50, 255}, 0xFFFFFF);
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
  GXHostImage xfb;
  ASSERT_TRUE(GXHostReadXfb(gXfb, xfb));
  EXPECT_EQ(xfb.width, 608);
  EXPECT_EQ(xfb.height, 540);
  EXPECT_TRUE(Same(At(xfb, 300, 539), GXColor{10, 20, 30, 255}));
  // The copy cleared what it copied, and only that.
  GXHostImage efb;
  ASSERT_TRUE(GXHostReadEfb(efb));
  EXPECT_TRUE(Same(At(efb, 607, 455), GXColor{200, 100, 50, 255}));
  EXPECT_TRUE(Same(At(efb, 620, 470), GXColor{0, 0, 0, 255}));

  // A texture copy halved through a 2 x 2 box, as intensity, then drawn as a texture.
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  Clear();
  Quad(0, 0, 1, 2, 1, GXColor{255, 255, 255, 255});  // the left column of the box white
  alignas(32) static uint8_t copy[32];
  GXSetTexCopySrc(0, 0, 2, 2);
  GXSetTexCopyDst(1, 1, GX_TF_I8, GX_TRUE);
  GXCopyTex(copy, GX_FALSE);
  TexturedFormat();
  GXTexObj obj;
  GXInitTexObj(&obj, copy, 1, 1, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  TexturedQuad(100, 100, 110, 110, GXColor{255, 255, 255, 255});
  // White is Y 235, black 16: the box averages them.
  EXPECT_TRUE(Same(At(Picture(), 105, 105), GXColor{126, 126, 126, 255}, 1));
}

TEST_F(GXPixels, AnOpaqueColourCopyHoldsAWholeAlphaWhateverTheFrameBufferHeld) {
  struct Case {
    const char* name;
    uint32_t drawnIn, copiedIn;
    int alpha;
  };
  const Case cases[] = {
      {"drawn and copied with an alpha buffer", GX_PF_RGBA6_Z24, GX_PF_RGBA6_Z24, 40},
      {"drawn with an alpha buffer, copied without", GX_PF_RGBA6_Z24, GX_PF_RGB8_Z24, 255},
      {"without an alpha buffer throughout", GX_PF_RGB8_Z24, GX_PF_RGB8_Z24, 255},
  };
  alignas(32) static uint8_t copy[32 * 32 * 4];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GXSetPixelFmt(c.drawnIn, GX_ZC_LINEAR);
    Quad(0, 0, 32, 32, 1, GXColor{10, 20, 30, 40});
    GXSetPixelFmt(c.copiedIn, GX_ZC_LINEAR);
    GXSetTexCopySrc(0, 0, 32, 32);
    GXSetTexCopyDst(32, 32, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(copy, GX_FALSE);
    // The copy drawn as it is, alpha and all, into a frame buffer that keeps alpha.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    TexturedFormat();
    GXTexObj obj;
    GXInitTexObj(&obj, copy, 32, 32, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    TexturedQuad(100, 100, 132, 132, GXColor{255, 255, 255, 255});
    GXDrawDone();
    GXHostImage efb;
    ASSERT_TRUE(GXHostReadEfb(efb));
    GXColor got = At(efb, 116, 116);
    EXPECT_TRUE(Same(got, GXColor{10, 20, 30, 0}, 1)) << int(got.r) << " " << int(got.g) << " " << int(got.b);
    EXPECT_NEAR(got.a, c.alpha, 1);
  }
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

TEST_F(GXPixels, ADisplayCopyShowsTheFrameAsItWasWhenCopied) {
  // Read after the frame buffer was cleared and drawn over, with and without the vertical filter.
  for (bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "filtered" : "unfiltered");
    Quad(0, 0, 640, 240, 1, GXColor{200, 0, 0, 255});
    Quad(0, 240, 640, 480, 1, GXColor{0, 0, 200, 255});
    const uint8_t deflicker[7] = {8, 8, 10, 12, 10, 8, 8};
    GXSetCopyFilter(GX_FALSE, nullptr, filter ? GX_TRUE : GX_FALSE, deflicker);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    GXSetDispCopyYScale(1.0f);
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    GXCopyDisp(gXfb, GX_TRUE);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    Quad(0, 0, 640, 480, 1, GXColor{0, 200, 0, 255});
    GXDrawDone();
    GXHostImage xfb;
    ASSERT_TRUE(GXHostReadXfb(gXfb, xfb));
    EXPECT_TRUE(Same(At(xfb, 320, 100), GXColor{200, 0, 0, 255}));
    EXPECT_TRUE(Same(At(xfb, 320, 300), GXColor{0, 0, 200, 255}));
    // The filter weighs the lines around the edge: a quarter of the far side's colour on each.
    GXColor above = At(xfb, 320, 239), below = At(xfb, 320, 240);
    EXPECT_TRUE(filter ? Same(above, GXColor{150, 0, 50, 255}, 1) : Same(above, GXColor{200, 0, 0, 255})) << int(above.r);
    EXPECT_TRUE(filter ? Same(below, GXColor{50, 0, 150, 255}, 1) : Same(below, GXColor{0, 0, 200, 255})) << int(below.r);
    Clear();
  }
}

// A window filters a line-for-line display copy itself: it shows the bytes the copy program
// makes for a shot, every line different from its neighbours (so that the weighed sums fall on
// every rounding, halves included), filtered or not, with either filter; the alpha the frame
// buffer held is whole on the screen as in the shot.
TEST_F(GXPixels, AShownDisplayCopyHoldsTheBytesOfTheCopyReadForAShot) {
  alignas(32) static uint8_t otherXfb[64];
  const uint8_t deflicker[7] = {8, 8, 10, 12, 10, 8, 8}, sharp[7] = {0, 0, 21, 22, 21, 0, 0},
                uneven[7] = {3, 5, 9, 17, 11, 7, 12};
  const struct {
    const char* name;
    const uint8_t* weights;
  } cases[] = {{"unfiltered", nullptr}, {"deflicker", deflicker}, {"sharp", sharp}, {"uneven", uneven}};
  GXHostSetScanoutCopies(true);
  // A frame buffer that keeps the quads' alpha.
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t seed = 12345;
    for (int y = 0; y < 480; y++) {
      for (int x = 0; x < 640; x += 80) {
        seed = seed * 1664525u + 1013904223u;
        Quad(float(x), float(y), float(x + 80), float(y + 1), 1,
             GXColor{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(seed)});
      }
    }
    GXSetCopyFilter(GX_FALSE, nullptr, c.weights ? GX_TRUE : GX_FALSE, c.weights);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(gXfb, GX_FALSE);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    GXDrawDone();
    GXHostImage shot;
    ASSERT_TRUE(GXHostReadXfb(gXfb, shot));
    // The next copy hands the window the one before.
    GXCopyDisp(otherXfb, GX_TRUE);
    GXDrawDone();
    GXHostImage shown;
    uint64_t version = 0;
    ASSERT_TRUE(GXHostScanoutCopy(gXfb, version, shown));
    ASSERT_EQ(shown.width, shot.width);
    ASSERT_EQ(shown.height, shot.height);
    size_t differ = 0, first = shot.rgba.size();
    for (size_t i = 0; i < shot.rgba.size(); i++) {
      if (shot.rgba[i] != shown.rgba[i]) {
        differ++;
        first = std::min(first, i);
      }
    }
    EXPECT_EQ(differ, 0u) << "first at byte " << first;
    EXPECT_NE(At(shown, 5, 5).r + At(shown, 5, 5).g + At(shown, 5, 5).b, 0);
  }
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXHostSetScanoutCopies(false);
}

// One draw larger than a vertex buffer, then enough draws to go round the buffers several times:
// every quad lands where it was drawn, in its own colour.
// Quads that differ only in their matrix and colour register run as one draw of the executor,
// each as it was set, as many as the slot buffer holds; a draw that changes neither takes the
// slot of the one before. A change of program or of a pixel operation starts another batch,
// setting one again as it was does not.
TEST_F(GXPixels, DrawsThatDifferOnlyInMatricesAndColoursRunAsOneEachAsItWasSet) {
  constexpr int kQuads = 300, kNewProgram = 200, kNewScissor = 250;
  auto colour = [](int i) { return GXColor{uint8_t(40 + i / 2), uint8_t(i * 7), uint8_t(255 - i / 2), 255}; };
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
  GXDrawDone();
  GXHostStats before = GXHostGetStats();
  for (int i = 0; i < kQuads; i++) {
    if (i == kNewProgram) GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C1);
    if (i == 100) GXSetScissor(0, 0, 640, 480);
    if (i == kNewScissor) GXSetScissor(0, 0, 640, 479);
    // A matrix and a colour for each pair of quads, the second drawn beside the first.
    if (i % 2 == 0) {
      Mtx m;
      PSMTXTrans(m, float(i % 20) * 8, float(i / 20) * 8, 0);
      GXLoadPosMtxImm(m, GX_PNMTX0);
      GXSetTevColor(i < kNewProgram ? GX_TEVREG0 : GX_TEVREG1, colour(i));
    }
    float x = float(i % 2) * 8;
    Quad(x, 0, x + 8, 8, 1, GXColor{0, 0, 0, 255});
  }
  GXHostImage img = Picture();
  ASSERT_EQ(img.width, 640);
  GXHostStats after = GXHostGetStats();
  EXPECT_EQ(after.draws - before.draws, kQuads);
  // Three runs of draws, of 100, 25 and 25 slots.
  constexpr int kSlots = int(gx::kSlotBufferBytes / gx::kSlotBytes);
  auto batches = [&](int slots) { return (slots + kSlots - 1) / kSlots; };
  EXPECT_EQ(after.batches - before.batches, batches(100) + batches(25) + batches(25));
  int wrong = 0, first = -1;
  for (int i = 0; i < kQuads; i++) {
    if (!Same(At(img, i % 20 * 8 + 4, i / 20 * 8 + 4), colour(i / 2 * 2))) {
      if (first < 0) first = i;
      wrong++;
    }
  }
  EXPECT_EQ(wrong, 0) << "the first wrong quad: " << first;
  EXPECT_TRUE(Same(At(img, 164, 4), GXColor{0, 0, 0, 255}));
}

// Triangle strips between batched quads: with back faces culled, a strip wound clockwise on the
// screen draws every triangle of it (the odd ones too), and the same strip wound the other way
// draws none; the quads after them draw as well.
TEST_F(GXPixels, TriangleStripsDrawEveryTriangleFacingAsWound) {
  constexpr int kStrips = 3, kQuadsAStrip = 4;
  constexpr float kW = 20, kH = 20;
  const GXColor colours[kStrips] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}};
  // Bottom then top at each column: the first triangle runs clockwise on the screen.
  auto strip = [&](float x0, float y0, GXColor c, bool clockwise) {
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, uint16_t(2 * (kQuadsAStrip + 1)));
    for (int k = 0; k <= kQuadsAStrip; k++) {
      float x = x0 + float(k) * kW;
      for (float y : clockwise ? std::array<float, 2>{y0 + kH, y0} : std::array<float, 2>{y0, y0 + kH}) {
        GXPosition3f32(x, y, 1);
        GXColor4u8(c.r, c.g, c.b, c.a);
      }
    }
    GXEnd();
  };
  GXSetCullMode(GX_CULL_BACK);
  GXDrawDone();
  GXHostStats before = GXHostGetStats();
  for (int i = 0; i < kStrips; i++) strip(10, 10 + float(i) * 30, colours[i], true);
  Quad(200, 10, 220, 30, 1, GXColor{200, 200, 0, 255});
  GXHostImage img = Picture();
  ASSERT_EQ(img.width, 640);
  GXHostStats after = GXHostGetStats();
  EXPECT_EQ(after.draws - before.draws, kStrips + 1);
  int wrong = 0;
  for (int i = 0; i < kStrips; i++) {
    for (int k = 0; k < kQuadsAStrip; k++) {
      // A point in each triangle of the quad: above its diagonal and below it.
      int x = 10 + k * int(kW), y = 10 + i * 30;
      wrong += !Same(At(img, x + 4, y + 4), colours[i]);
      wrong += !Same(At(img, x + 16, y + 16), colours[i]);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(Same(At(img, 210, 20), GXColor{200, 200, 0, 255}));
  Clear();
  strip(10, 10, colours[0], false);
  img = Picture();
  EXPECT_TRUE(Same(At(img, 14, 14), GXColor{0, 0, 0, 255}));
  EXPECT_TRUE(Same(At(img, 26, 26), GXColor{0, 0, 0, 255}));
  GXSetCullMode(GX_CULL_NONE);
}

// Triangles wholly past one side of the view are left out before the driver sees them; whatever
// reaches into it draws as before, a triangle whose corners lie past different sides too, and
// a kept display list is judged by the matrix of each call.
TEST_F(GXPixels, DrawsWhollyOutsideTheViewAreLeftOutAndTheRestDraw) {
  const GXColor red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255}, black{0, 0, 0, 255};
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    bool off;
    int x, y;  // a pixel it covers when drawn
  };
  const Case quads[] = {
      {"left of the view", -60, 100, -1, 140, true, 0, 0},
      {"right of it", 641, 100, 700, 140, true, 0, 0},
      {"above it", 100, -90, 140, -2, true, 0, 0},
      {"below it", 100, 481, 140, 600, true, 0, 0},
      {"across the left edge", -30, 100, 2, 140, false, 0, 120},
      {"across the bottom edge", 200, 470, 240, 520, false, 220, 479},
      {"across the right edge", 638, 200, 900, 240, false, 639, 220},
  };
  GXDrawDone();
  GXHostStats before = GXHostGetStats();
  int off = 0;
  // Each corner past another side, the middle of the view inside it.
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (auto [x, y] : {std::pair{-50.0f, 240.0f}, {690.0f, 200.0f}, {320.0f, 530.0f}}) {
    GXPosition3f32(x, y, 1);
    GXColor4u8(green.r, green.g, green.b, green.a);
  }
  GXEnd();
  for (const Case& q : quads) {
    Quad(q.x0, q.y0, q.x1, q.y1, 1, red);
    off += q.off;
  }
  Quad(300, 300, 310, 310, 1, blue);
  GXHostImage img = Picture();
  ASSERT_EQ(img.width, 640);
  GXHostStats after = GXHostGetStats();
  EXPECT_EQ(after.offScreenDraws - before.offScreenDraws, off);
  EXPECT_EQ(after.draws - before.draws, int(std::size(quads)) + 2);
  for (const Case& q : quads) {
    if (!q.off) { EXPECT_TRUE(Same(At(img, q.x, q.y), red)) << q.what; }
  }
  EXPECT_TRUE(Same(At(img, 320, 260), green));
  EXPECT_TRUE(Same(At(img, 305, 305), blue));

  // A strip over indexed positions, kept once its calls see it unchanged.
  alignas(32) static uint32_t pos[4][3];
  for (int v = 0; v < 4; v++) {
    const float xyz[3] = {10 + float(v % 2) * 30, 10 + float(v / 2) * 30, 1};
    for (int i = 0; i < 3; i++) pos[v][i] = __builtin_bswap32(std::bit_cast<uint32_t>(xyz[i]));
  }
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetArray(GX_VA_POS, pos, 12);
  alignas(32) static uint8_t list[128];
  GXBeginDisplayList(list, sizeof(list));
  GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT1, 4);
  for (int v : {0, 1, 2, 3}) {
    GXPosition1x8(uint8_t(v));
    GXColor4u8(blue.r, blue.g, blue.b, blue.a);
  }
  GXEnd();
  uint32_t size = GXEndDisplayList();
  ASSERT_GT(size, 0u);
  Mtx away, here;
  PSMTXTrans(away, 0, 700, 0);
  PSMTXIdentity(here);
  for (const Mtx* m : {&away, &away, &away, &here, &away, &here}) {
    Clear();
    GXLoadPosMtxImm(*m, GX_PNMTX0);
    GXCallDisplayList(list, size);
    img = Picture();
    ASSERT_EQ(img.width, 640);
    EXPECT_TRUE(Same(At(img, 25, 25), m == &here ? blue : black)) << (m == &here ? "in view" : "out of view");
  }
  EXPECT_GE(GXHostGetStats().keptDraws - after.keptDraws, 3);
  PSMTXIdentity(here);
  GXLoadPosMtxImm(here, GX_PNMTX0);
}

// Strips, fans and line strips under one state join a batch of their mode (a matrix and
// colours each), drawn in one call as the primitives they are: the picture is the one they
// make drawn each on its own, byte for byte, interpolated colours and shared edges included.
TEST_F(GXPixels, StripsFansAndLinesJoinedDrawTheirPixelsAsDrawnEachAlone) {
  constexpr int kEach = 6;
  auto colour = [](int i, int v) { return GXColor{uint8_t(30 + 37 * i + 11 * v), uint8_t(200 - 13 * v), uint8_t(90 + 29 * i), 255}; };
  auto place = [](int i, float turn) {
    Mtx m;
    PSMTXRotRad(m, 'z', turn * float(i));
    m[0][3] = 20.5f + 70.3f * float(i), m[1][3] = 30.25f;
    GXLoadPosMtxImm(m, GX_PNMTX0);
  };
  auto draw = [&](bool apart) {
    GXDrawDone();
    GXHostStats before = GXHostGetStats();
    for (int i = 0; i < kEach; i++) {
      // A scissor set again and back keeps the picture but ends the batch.
      if (apart) GXSetScissor(0, 0, 640, i % 2 ? 470 : 471);
      place(i, 0.1f);
      GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 8);
      for (int v = 0; v < 8; v++) {
        GXPosition3f32(float(v / 2) * 17.3f + float(v % 2) * 3.1f, v % 2 ? 41.7f : 0.4f, 1);
        GXColor c = colour(i, v);
        GXColor4u8(c.r, c.g, c.b, c.a);
      }
      GXEnd();
    }
    for (int i = 0; i < kEach; i++) {
      if (apart) GXSetScissor(0, 0, 640, i % 2 ? 470 : 471);
      place(i, -0.07f);
      GXBegin(GX_TRIANGLEFAN, GX_VTXFMT0, 6);
      for (int v = 0; v < 6; v++) {
        float a = float(v) * 0.5f;
        GXPosition3f32(v ? 30 * std::cos(a) : 0, 120 + (v ? 30 * std::sin(a) : 0), 1);
        GXColor c = colour(i, v);
        GXColor4u8(c.r, c.g, c.b, c.a);
      }
      GXEnd();
    }
    for (int i = 0; i < kEach; i++) {
      if (apart) GXSetScissor(0, 0, 640, i % 2 ? 470 : 471);
      place(i, 0.05f);
      GXBegin(GX_LINESTRIP, GX_VTXFMT0, 4);
      for (int v = 0; v < 4; v++) {
        GXPosition3f32(float(v) * 13.7f, 200 + float(v % 2) * 21.3f, 1);
        GXColor c = colour(i, v);
        GXColor4u8(c.r, c.g, c.b, c.a);
      }
      GXEnd();
    }
    GXHostImage img = Picture();
    GXHostStats after = GXHostGetStats();
    EXPECT_EQ(after.draws - before.draws, 3 * kEach);
    EXPECT_EQ(after.batches - before.batches, apart ? 3 * kEach : 3);
    return img;
  };
  GXHostImage joined = draw(false);
  Clear();
  GXHostImage alone = draw(true);
  ASSERT_EQ(joined.rgba.size(), alone.rgba.size());
  size_t differ = 0, lit = 0;
  for (size_t i = 0; i < joined.rgba.size(); i++) differ += joined.rgba[i] != alone.rgba[i];
  for (size_t i = 0; i < joined.rgba.size(); i += 4) lit += joined.rgba[i] | joined.rgba[i + 1] | joined.rgba[i + 2] ? 1 : 0;
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(lit, 10000u);  // the primitives drew
}

TEST_F(GXPixels, DrawsKeepTheirVerticesAsTheyGoRoundTheVertexBuffers) {
  constexpr int kBigQuads = 9000, kDraws = 40, kQuadsADraw = 1000, kQuads = kBigQuads + kDraws * kQuadsADraw;
  auto colour = [](int i) { return GXColor{uint8_t(i), uint8_t(i >> 8), 7, 255}; };
  auto quad = [&](int i) {
    float x = float(i % 640), y = float(i / 640);
    GXColor c = colour(i);
    for (auto [vx, vy] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}) {
      GXPosition3f32(vx, vy, 1);
      GXColor4u8(c.r, c.g, c.b, c.a);
    }
  };
  GXBegin(GX_QUADS, GX_VTXFMT0, uint16_t(4 * kBigQuads));
  for (int i = 0; i < kBigQuads; i++) quad(i);
  GXEnd();
  for (int d = 0; d < kDraws; d++) {
    GXBegin(GX_QUADS, GX_VTXFMT0, uint16_t(4 * kQuadsADraw));
    for (int i = 0; i < kQuadsADraw; i++) quad(kBigQuads + d * kQuadsADraw + i);
    GXEnd();
  }
  GXHostImage img = Picture();
  ASSERT_EQ(img.width, 640);
  int wrong = 0, first = -1;
  for (int i = 0; i < kQuads; i++) {
    GXColor want = colour(i), got = At(img, i % 640, i / 640);
    if (got.r != want.r || got.g != want.g || got.b != want.b) {
      if (first < 0) first = i;
      wrong++;
    }
  }
  EXPECT_EQ(wrong, 0) << "the first wrong quad: " << first;
  EXPECT_TRUE(Same(At(img, kQuads % 640, kQuads / 640), GXColor{0, 0, 0, 255}));
}

// OpenGL taking over from frames the null executor discarded starts from the whole state they
// set: the picture is the one drawn where OpenGL drew every frame.
TEST_F(GXPixels, OpenGLTakingOverFromDiscardedFramesDrawsWhatItWouldHaveDrawn) {
  auto picture = [&](GXHostExecutorKind first) {
    GXHostSetExecutor(first);
    EXPECT_EQ(GXHostCommandsDiscarded(), first == kGXHostNull);
    // The first frame sets what the second draws with and never sets: a colour register for the
    // stage's colour, the raster's alpha, a blend, a scissor.
    GXSetTevColor(GX_TEVREG0, GXColor{200, 100, 50, 255});
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetScissor(20, 10, 600, 400);
    Quad(0, 0, 640, 480, 1, GXColor{0, 0, 0, 255});
    Clear();
    GXHostSetExecutor(kGXHostGL);
    EXPECT_FALSE(GXHostCommandsDiscarded());
    Quad(0, 0, 640, 480, 1, GXColor{0, 0, 0, 255});
    Quad(100, 100, 300, 300, 1, GXColor{0, 0, 0, 128});
    return Picture();
  };
  GXHostImage drawn = picture(kGXHostGL);
  GXHostImage takenOver = picture(kGXHostNull);
  ASSERT_EQ(takenOver.width, 640);
  EXPECT_TRUE(Same(At(takenOver, 50, 50), GXColor{200, 100, 50, 255}));
  EXPECT_TRUE(Same(At(takenOver, 10, 5), GXColor{0, 0, 0, 255}));
  EXPECT_TRUE(takenOver.rgba == drawn.rgba);
}

// A display list over indexed arrays keeps its vertices on the GPU while nothing it reads
// changes, and draws what its arrays, its own bytes and the current matrix hold at each call.
TEST_F(GXPixels, AKeptDisplayListDrawsWhatItReadsAtEachCall) {
  // Two strips of one quad each, side by side: vertices 0-3 and 4-7.
  // The arrays hold the console's big-endian words.
  alignas(32) static uint32_t pos[8][3];
  alignas(32) static uint8_t clr[2][8][4];
  auto place = [](int a, float dx, GXColor left, GXColor right) {
    for (int v = 0; v < 8; v++) {
      const float xyz[3] = {dx + float(v / 4) * 40 + float(v % 2) * 30, 10 + float((v / 2) % 2) * 30, 1};
      for (int i = 0; i < 3; i++) pos[v][i] = __builtin_bswap32(std::bit_cast<uint32_t>(xyz[i]));
      GXColor c = v < 4 ? left : right;
      clr[a][v][0] = c.r, clr[a][v][1] = c.g, clr[a][v][2] = c.b, clr[a][v][3] = c.a;
    }
  };
  const GXColor red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255}, black{0, 0, 0, 255};
  place(1, 0, blue, blue);
  place(0, 0, red, green);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  alignas(32) static uint8_t list[256];
  auto record = [&](std::array<std::array<int, 4>, 2> strips) {
    GXBeginDisplayList(list, sizeof(list));
    for (const auto& strip : strips) {
      GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT1, 4);
      for (int v : strip) {
        GXPosition1x8(uint8_t(v));
        GXColor1x8(uint8_t(v));
      }
      GXEnd();
    }
    return GXEndDisplayList();
  };
  uint32_t size = record({{{0, 1, 2, 3}, {4, 5, 6, 7}}});
  ASSERT_GT(size, 0u);
  GXSetArray(GX_VA_POS, pos, 12);
  GXSetArray(GX_VA_CLR0, clr[0], 4);
  Mtx moved;
  PSMTXTrans(moved, 100, 0, 0);
  GXLoadPosMtxImm(moved, GX_PNMTX1);
  struct Case {
    const char* what;
    std::function<void()> change;
    GXColor at[3];  // at x = 25, 65 and 125
  };
  const Case cases[] = {
      {"as recorded", [] {}, {red, green, black}},
      {"a colour rewritten in place", [&] { place(0, 0, red, blue); }, {red, blue, black}},
      {"the list rewritten in place", [&] { record({{{0, 1, 2, 3}, {0, 1, 2, 3}}}); }, {red, black, black}},
      {"the positions moved in place", [&] { place(0, 100, red, blue); }, {black, black, red}},
      {"another array", [&] { GXSetArray(GX_VA_CLR0, clr[1], 4); }, {black, black, blue}},
      {"all as before",
       [&] {
         record({{{0, 1, 2, 3}, {4, 5, 6, 7}}});
         place(0, 0, red, blue);
         GXSetArray(GX_VA_CLR0, clr[0], 4);
       },
       {red, blue, black}},
      {"another current matrix", [] { GXSetCurrentMtx(GX_PNMTX1); }, {black, black, red}},
  };
  GXHostStats before = GXHostGetStats();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // The call after a change, the one that sees it unchanged, and one drawn from what it kept.
    for (int call = 0; call < 3; call++) {
      Clear();
      GXCallDisplayList(list, size);
      GXHostImage img = Picture();
      ASSERT_EQ(img.width, 640);
      for (int i = 0; i < 3; i++) {
        int x = i == 2 ? 125 : 25 + 40 * i;
        EXPECT_TRUE(Same(At(img, x, 25), c.at[i])) << "call " << call << ", x " << x;
      }
    }
  }
  GXSetCurrentMtx(GX_PNMTX0);
  EXPECT_GE(GXHostGetStats().keptDraws - before.keptDraws, 2 * int(std::size(cases)));
}
