// Console materials drawn on the software rasteriser: the colour stages a material programs give,
// on a small quad, what the reference evaluator makes of the same stages; and the pictures of
// rectangles, text and lit, fogged and textured quads against their golden images.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiTexRenderer.h"
#include "sdk/mtx/MTX.h"
#include "sdk/os/OSFont.h"
#include "render_console/WiiTex.h"
#include "script/DataArray.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXInternal.h"
#include "support/TevReference.h"

namespace {

// The fixture's helper wires the objects together by properties: the renderer is told what to
// draw, through which camera and into which texture. Each object made here goes through Own;
// `drawn` is the caller's to own.
class MatPixels : public RndPixelTest {
 protected:
  // A texture renderer drawing `drawn` through a camera of its own into a 32-wide target.
  WiiTexRenderer* TargetRenderer(RndDrawable* drawn, WiiTex*& target) {
    // Handed back through the reference, so that a caller can put the finished texture into a
    // material of its own.
    target = Own(new WiiTex);
    target->SetBitmap(32, 32, 32, RndTex::kRendered, false, nullptr);
    auto* rcam = Own(new WiiCam);
    auto* renderer = Own(new WiiTexRenderer);
    renderer->SetProperty(Symbol("draw"), DataNode(static_cast<Cvn::Object*>(drawn)));
    renderer->SetProperty(Symbol("cam"), DataNode(static_cast<Cvn::Object*>(rcam)));
    renderer->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(target)));
    return renderer;
  }
};

// Laid out in r, g, b, a order, so that callers can pick a channel by an index from 0 to 3.
std::array<int, 4> Bytes(GXColor c) { return {c.r, c.g, c.b, c.a}; }

// What the stages programmed now make of a vertex colour and the textures of the maps.
std::array<int, 4> Reference(const gx::State& s, GXColor vertex, const std::function<std::array<int, 4>(const void*)>& texel) {
  // Works from the recorded state alone: each programmed stage is copied into the evaluator's form
  // together with the rasterised colour and texel it would see. The state must be that of the
  // material in question, so call this after its Select and before anything else is selected.
  std::vector<TevStageSetup> stages;
  TevInputs in;
  // The rasterised colour a stage receives. A stage that names no channel gets zeros, and the
  // early return keeps GX_COLOR_NULL from being turned into an index.
  auto channel = [&](int chan) -> std::array<int, 4> {
    if (chan == GX_COLOR_NULL) return {0, 0, 0, 0};
    int i = chan - GX_COLOR0A0;
    std::array<int, 4> out{};
    for (int c = 0; c < 4; c++) {
      // Colour and alpha have separate controls: the colour controls come first, the alpha
      // controls two places later. For channel 1, r, g and b read chan[1] and alpha reads chan[3].
      const gx::ChanCtrl& ctl = s.chan[c < 3 ? i : 2 + i];
      int mat = ctl.matSrc == GX_SRC_VTX ? Bytes(vertex)[c] : Bytes(s.matColor[i])[c];
      int amb = ctl.ambSrc == GX_SRC_VTX ? Bytes(vertex)[c] : Bytes(s.ambColor[i])[c];
      // No light is loaded in these pictures: an enabled channel is material times ambient.
      out[c] = ctl.enable ? (mat * (amb + (amb >> 7))) >> 8 : mat;
    }
    return out;
  };
  // Only the first numTevStages entries count; later ones may still hold what an earlier material
  // programmed. The stage, its colour and its texel are pushed together, so index n means the same
  // stage in all three lists.
  for (uint32_t n = 0; n < s.numTevStages; n++) {
    const gx::TevStage& t = s.tev[n];
    TevStageSetup st;
    std::copy(t.colorIn, t.colorIn + 4, st.colorIn);
    std::copy(t.alphaIn, t.alphaIn + 4, st.alphaIn);
    st.colorOp = t.colorOp, st.colorBias = t.colorBias, st.colorScale = t.colorScale, st.colorClamp = t.colorClamp;
    st.colorOut = t.colorOut, st.alphaOp = t.alphaOp, st.alphaBias = t.alphaBias, st.alphaScale = t.alphaScale;
    st.alphaClamp = t.alphaClamp, st.alphaOut = t.alphaOut, st.kcsel = t.kcsel, st.kasel = t.kasel;
    st.rasSwap = t.rasSwap, st.texSwap = t.texSwap;
    stages.push_back(st);
    in.stageRas.push_back(channel(t.channel));
    // A stage without a texture has a map number outside the table and gets zeros instead of an
    // out-of-range read. No coordinates are passed on: the lookup knows a texture by its data
    // pointer and gives one value for all of it.
    in.stageTex.push_back(t.texMap < GX_MAX_TEXMAP ? texel(s.texMap[t.texMap].data) : std::array<int, 4>{});
  }
  for (int r = 0; r < 4; r++) {
    in.reg[r] = {s.tevReg[r].r, s.tevReg[r].g, s.tevReg[r].b, s.tevReg[r].a};
    in.konst[r] = Bytes(s.konst[r]);
    // Each of the four swap tables has four entries, one for each output channel, naming the
    // source channel it takes. Stages refer to the tables by rasSwap and texSwap.
    for (int c = 0; c < 4; c++) in.swap[r][c] = s.swap[r][c];
  }
  return TevEvaluate(stages, in);
}

