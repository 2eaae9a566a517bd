// The console's cameras, lights, environments, texture renderers, textures and materials: what
// they ask of the graphics processor, read from the state the GX calls leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Rnd.h"
#include "render_console/RndTestUtil.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMovieDisplay.h"
#include "render_console/WiiTex.h"
#include "render_console/WiiTexRenderer.h"
#include "script/Dir.h"
#include "sdk/gx/GXInternal.h"
#include "util/MemStream.h"

namespace {

class SceneClasses : public RndTest, protected OwnedObjects {
 protected:
  void TearDown() override {
    DeleteOwned();
    RndTest::TearDown();
  }
  static const gx::State& Gx() { return gx::Rec().cpu; }
};

TEST_F(SceneClasses, ProjectZGivesTheDepthBufferValueOfADistance) {
  struct Case {
    float n, f, zmin, zmax, z;
    unsigned want;
  };
  // d = f (z - n) / ((f - n) z): 0 at the near plane, 1 at the far one.
  const Case cases[] = {
      {1, 100, 0, 1, 1, 0},
      {1, 100, 0, 1, 100, 16777215},
      {1, 100, 0, 1, 2, unsigned(16777215.0f * (100.0f / 99.0f * 0.5f))},
      {1, 1000, 0.5f, 1, 1000, 16777215},
      {1, 1000, 0.5f, 1, 1, 8388607},
  };
  for (const Case& c : cases) {
    WiiCam cam;
    cam.SetFrustum(c.n, c.f, 0.8f);
    cam.SetZRange(Vector2(c.zmin, c.zmax));
    EXPECT_NEAR(double(cam.ProjectZ(c.z)), double(c.want), 2.0) << c.n << ".." << c.f << " at " << c.z;
  }
}

// The outer tracks of a row have rectangles that reach past the screen's edges: the viewport keeps
// them (the picture is shifted), the scissor is cut at the edges.
TEST_F(SceneClasses, AScreenRectanglePastTheEdgesCutsTheScissorAtThem) {
  const float w = float(TheWiiRnd.Width()), h = float(TheWiiRnd.Height());
  struct Case {
    Cvn::Rect rect;
    uint32_t left, top, wd, ht;
  };
  const Case cases[] = {
      {{-0.2f, 0, 1, 1}, 0, 0, uint32_t(0.8f * w), uint32_t(h)},
      {{0.2f, 0, 1, 1}, uint32_t(0.2f * w), 0, uint32_t(w) - uint32_t(0.2f * w), uint32_t(h)},
      {{0, -0.5f, 1, 1}, 0, 0, uint32_t(w), uint32_t(0.5f * h)},
      {{1.5f, 0, 1, 1}, uint32_t(w), 0, 0, uint32_t(h)},
  };
  for (const Case& c : cases) {
    auto* cam = Own(new WiiCam);
    cam->SetFrustum(1, 100, 0.8f);
    cam->SetScreenRect(c.rect);
    cam->Select();
    EXPECT_FLOAT_EQ(Gx().viewport[0], c.rect.x * w) << c.rect.x;
    EXPECT_EQ(Gx().scissor[0], c.left) << c.rect.x;
    EXPECT_EQ(Gx().scissor[1], c.top) << c.rect.y;
    EXPECT_NEAR(double(Gx().scissor[2]), double(c.wd), 1.0) << c.rect.x;
    EXPECT_NEAR(double(Gx().scissor[3]), double(c.ht), 1.0) << c.rect.y;
  }
}

TEST_F(SceneClasses, ACameraDrawsSmallTargetsRightOfTheScreenAndOrthographicWithoutAFieldOfView) {
  struct Case {
    int target;  // width, 0 for the screen
    float fov;
    float x, w;
    uint32_t proj;
  };
  const Case cases[] = {
      {32, 0.8f, 608, 32, GX_PERSPECTIVE},
      {33, 0.8f, 0, 33, GX_PERSPECTIVE},
      {0, 0.8f, 0, 640, GX_PERSPECTIVE},
      {0, 0, 0, 640, GX_ORTHOGRAPHIC},
  };
  for (const Case& c : cases) {
    auto* cam = Own(new WiiCam);
    cam->SetFrustum(1, 100, c.fov);
    if (c.target) {
      auto* tex = Own(new WiiTex);
      tex->SetBitmap(c.target, 16, 32, RndTex::kRendered, false, nullptr);
      cam->SetTargetTex(tex);
    }
    cam->Select();
    EXPECT_EQ(Gx().viewport[0], c.x) << c.target;
    EXPECT_EQ(Gx().viewport[2], c.target ? c.w : float(TheWiiRnd.Width())) << c.target;
    EXPECT_EQ(Gx().scissor[0], uint32_t(c.x)) << c.target;
    EXPECT_EQ(Gx().projType, c.proj) << c.fov;
    cam->SetTargetTex(nullptr);
  }
}

TEST_F(SceneClasses, EnvironmentsGiveTheHardwareLightsToTheLightsThatQualify) {
  using T = RndLight::Type;
  struct Case {
    const char* name;
    std::vector<T> lights;
    uint32_t mask;
    bool dirOnly, proj;
  };
  const std::vector<Case> cases = {
      {"a point light before directional ones", {T::kDirectional, T::kPoint, T::kDirectional, T::kDirectional}, 0x1, false, false},
      {"directional lights without a point light", {T::kDirectional, T::kFakeSpot, T::kDirectional}, 0x3, true, false},
      {"three of five floor spots", {T::kFloorSpot, T::kFloorSpot, T::kFloorSpot, T::kFloorSpot, T::kFloorSpot}, 0x7, true, true},
      {"eight of nine point lights", std::vector<T>(9, T::kPoint), 0xFF, false, false},
      {"no slot for fake spots and shadow references", {T::kFakeSpot, T::kShadowRef}, 0, true, false},
  };
  for (const Case& c : cases) {
    auto* env = Own(new WiiEnviron);
    for (T t : c.lights) {
      auto* l = Own(new WiiLight);
      l->SetLightType(t);
      l->SetRange(100);
      l->SetTopRadius(1);
      l->SetBotRadius(2);
      env->AddLight(l);
    }
    env->Select(nullptr);
    EXPECT_EQ(env->LightMask(), c.mask) << c.name;
    EXPECT_EQ(env->DirLights(), c.dirOnly) << c.name;
    EXPECT_EQ(env->ProjLights(), c.proj) << c.name;
    EXPECT_EQ(RndEnviron::sCurrent, env);
  }
  // Hidden lights and projection-only floor spots take none.
  auto* env = Own(new WiiEnviron);
  auto* hidden = Own(new WiiLight);
  hidden->SetShowing(false);
  auto* shown = Own(new WiiLight);
  env->AddLight(hidden);
  env->AddLight(shown);
  env->UpdateLights();
  EXPECT_EQ(env->LightMask(), 0x1u);
}

TEST_F(SceneClasses, LightsAttenuateByTheirRangeAndFloorSpotsOpenFromTheirApex) {
  auto* cam = Own(new WiiCam);
  cam->Select();
  WiiLight point;
  point.SetLightType(RndLight::kPoint);
  point.SetRange(200);
  point.SetColor(Cvn::Color(2, 1, 0.5f, 1));
  Transform at;
  at.Reset();
  at.v = Vector3(1, 2, 3);
  point.SetWorldXfm(at);
  point.Update(LightId(2));
  EXPECT_FALSE(point.Dirty());
  const GXLightObj& l = Gx().lights[2];
  EXPECT_FLOAT_EQ(l.a[0], 2);  // the intensity
  EXPECT_FLOAT_EQ(l.k[1], 4.0f / 200);
  EXPECT_EQ(l.color.r, 255);
  EXPECT_EQ(l.color.b, 128);
  // Camera space (x, y, z) is the processor's (x, z, -y).
  EXPECT_FLOAT_EQ(l.pos[0], 1);
  EXPECT_FLOAT_EQ(l.pos[1], 3);
  EXPECT_FLOAT_EQ(l.pos[2], -2);
  point.SetRange(100);
  EXPECT_TRUE(point.Dirty());

  // Radii 1 and 3 over a range of 10: the apex 5 behind, the cone 2 atan(3 / 15) wide.
  WiiLight spot;
  spot.SetLightType(RndLight::kFloorSpot);
  spot.SetRange(10);
  spot.SetTopRadius(1);
  spot.SetBotRadius(3);
  Vector3 apex = spot.CalcAdjustedPos();
  EXPECT_NEAR(apex.y, -5, 1e-5);
  EXPECT_NEAR(spot.GetLightFieldOfView(), 2 * std::atan(0.2) * 180 / 3.14159265358979, 1e-4);
}

TEST_F(SceneClasses, AnOutputTextureMakesALoadedTextureRendererDrawBeforeTheClear) {
  auto* tex = Own(new WiiTex);
  tex->SetName("target.tex", ObjectDir::sMainDir);
  tex->SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
  for (bool withTexture : {false, true}) {
    RndTexRenderer saved;
    saved.SetProperty(Symbol("draw_pre_clear"), DataNode(0));
    if (withTexture) saved.SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(tex)));
    MemStream s;
    saved.Save(s);
    auto* loaded = Own(new WiiTexRenderer);
    loaded->SetName(withTexture ? "with.trend" : "without.trend", ObjectDir::sMainDir);
    s.Seek(0, BinStream::kSeekBegin);
    loaded->Load(s);
    EXPECT_EQ(loaded->OutputTexture(), withTexture ? tex : nullptr);
    EXPECT_EQ(loaded->DrawPreClearOn(), withTexture);
    const ObjPtrList<RndDrawable>& list = TheWiiRnd.PreClearDraws();
    EXPECT_EQ(list.find(loaded) != list.end(), withTexture);
  }
}

