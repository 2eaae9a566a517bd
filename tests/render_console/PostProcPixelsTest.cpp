// The console's post-processing on the software rasteriser: one fixed scene of flat quads at
// three depths over a gradient, post-processed by each effect and compared (at a quarter of its
// size) with its golden picture; the split compositor's captured pictures on the frame-slicing
// cycles; and depth of field with and without its tint.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "math/Rand.h"
#include "render/Bitmap.h"
#include "render/Cam.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiDOFProc.h"
#include "render_console/WiiPostProc.h"
#include "render_console/WiiSplitPostProc.h"
#include "render_console/WiiTex.h"
#include "script/DataArray.h"
#include "sdk/mtx/MTX.h"

namespace {

// Distances 0 to 100 project linearly onto the whole depth range, as the scene's quads lie.
class LinearCam : public RndCam {
 public:
  unsigned ProjectZ(float d) override { return unsigned(std::clamp(d / 100.0f, 0.0f, 1.0f) * 16777215.0f); }
};

// A quad of one colour at depth z (0 near, 1 far), written to the depth buffer.
void DepthQuad(float x, float y, float w, float h, GXColor c, float z) {
  WiiOrthoProj ortho;
  float p[7];
  GXGetProjectionv(p);
  // Eye z straight to depth: clip z = z - 1, which the graphics processor's range puts at z.
  p[5] = 1, p[6] = -1;
  GXSetProjectionv(p);
  Mtx identity;
  PSMTXIdentity(identity);
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumIndStages(0);
  GXSetNumTevStages(1);
  GXSetTevDirect(GX_TEVSTAGE0);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXBegin(GX_QUADS, GX_VTXFMT4, 4);
  const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
  for (const auto& v : corners) {
    GXPosition3f32(v[0], v[1], z);
    GXColor4u8(c.r, c.g, c.b, c.a);
  }
  GXEnd();
}

// The fixed scene, moved by (dx, dy): a gradient left at the far depth, then near red, a
// yellow bar, a green square at the middle with a bright white one, and far blue.
void DrawScene(float dx = 0, float dy = 0) {
  static const Cvn::Color right(0.35f, 0.1f, 0.2f, 1);
  TheWiiRnd.DrawRect(Cvn::Rect(0, 0, 608, 456), Cvn::Color(0.15f, 0.1f, 0.35f, 1), nullptr, &right, nullptr);
  DepthQuad(40 + dx, 60 + dy, 160, 160, {220, 40, 40, 255}, 0.1f);
  DepthQuad(60 + dx, 300 + dy, 200, 40, {240, 220, 40, 255}, 0.3f);
  DepthQuad(220 + dx, 120 + dy, 160, 180, {40, 200, 80, 255}, 0.5f);
  DepthQuad(270 + dx, 340 + dy, 60, 60, {255, 255, 255, 255}, 0.5f);
  DepthQuad(400 + dx, 180 + dy, 160, 200, {40, 90, 230, 255}, 0.9f);
}

// Every fourth pixel's 4 x 4 box.
GXHostImage Quarter(const GXHostImage& img) {
  GXHostImage out;
  out.width = img.width / 4, out.height = img.height / 4;
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  for (int y = 0; y < out.height; y++) {
    for (int x = 0; x < out.width; x++) {
      for (int c = 0; c < 4; c++) {
        int sum = 0;
        for (int j = 0; j < 4; j++)
          for (int i = 0; i < 4; i++) sum += img.rgba[(size_t(y * 4 + j) * size_t(img.width) + size_t(x * 4 + i)) * 4 + c];
        out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4 + c] = uint8_t((sum + 8) / 16);
      }
    }
  }
  return out;
}

// A texture of the size filled by f(x, y) -> RGBA.
WiiTex* FilledTexture(int w, int h, const std::function<std::array<uint8_t, 4>(int, int)>& f) {
  auto* t = new WiiTex;
  t->SetBitmap(w, h, 32, RndTex::kRendered, false, nullptr);
  RndBitmap bm;
  t->LockBitmap(bm, 5);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      auto c = f(x, y);
      bm.SetPixelColor(x, y, c[0], c[1], c[2], c[3]);
    }
  }
  t->UnlockBitmap();
  return t;
}

class PostProcPixels : public RndPixelTest {
 protected:
  void SetUp() override {
    RndPixelTest::SetUp();
    if (IsSkipped()) return;
    // Whatever an earlier test left on screen and as the previous picture goes.
    Shot(nullptr);
  }

  void TearDown() override {
    RndPostProc::Reset();
    TheWiiRnd.SetInGame(false);
    TheWiiRnd.GetProcCounter().SetTriFrameRendering(false);
    RndPixelTest::TearDown();
  }

  WiiPostProc* Settings(std::initializer_list<std::pair<const char*, DataNode>> props) {
    auto* pp = Own(new WiiPostProc);
    for (auto& [name, value] : props) pp->SetProperty(Symbol(name), value);
    return pp;
  }