// Runs in two passes over the cases. The first selects each material, records what the reference
// expects and draws a square with it; the second walks the same positions over one copy of the
// frame buffer and compares.
TEST_F(MatPixels, TheStagesAMaterialProgramsDrawWhatTheReferenceMakesOfThem) {
  // Uniform textures make the result independent of where a pixel samples. Their numbers are
  // repeated in `texel` below, so a change here needs the same change there.
  WiiTex* red = Own(SolidTexture(200, 40, 90, 255));
  WiiTex* blue = Own(SolidTexture(10, 60, 220, 128));
  WiiTex* intensity = Own(IntensityTexture(100));
  WiiTex* split = Own(SplitAlphaTexture(248, 128, 64, 160));
  auto* env = Own(new RndEnviron);
  // Different in r, g and b, so that exchanged channels would show in the lit cases.
  env->SetAmbientColor(Cvn::Color(0.5f, 0.75f, 1.0f, 1.0f));
  auto tex = [](Cvn::Object* t) { return DataNode(t); };
  // `lit` decides whether the environment is current while the material is selected.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, DataNode>> props;
    bool lit;
  };
  const std::vector<Case> cases = {
      {"the colour alone", {{"color", DataNode(0x40C080)}}, false},
      {"a texture times the colour", {{"diffuse_tex", tex(red)}, {"color", DataNode(0x80FFFF)}}, false},
      {"intensified", {{"diffuse_tex", tex(red)}, {"color", DataNode(0x808080)}, {"intensify", DataNode(1)}}, false},
      {"an intensity texture gives alpha only", {{"diffuse_tex", tex(intensity)}, {"color", DataNode(0x3060F0)}, {"alpha_cut", DataNode(1)}}, false},
      {"a separate alpha plane", {{"diffuse_tex", tex(split)}, {"alpha_cut", DataNode(1)}}, false},
      {"an emissive map", {{"diffuse_tex", tex(red)}, {"emissive_map", tex(blue)}, {"emissive_multiplier", DataNode(0.5f)}, {"color", DataNode(0x404040)}}, false},
      {"the diffuse texture as emissive", {{"diffuse_tex", tex(blue)}, {"emissive_map", tex(blue)}, {"emissive_multiplier", DataNode(0.25f)}}, false},
      {"lit by the ambient", {{"use_environ", DataNode(1)}, {"color", DataNode(0xC0C0C0)}}, true},
      {"prelit under the environment", {{"use_environ", DataNode(1)}, {"prelit", DataNode(1)}, {"diffuse_tex", tex(red)}}, true},
  };
  // Stands in for texture sampling: finds which test texture a map points at. An unknown pointer
  // gives zeros, so a stage bound to some other texture is likely to show up as a colour mismatch.
  auto texel = [&](const void* data) -> std::array<int, 4> {
    for (WiiTex* t : {red, blue}) {
      if (data == t->Texels()) return t == red ? std::array<int, 4>{200, 40, 90, 255} : std::array<int, 4>{10, 60, 220, 128};
    }
    if (data == intensity->Texels()) return {100, 100, 100, 100};
    if (data == split->Texels()) return {248, 128, 64, 255};
    // The separate alpha plane is a texture of its own that carries its value in green, so 160
    // stands in the second place and not in the fourth.
    if (data == split->AlphaObj().data) return {0, 160, 0, 255};
    return {0, 0, 0, 0};
  };
  // Must equal the white passed to DrawRect below, which is what the drawn vertices carry.
  const GXColor vertex{255, 255, 255, 255};
  TheWiiRnd.BeginDrawing();
  // Squares are 4 pixels wide and start 8 apart, so the nine cases lie at x = 16, 24, and so on to
  // 80, with gaps between them.
  int x = 16;
  std::vector<std::pair<const Case*, std::array<int, 4>>> want;
  for (const Case& c : cases) {
    WiiMat* m = Mat({});
    for (auto& [name, value] : c.props) m->SetProperty(Symbol(name), value);
    // The reference does not know what is already in the frame buffer, so all cases share one
    // blend. It is set after the case's own properties and so cannot be overridden by them.
    m->SetProperty(Symbol("blend"), DataNode(1));
    // Has to be in place before Select, since the stages read on the next lines are the ones
    // Select programs.
    RndEnviron::sCurrent = c.lit ? env : nullptr;
    m->Select();
    // The pointer into `cases` stays valid because that vector is const and outlives `want`.
    want.emplace_back(&c, Reference(gx::Rec().cpu, vertex, texel));
    // Clean and current: the rectangle draws with the state just read.
    TheWiiRnd.DrawRect(Cvn::Rect(float(x), 16, 4, 4), Cvn::Color(1, 1, 1, 1), m, nullptr, nullptr);
    x += 8;
  }
  // The pointer is static and outlasts the test, so it must not go on naming this test's
  // environment.
  RndEnviron::sCurrent = nullptr;
  GXHostImage efb = Efb();
  TheWiiRnd.EndDrawing();
  x = 16;
  for (auto& [c, expected] : want) {
    for (int py = 16; py < 20; py++) {
      for (int px = x; px < x + 4; px++) {
        const uint8_t* p = At(efb, px, py);
        // Alpha is left out of the comparison; a difference of one step is allowed for rounding.
        for (int ch = 0; ch < 3; ch++) {
          EXPECT_NEAR(p[ch], expected[ch], 1) << c->name << " at " << px << "," << py << " channel " << ch;
        }
      }
    }
    x += 8;
  }
}