TEST_F(SceneClasses, TexturesTakeTheirFormatsSizesAndWrapsFromTheirBitmaps) {
  // 4 bits without the intensity bit: colour-indexed with a palette; with it, intensities.
  RndBitmap ci;
  ci.Create(8, 8, 0, 4, kOrderTiled, nullptr, nullptr, nullptr);
  WiiTex ci4;
  ci4.SetBitmap(ci, nullptr, true);
  EXPECT_EQ(ci4.Format(), uint32_t(GX_TF_CI4));
  EXPECT_NE(ci4.Palette(), nullptr);
  RndBitmap in;
  in.Create(8, 8, 0, 4, kOrderTiled | kOrderAlphaOnly, nullptr, nullptr, nullptr);
  WiiTex i4;
  i4.SetBitmap(in, nullptr, true);
  EXPECT_EQ(i4.Format(), uint32_t(GX_TF_I4));

  // A copy of the screen is half the frame buffer whatever it was given.
  WiiTex back;
  back.SetBitmap(16, 16, 16, RndTex::kBackBuffer, false, nullptr);
  EXPECT_EQ(back.Width(), TheWiiRnd.RenderMode().fbWidth / 2);
  EXPECT_EQ(back.Height(), TheWiiRnd.RenderMode().efbHeight / 2);
  EXPECT_EQ(back.Format(), uint32_t(GX_TF_RGB565));
  // Locked, it describes no more bytes than its texels hold, though it was asked for 32 bits.
  WiiTex back32;
  back32.SetBitmap(16, 16, 32, RndTex::kBackBuffer, false, nullptr);
  RndBitmap locked;
  back32.LockBitmap(locked, 1);
  EXPECT_LE(size_t(locked.Bpp()) * size_t(locked.Width()) * size_t(locked.Height()) / 8,
            size_t(GXGetTexBufferSize(uint16_t(back32.Width()), uint16_t(back32.Height()), GX_TF_RGB565, GX_FALSE, 0)));
  back32.UnlockBitmap();

  // Repeat is refused to sides that are not powers of two.
  WiiTex wide;
  wide.SetBitmap(100, 64, 32, RndTex::kRendered, false, nullptr);
  wide.SetTexWrapMode(1, 1);
  EXPECT_EQ(wide.TexObj().wrapS, GX_CLAMP);
  WiiTex square;
  square.SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
  square.SetTexWrapMode(1, 3);
  EXPECT_EQ(square.TexObj().wrapS, GX_REPEAT);
  EXPECT_EQ(square.TexObj().wrapT, GX_MIRROR);

  // A lock that neither reads nor writes leaves the bitmap as it was.
  RndBitmap untouched;
  square.LockBitmap(untouched, 2);
  EXPECT_EQ(untouched.Pixels(), nullptr);
  EXPECT_EQ(square.LockFlags(), 0);
}