  static void SetVector(Cvn::Object* o, const char* name, float x, float y) {
    DataArrayPtr px(Symbol(name), Symbol("x")), py(Symbol(name), Symbol("y"));
    o->SetProperty(px.Ptr(), DataNode(x));
    o->SetProperty(py.Ptr(), DataNode(y));
  }

  // One frame of the scene (moved by dx, dy) with the settings selected (none when null): the
  // frame buffer once the compositor has put the picture on it.
  GXHostImage Shot(WiiPostProc* pp, float dx = 0, float dy = 0, const std::function<void()>& extra = nullptr) {
    if (pp) pp->Select();
    else RndPostProc::Reset();
    TheWiiRnd.BeginDrawing();
    if (TheWiiRnd.ProcCmds() & 1) DrawScene(dx, dy);
    if (extra) extra();
    TheWiiRnd.EndWorld();
    GXHostImage efb = Efb(0, 0, 608, 456);
    TheWiiRnd.EndDrawing();
    return efb;
  }

  // The effect on the scene, after a frame of the moved scene gave the previous picture.
  GXHostImage Effect(WiiPostProc* pp) {
    Shot(nullptr, 30, 24);
    return Quarter(Shot(pp));
  }
};

int Diff(const GXHostImage& a, const GXHostImage& b) {
  int d = 0;
  for (size_t i = 0; i < a.rgba.size(); i++) d = std::max(d, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  return d;
}

TEST_F(PostProcPixels, EveryEffectDrawsItsPicture) {
  GXHostImage plain = Effect(nullptr);
  EXPECT_TRUE(MatchesGolden("wii_pp_none", plain));
  SeedRand(53);
  WiiTex* noise = Own(FilledTexture(32, 32, [](int, int) {
    auto v = uint8_t(RandomInt(0, 256));
    return std::array<uint8_t, 4>{v, v, v, 255};
  }));
  WiiTex* gradient = Own(FilledTexture(64, 4, [](int x, int) {
    return std::array<uint8_t, 4>{uint8_t(std::min(255, x * 8)), uint8_t(std::max(0, x * 8 - 255)), uint8_t(x * 2), 255};
  }));
  WiiTex* refract = Own(FilledTexture(32, 32, [](int x, int y) {
    auto s = [](float v) { return uint8_t(128 + 120 * std::sin(v)); };
    return std::array<uint8_t, 4>{s(float(y) * 0.4f), s(float(x) * 0.4f), s(float(x + y) * 0.3f), 255};
  }));
  auto color = [](int rgb) { return DataNode(rgb); };
  struct Case {
    const char* name;
    std::function<WiiPostProc*()> make;
  };
  std::vector<Case> cases = {
      {"bloom", [&] { return Settings({{"bloom_intensity", DataNode(1.0f)}, {"bloom_threshold", DataNode(3.0f)}, {"bloom_color", color(0xFFFFFF)}}); }},
      {"posterize_4", [&] { return Settings({{"num_levels", DataNode(4.0f)}, {"min_intensity", DataNode(0.25f)}}); }},
      {"chromatic", [&] { return Settings({{"chromatic_aberration_offset", DataNode(10.0f)}}); }},
      {"noise", [&] {
         LookRand().Seed(7);
         WiiPostProc* pp = Settings({{"noise_intensity", DataNode(0.6f)}, {"noise_stationary", DataNode(1)}, {"noise_map", DataNode(noise)}});
         SetVector(pp, "noise_base_scale", 8, 6);
         return pp;
       }},
      {"gradient_map", [&] { return Settings({{"gradient_map", DataNode(gradient)}, {"gradient_map_opacity", DataNode(0.8f)}}); }},
      {"vignette", [&] { return Settings({{"vignette_intensity", DataNode(1.6f)}, {"vignette_color", color(0x000000)}}); }},
      {"light_trails", [&] { return Settings({{"bloom_intensity", DataNode(0.0f)}, {"threshold", DataNode(0.3f)}, {"duration", DataNode(1.0f)}}); }},
      {"motion_blur", [&] { return Settings({{"motion_blur_blend", DataNode(0.5f)}, {"motion_blur_weight", color(0xFFFFFF)}}); }},
      {"hall_of_time", [&] { return Settings({{"hall_of_time_rate", DataNode(2.0f)}, {"hall_of_time_color", color(0xFF8000)}, {"hall_of_time_mix", DataNode(0.3f)}}); }},
      {"kaleidoscope_2", [&] { return Settings({{"kaleidoscope_complexity", DataNode(2.0f)}}); }},
      {"kaleidoscope_2_5", [&] { return Settings({{"kaleidoscope_complexity", DataNode(2.5f)}, {"kaleidoscope_size", DataNode(0.5f)}}); }},
      {"kaleidoscope_20", [&] { return Settings({{"kaleidoscope_complexity", DataNode(20.0f)}, {"kaleidoscope_size", DataNode(0.4f)}, {"kaleidoscope_angle", DataNode(30.0f)}}); }},
      {"color_xfm_1", [&] { return Settings({{"saturation", DataNode(-60.0f)}}); }},
      {"color_xfm_2", [&] { return Settings({{"in_hi", color(0x999999)}, {"hue", DataNode(40.0f)}}); }},
      {"color_xfm_4", [&] { return Settings({{"in_hi", color(0x666666)}}); }},
      {"refraction", [&] {
         WiiPostProc* pp = Settings({{"refract_map", DataNode(refract)}, {"refract_dist", DataNode(0.03f)}});
         SetVector(pp, "refract_scale", 2, 2);
         return pp;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GXHostImage img = Effect(c.make());
    EXPECT_GT(Diff(img, plain), 20) << "the effect changes the picture";
    // A quarter-size picture: a few edge pixels may differ, none by as much as a wrong stage or
    // blend makes it.
    EXPECT_TRUE(MatchesGolden((std::string("wii_pp_") + c.name).c_str(), img, 3, 0.02, false, 48));
  }
}

TEST_F(PostProcPixels, DepthOfFieldBlursByDepthWithAndWithoutItsTint) {
  auto* dof = dynamic_cast<WiiDOFProc*>(DOFProc::Params());
  ASSERT_NE(dof, nullptr) << "the console's depth of field is the global one";
  LinearCam cam;
  // Sharp at the green square's depth (50), fully blurred at 25 and nearer and at 75 and beyond.
  dof->Set(&cam, 50, 0.5f, 1, 0);
  ASSERT_TRUE(dof->Enabled());
  // Depth 0x7FFFFF and 0x3FFFFF: the high byte and all of the middle one.
  EXPECT_FLOAT_EQ(dof->FarDepth(), 128);
  EXPECT_FLOAT_EQ(dof->NearDepth(), 64);
  GXHostImage sharp = Shot(nullptr);
  GXHostImage blurred = Quarter(sharp);
  EXPECT_TRUE(MatchesGolden("wii_dof", blurred));
  dof->SetTint(true, Cvn::Color(0.3f, 0, 0, 1));
  EXPECT_TRUE(MatchesGolden("wii_dof_tint", Quarter(Shot(nullptr))));
  dof->SetTint(false, Cvn::Color());
  dof->UnSet();
  GXHostImage off = Shot(nullptr);
  // The middle of the green square is in focus either way; the red one's edge blurs.
  EXPECT_LE(Diff(Crop(sharp, 280, 180, 40, 40), Crop(off, 280, 180, 40, 40)), 3);
  EXPECT_GT(Diff(Crop(sharp, 190, 100, 20, 40), Crop(off, 190, 100, 20, 40)), 20);
  dof->Set(&cam, 50, 0.5f, 0, 0);
  EXPECT_FALSE(dof->Enabled()) << "no maximum blur, no depth of field";
}

// Slicing: what each frame of the cycles shows and what the compositor keeps.
TEST_F(PostProcPixels, TheSlicingCyclesShowTheCapturedPictures) {
  WiiSplitPostProc* split = TheWiiRnd.SplitPostProc();
  ASSERT_NE(split, nullptr);
  GXHostImage plain = Quarter(Shot(nullptr));
  TheWiiRnd.SetInGame(true);
  // 1, 6: the world frame shows the previous picture (the scene moved); the next restores it
  // and finishes it with its own drawing.
  Shot(nullptr, 30, 24);  // the cycle's full pass
  ASSERT_EQ(TheWiiRnd.ProcCmds(), 7);
  GXHostImage moved = Quarter(Shot(nullptr, 0, 0));
  ASSERT_EQ(TheWiiRnd.ProcCmds(), 1);
  EXPECT_TRUE(MatchesGolden("wii_split_1_6_world", moved));
  EXPECT_GT(Diff(moved, plain), 20) << "the mask-1 frame shows the last finished picture";
  auto addition = [] { DepthQuad(100, 100, 400, 40, {255, 128, 0, 255}, 0.4f); };
  GXHostImage finished = Quarter(Shot(nullptr, 0, 0, addition));
  ASSERT_EQ(TheWiiRnd.ProcCmds(), 6);
  EXPECT_TRUE(split->WorldCaptured());
  EXPECT_TRUE(MatchesGolden("wii_split_1_6_post", finished)) << "the restored world, the bar hidden behind the near red";

  // 1, 4, 2.
  TheWiiRnd.GetProcCounter().SetTriFrameRendering(true);
  TheWiiRnd.GetProcCounter().Reset();
  Shot(nullptr, 30, 24);
  ASSERT_EQ(TheWiiRnd.ProcCmds(), 7);
  std::vector<GXHostImage> shots;
  for (int i = 0; i < 3; i++) shots.push_back(Quarter(Shot(nullptr, 0, 0, i == 1 ? std::function<void()>(addition) : nullptr)));
  EXPECT_EQ(TheWiiRnd.ProcCmds(), 2);
  EXPECT_TRUE(MatchesGolden("wii_split_1_4_2_world", shots[0]));
  EXPECT_TRUE(MatchesGolden("wii_split_1_4_2_add", shots[1]));
  EXPECT_TRUE(MatchesGolden("wii_split_1_4_2_post", shots[2]));
  EXPECT_LE(Diff(shots[0], shots[1]), 3) << "the screen keeps the last picture until one is finished";
  EXPECT_GT(Diff(shots[2], shots[1]), 20);
}

}  // namespace