// A quad in screen pixels with its normal towards the viewer, through the material's passes, the
// world transform none: the eye space is then the screen's, as the lights' positions are read.
void LitQuad(RndMat* mat, float x, float y, float w, float h, GXColor c = {255, 255, 255, 255}) {
  // Stays in scope until the function returns, so all passes of the material are drawn under the
  // same projection.
  WiiOrthoProj screen;
  Mtx identity;
  PSMTXIdentity(identity);
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXLoadNrmMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  // Cleared first: an attribute left enabled by an earlier draw would be expected in the vertex
  // stream and shift all the data after it.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  // The format number has to be the one given to GXBegin below.
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // Select programs one pass and returns the material of the next, so the quad is sent again for
  // each. The loop ends on null, or on a material that is not a WiiMat.
  for (auto* pass = dynamic_cast<WiiMat*>(mat); pass;) {
    RndMat* next = pass->Select();
    GXBegin(GX_QUADS, GX_VTXFMT5, 4);
    // Position, then texture coordinate, going top left, bottom left, bottom right, top right.
    // With x = 4, y = 100 and a size of 24 the positions are (4,100), (4,124), (28,124), (28,100).
    const float corners[4][4] = {{x, y, 0, 0}, {x, y + h, 0, 1}, {x + w, y + h, 1, 1}, {x + w, y, 1, 0}};
    for (const auto& v : corners) {
      // The order of these calls is fixed by the hardware's attribute order, and the number of
      // vertices must match the 4 given to GXBegin.
      GXPosition3f32(v[0], v[1], 0);
      GXNormal3f32(0, 0, 1);
      GXColor4u8(c.r, c.g, c.b, c.a);
      GXTexCoord2f32(v[2], v[3]);
    }
    GXEnd();
    pass = dynamic_cast<WiiMat*>(next);
  }
}

// What the texture renderer draws: a gradient over the whole target.
class GradientDrawable : public RndDrawable {
 public:
  void Highlight() override {}
  void DrawShowing() override {
    Cvn::Color a(1, 0.2f, 0, 1), b(0, 0.4f, 1, 1);
    TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), a, nullptr, &b, nullptr);
  }
};