// A movie object loads each frame into the buffer of its texture that is not shown, and the
// swap makes it the texture's texels: the display works on the texture's own pair.
TEST_F(SceneClasses, AMovieTextureShowsTheFrameBufferLoadedLast) {
  WiiTex movie;
  movie.SetBitmap(16, 8, 4, RndTex::kMovie, false, nullptr);
  MovieDisplay& display = TheMovieDisplay();
  ASSERT_EQ(&display, &TheWiiMovieDisplay);
  const void* shown[3];
  for (int frame = 0; frame < 3; frame++) {
    int bytes = 0;
    uint8_t* loading = display.MovieLoadingFrame(&movie, bytes);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(bytes, 16 * 8 / 2);
    EXPECT_NE(static_cast<const void*>(loading), movie.Texels()) << "never the buffer on show";
    loading[0] = uint8_t(frame + 1);
    display.MovieSwapFrames(&movie);
    EXPECT_EQ(movie.Texels(), loading);
    EXPECT_EQ(movie.TexObj().data, loading);
    shown[frame] = movie.Texels();
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_EQ(shown[0], shown[2]) << "two buffers, taking turns";
  // A texture of another type has no frame buffers to load.
  WiiTex plain;
  plain.SetBitmap(16, 8, 32, RndTex::kRendered, false, nullptr);
  int bytes = -1;
  EXPECT_EQ(display.MovieLoadingFrame(&plain, bytes), nullptr);
  EXPECT_EQ(bytes, 0);
  const void* texels = plain.Texels();
  display.MovieSwapFrames(&plain);
  EXPECT_EQ(plain.Texels(), texels) << "nor is its memory swapped away";
}

TEST_F(SceneClasses, ATexturesMemoryWaitsTwoFramesWhateverItsName) {
  for (const char* name : {"load_screen.tex", "Tex.tex", "Tex.tex2", "crowd.tex"}) {
    TheWiiRnd.BeginDrawing();
    int before = WiiRnd::PendingFrees(false);
    auto* tex = new WiiTex;
    tex->SetName(name, ObjectDir::sMainDir);
    tex->SetBitmap(32, 32, 32, RndTex::kRendered, false, nullptr);
    delete tex;
    EXPECT_EQ(WiiRnd::PendingFrees(false), before + 1) << name;
    TheWiiRnd.EndDrawing();
  }
}

TEST_F(SceneClasses, MaterialsProgramWhatTheirSettingsAsk) {
  TheWiiRnd.BeginDrawing();
  // Clean and current: nothing is programmed and no next pass is returned.
  WiiMat second;
  WiiMat mat;
  mat.SetProperty(Symbol("next_pass"), DataNode(static_cast<Cvn::Object*>(&second)));
  EXPECT_EQ(mat.Select(), &second);
  size_t used = gx::Rec().used;
  EXPECT_EQ(mat.Select(), nullptr);
  EXPECT_EQ(gx::Rec().used, used);

  // A threshold keeps its low 8 bits; premultiplied alpha scales the material colour.
  WiiMat cut;
  cut.SetProperty(Symbol("alpha_cut"), DataNode(1));
  cut.SetProperty(Symbol("alpha_threshold"), DataNode(300));
  cut.Select();
  EXPECT_EQ(Gx().alphaRef0, 44);
  WiiMat pre;
  pre.SetColor(Cvn::Color(1, 0.5f, 0, 1));
  pre.SetAlpha(0.5f);
  pre.SetProperty(Symbol("blend"), DataNode(7));
  pre.Select();
  EXPECT_EQ(Gx().matColor[0].r, 128);
  EXPECT_EQ(Gx().matColor[0].g, 64);
  EXPECT_EQ(Gx().matColor[0].a, 128);

  // Fog only for blends that replace the destination.
  auto* env = Own(new WiiEnviron);
  env->SetProperty(Symbol("fog_enable"), DataNode(1));
  env->SetFogRange(1, 10);
  env->Select(nullptr);
  auto* cam = Own(new WiiCam);
  cam->SetFrustum(1, 100, 0);
  cam->Select();
  for (int blend = 0; blend < 9; blend++) {
    WiiMat fogged;
    fogged.SetProperty(Symbol("fog"), DataNode(1));
    fogged.SetProperty(Symbol("blend"), DataNode(blend));
    fogged.Select();
    bool off = blend == 0 || blend == 2 || blend == 4 || blend == 5;
    EXPECT_EQ(Gx().fogType, off ? uint32_t(GX_FOG_NONE) : uint32_t(GX_FOG_ORTHO_LIN)) << blend;
  }

  // Stages that are asked for but have nothing to do are left out.
  WiiTex* tex = Own(SolidTexture(10, 20, 30, 255));
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, DataNode>> props;
    int texGens, stages;
  };
  const std::vector<Case> cases = {
      {"no emissive stage at multiplier 0", {{"emissive_map", DataNode(tex)}, {"emissive_multiplier", DataNode(0.0f)}}, 0, 1},
      {"the diffuse map reused as emissive", {{"diffuse_tex", DataNode(tex)}, {"emissive_map", DataNode(tex)}, {"emissive_multiplier", DataNode(1.0f)}}, 1, 2},
      {"a fade whose start is its end", {{"fade_out", DataNode(1)}}, 0, 1},
      {"prelit under the environment: two channels, two stages", {{"prelit", DataNode(1)}}, 0, 2},
  };
  env->SetProperty(Symbol("fade_out"), DataNode(1));
  for (const Case& c : cases) {
    WiiMat m;
    for (auto& [name, value] : c.props) m.SetProperty(Symbol(name), value);
    m.Select();
    EXPECT_EQ(m.TexGens(), c.texGens) << c.name;
    EXPECT_EQ(m.Stages(), c.stages) << c.name;
  }

  // A colour transform whose first diagonal element is negative subtracts.
  env->SetProperty(Symbol("use_color_adjust"), DataNode(1));
  env->GetColorXfm().mColorXfm.m.x.x = -1;
  WiiMat adjusted;
  adjusted.SetProperty(Symbol("color_adjust"), DataNode(1));
  adjusted.Select();
  ASSERT_EQ(adjusted.Stages(), 2);
  EXPECT_EQ(Gx().tev[1].colorOp, GX_TEV_SUB);
  EXPECT_EQ(Gx().tev[1].colorScale, GX_CS_SCALE_4);
  TheWiiRnd.EndDrawing();
}

}  // namespace