// All pictures come from one frame, each from its own band: rectangles in rows 0 to 39, text in 44
// to 91, quads in 96 to 155, the texture renderer's target in 160 to 199. Anything moved or
// enlarged must stay within its band.
TEST_F(MatPixels, RectanglesTextAndQuadsLookAsTheyShould) {
  auto tex = [](Cvn::Object* t) { return DataNode(t); };
  TheWiiRnd.BeginDrawing();
  // Whatever an earlier test left in the frame buffer goes.
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0, 0, 0, 1), nullptr, nullptr, nullptr);
  // Rectangles of every blend over a grey band and a black one, and the two gradients.
  const Cvn::Color grey(0.5f, 0.5f, 0.5f, 1), c(0.9f, 0.3f, 0.1f, 0.5f), c2(0.1f, 0.3f, 0.9f, 1), c3(0.1f, 0.9f, 0.3f, 1);
  // The band ends at y = 12 and the squares run from 4 to 20, so each shows its blend over 8 rows
  // of grey and 8 of black.
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 136, 12), grey, nullptr, nullptr, nullptr);
  for (int blend = 0; blend < 8; blend++) {
    WiiMat* m = Mat({{"blend", DataNode(blend)}, {"z_mode", DataNode(0)}, {"use_environ", DataNode(0)}, {"prelit", DataNode(1)}});
    TheWiiRnd.DrawRect(Cvn::Rect(float(blend * 16 + 4), 4, 12, 16), c, m, nullptr, nullptr);
  }
  TheWiiRnd.DrawRect(Cvn::Rect(4, 24, 60, 12), c, nullptr, &c2, nullptr);
  TheWiiRnd.DrawRect(Cvn::Rect(72, 24, 60, 12), c, nullptr, &c2, &c3);
  EXPECT_TRUE(MatchesGolden("wii_draw_rect", Efb(0, 0, 136, 40)));

  // Text in the console font.
  Vector2 end = TheWiiRnd.DrawString("Zora 1.0\nBand!", Vector2(4, 48), Cvn::Color(1, 0.9f, 0.5f, 1), true);
  EXPECT_GT(end.x, 4);
  EXPECT_TRUE(MatchesGolden("wii_draw_string", Efb(0, 44, 136, 48)));

  // Lit, fogged, cut, emissive, rim, faded and colour-adjusted quads, 24 pixels each.
  auto* cam = Own(new WiiCam);
  cam->SetFrustum(0, 1000, 0);
  // Placed so that the eye space is the world's: the positions below are the screen's.
  cam->SetWorldXfm(WiiCam::sWiiXfm);
  cam->Select();
  auto* env = Own(new WiiEnviron);
  env->SetAmbientColor(Cvn::Color(0.2f, 0.2f, 0.2f, 1));
  auto* dir = Own(new WiiLight);
  dir->SetLightType(RndLight::kDirectional);
  dir->SetColor(Cvn::Color(1, 0.9f, 0.7f, 1));
  // Shining into the screen, tilted 0.6 radians.
  Transform tilt = {Cvn::Matrix3(Vector3(1, 0, 0), Vector3(0, std::sin(0.6f), -std::cos(0.6f)),
                                 Vector3(0, std::cos(0.6f), std::sin(0.6f))),
                    Vector3(0, 0, 0)};
  // A directional light shines along its y axis, here (0, 0.565, -0.825). Against the quads'
  // normal (0, 0, 1) that gives a cosine of about 0.825.
  dir->SetWorldXfm(tilt);
  env->AddLight(dir);
  env->Select(nullptr);
  WiiTex* red = Own(SolidTexture(200, 40, 90, 255));
  WiiTex* blue = Own(SolidTexture(10, 60, 220, 128));
  float x = 4, y = 100;
  // Columns are 28 apart for quads 24 wide: eight of them start at x = 4 to 200 and end at 224,
  // inside the 240 pixels compared.
  auto next = [&] { x += 28; };
  LitQuad(Mat({{"use_environ", DataNode(1)}, {"color", DataNode(0xFFFFFF)}}), x, y, 24, 24);
  next();
  // A point light a little above the next quad.
  auto* point = Own(new WiiLight);
  point->SetLightType(RndLight::kPoint);
  point->SetRange(200);
  point->SetColor(Cvn::Color(0.4f, 1, 0.4f, 1));
  Transform at;
  at.Reset();
  // Over the quad's centre and 40 units along its normal, towards the viewer.
  at.v = Vector3(x + 12, y + 12, 40);
  point->SetWorldXfm(at);
  auto* pointEnv = Own(new WiiEnviron);
  pointEnv->AddLight(point);
  pointEnv->Select(nullptr);
  LitQuad(Mat({{"use_environ", DataNode(1)}}), x, y, 24, 24);
  next();
  env->Select(nullptr);
  env->SetProperty(Symbol("fog_enable"), DataNode(1));
  // The quad lies at depth 0, a quarter of the way into this range: (0 + 1) / (3 + 1).
  env->SetFogRange(-1, 3);
  env->SetFogColor(Cvn::Color(0.2f, 0.4f, 0.8f, 1));
  LitQuad(Mat({{"fog", DataNode(1)}, {"color", DataNode(0xFFFFFF)}}), x, y, 24, 24);
  // Switched off again so that the fog cannot reach the quads that follow.
  env->SetProperty(Symbol("fog_enable"), DataNode(0));
  next();
  // The texture's alpha is 128: above the threshold of 100, so this quad stays, and below the 200
  // of the one beneath it, whose place should remain black.
  LitQuad(Mat({{"diffuse_tex", tex(blue)}, {"alpha_cut", DataNode(1)}, {"alpha_threshold", DataNode(100)}}), x, y, 24, 24);
  LitQuad(Mat({{"diffuse_tex", tex(blue)}, {"alpha_cut", DataNode(1)}, {"alpha_threshold", DataNode(200)}}), x, y + 28,
          24, 24);
  next();
  LitQuad(Mat({{"diffuse_tex", tex(red)}, {"emissive_map", tex(blue)}, {"emissive_multiplier", DataNode(1.0f)},
               {"color", DataNode(0x404040)}}),
          x, y, 24, 24);
  next();
  LitQuad(Mat({{"rim_always_show", DataNode(1)}, {"rim_rgb", DataNode(0xFFFFFF)}, {"color", DataNode(0x202020)}}), x, y,
          24, 24);
  next();
  // The fade quad depends on this texture, so missing texels stop the test here with a clear
  // message and not later as a picture that differs.
  ASSERT_TRUE(dynamic_cast<WiiTex*>(WiiMat::sGradientTex)->Texels()) << "the data root has the fade's gradient";
  env->SetProperty(Symbol("fade_out"), DataNode(1));
  // Half way through the fade at the quad's depth.
  env->SetProperty(Symbol("fade_start"), DataNode(-12.0f));
  env->SetProperty(Symbol("fade_end"), DataNode(12.0f));
  LitQuad(Mat({{"fade_out", DataNode(1)}, {"blend", DataNode(3)}, {"color", DataNode(0xFFFFFF)}}), x, y, 24, 24);
  env->SetProperty(Symbol("fade_out"), DataNode(0));
  next();
  env->SetProperty(Symbol("use_color_adjust"), DataNode(1));
  env->SetProperty(Symbol("contrast"), DataNode(-50.0f));
  env->SetProperty(Symbol("brightness"), DataNode(40.0f));
  LitQuad(Mat({{"color_adjust", DataNode(1)}, {"diffuse_tex", tex(red)}}), x, y, 24, 24);
  next();
  EXPECT_TRUE(MatchesGolden("wii_draw_quads", Efb(0, 96, 240, 60)));

  // A texture renderer drawing into a 32-wide target, shown by a material.
  WiiTex* target = nullptr;
  WiiTexRenderer* renderer = TargetRenderer(Own(new GradientDrawable), target);
  renderer->DrawToTexture();
  // The renderer draws through a camera of its own and has to put the previous one back, or the
  // rest of the frame would use the wrong view.
  EXPECT_EQ(RndCam::sCurrent, cam);
  // Shows the 32-wide target at twice its width.
  TheWiiRnd.DrawRect(Cvn::Rect(4, 164, 64, 32), Cvn::Color(1, 1, 1, 1), Mat({{"diffuse_tex", tex(target)}, {"use_environ", DataNode(0)}}), nullptr,
                     nullptr);
  EXPECT_TRUE(MatchesGolden("wii_texture_renderer", Efb(0, 160, 72, 40)));
  RndEnviron::sCurrent = nullptr;
  RndCam::sCurrent = nullptr;
  TheWiiRnd.EndDrawing();
}

// A texture renderer draws only when changed; frames run by the null executor keep no pixels, so
// one drawn then is drawn again with the first frame OpenGL runs, and not after.
TEST_F(MatPixels, ATextureDrawnWhileNothingKeptPixelsIsDrawnAgainOnceOpenGLRuns) {
  struct Counted : RndDrawable {
    void DrawShowing() override { mDrawn++; }
    int mDrawn = 0;
  };
  auto* drawn = Own(new Counted);
  WiiTex* target = nullptr;
  WiiTexRenderer* renderer = TargetRenderer(drawn, target);
  // The frames below never call DrawToTexture themselves; with this property the renderer is drawn
  // as part of the frame.
  renderer->SetProperty(Symbol("draw_pre_clear"), DataNode(1));
  // GXDrawDone waits until the frame's commands have been carried out, so the executor can be
  // changed between two calls.
  auto frame = [] {
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.EndDrawing();
    GXDrawDone();
    RndCam::sCurrent = nullptr;
  };
  frame();
  EXPECT_EQ(drawn->mDrawn, 1) << "drawn with the first frame";
  frame();
  EXPECT_EQ(drawn->mDrawn, 1) << "unchanged, not again";
  GXHostSetExecutor(kGXHostNull);
  // Nothing has changed yet, so this frame should not draw. Only the one after SetDirty does, and
  // the count of 2 covers both.
  frame();
  renderer->SetDirty();
  frame();
  EXPECT_EQ(drawn->mDrawn, 2) << "changed while nothing kept pixels";
  GXHostSetExecutor(kGXHostGL);
  frame();
  EXPECT_EQ(drawn->mDrawn, 3) << "drawn again once OpenGL runs";
  // One redraw is enough: the count stays at 3 once the pixels have been kept.
  frame();
  EXPECT_EQ(drawn->mDrawn, 3);
}

TEST_F(MatPixels, SteadyFramesCompileNoProgramAndMeasuringDrawsNothing) {
  WiiTex* red = Own(SolidTexture(200, 40, 90, 255));
  WiiMat* plain = Mat({{"use_environ", DataNode(0)}});
  WiiMat* textured = Mat({{"diffuse_tex", DataNode(red)}, {"blend", DataNode(3)}});
  auto frame = [&] {
    TheWiiRnd.BeginDrawing();
    TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 32, 32), Cvn::Color(1, 0, 0, 1), plain, nullptr, nullptr);
    TheWiiRnd.DrawRect(Cvn::Rect(40, 0, 32, 32), Cvn::Color(1, 1, 1, 1), textured, nullptr, nullptr);
    TheWiiRnd.DrawString("steady", Vector2(0, 40), Cvn::Color(1, 1, 1, 1), true);
    TheWiiRnd.EndDrawing();
    GXDrawDone();
  };
  // Two frames to warm up, in which the programs for rectangles, texture and text may be compiled.
  // The count taken afterwards must not move in three more.
  frame();
  frame();
  int programs = GXHostGetStats().programs;
  for (int i = 0; i < 3; i++) frame();
  EXPECT_EQ(GXHostGetStats().programs, programs);

  // Measuring gives the drawn text's pen position, and a final line feed adds no line.
  TheWiiRnd.BeginDrawing();
  int draws = GXHostGetStats().draws;
  Vector2 measured = TheWiiRnd.DrawString("two\nlines\n", Vector2(10, 20), Cvn::Color(1, 1, 1, 1), false);
  // Waits for queued commands before the count is read, so that a draw made while measuring would
  // be seen.
  GXDrawDone();
  EXPECT_EQ(GXHostGetStats().draws, draws);
  Vector2 drawn = TheWiiRnd.DrawString("two\nlines\n", Vector2(10, 20), Cvn::Color(1, 1, 1, 1), true);
  EXPECT_EQ(measured.x, drawn.x);
  EXPECT_EQ(measured.y, drawn.y);
  const OSFontHeader* font = OSGetFont();
  ASSERT_NE(font, nullptr);
  // A line is three quarters of the font's cell, in whole pixels, and the text has two lines. A
  // cell of 24 gives 18, so the pen ends at 20 + 36 = 56. The multiplication must come first, as 3
  // / 4 alone is 0 in integers.
  EXPECT_EQ(drawn.y, 20 + 2 * (font->cellHeight * 3 / 4));
  TheWiiRnd.EndDrawing();
}

}  // namespace
