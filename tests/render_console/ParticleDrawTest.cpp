// The console's particle quads: their corners in each drawing mode; the three modes, and what
// their material makes of them, drawn by the software rasteriser and read back from the
// scanned-out frame.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RndTestUtil.h"
#include "math/Rand.h"
#include "math/Trig.h"
#include "render/Env.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiParticleSys.h"
#include "sdk/gx/GX.h"
#include "sdk/mtx/MTX.h"
#include "support/SoftwareGL.h"
#include "support/TestEnv.h"

namespace {
using Basis = WiiParticleSys::QuadBasis;

// The screen's directions as particle space sees them without a camera: x right, z up.
Basis Flat() {
  Basis b{};
  b.right.Set(1, 0, 0);
  b.up.Set(0, 0, 1);
  return b;
}

RndParticle At(float x, float z, float size) {
  RndParticle p{};
  p.pos.Set(x, 0, z);
  p.size = size;
  return p;
}

void ExpectCorners(const Vector3 c[4], const std::vector<Vector3>& want) {
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(c[i].x, want[i].x, 1e-4f) << "corner " << i;
    EXPECT_NEAR(c[i].y, want[i].y, 1e-4f) << "corner " << i;
    EXPECT_NEAR(c[i].z, want[i].z, 1e-4f) << "corner " << i;
  }
}
}  // namespace

TEST(ParticleQuad, AnUnturnedParticleIsASquareFacingTheScreen) {
  Basis b = Flat();
  RndParticle p = At(10, 20, 4);
  p.swingArm = 5;  // no turn: no swing
  Vector3 c[4];
  WiiParticleSys::MakeQuad(p, b, c);
  ExpectCorners(c, {{8, 0, 22}, {12, 0, 22}, {12, 0, 18}, {8, 0, 18}});
  // A screen aspect of 2 doubles the height.
  b.up *= 2;
  WiiParticleSys::MakeQuad(p, b, c);
  ExpectCorners(c, {{8, 0, 24}, {12, 0, 24}, {12, 0, 16}, {8, 0, 16}});
}

TEST(ParticleQuad, ATurnedParticleSwingsAlongItsTurnedAxis) {
  const Basis b = Flat();
  RndParticle p = At(0, 0, 2);
  p.angle = 1e-3f;
  p.swingArm = 3;
  Vector3 c[4];
  WiiParticleSys::MakeQuad(p, b, c);
  // The second axis is -(right sin + up cos), nearly -up: the texture is upside down and the
  // centre moved by the swing arm along it.
  ExpectCorners(c, {{-1, 0, -4}, {1, 0, -4}, {1, 0, -2}, {-1, 0, -2}});
}

TEST(ParticleQuad, AlongTheVelocity) {
  Basis b = Flat();
  b.velocityAlign = true;
  RndParticle p = At(0, 0, 4);
  Vector3 c[4];
  // At rest the four corners meet: nothing shows.
  WiiParticleSys::MakeQuad(p, b, c);
  for (int i = 1; i < 4; i++) EXPECT_EQ(c[i], c[0]);
  // Moving up the screen: as wide as the particle, reaching its size ahead of it.
  p.vel.Set(0, 0, 3);
  WiiParticleSys::MakeQuad(p, b, c);
  ExpectCorners(c, {{-2, 0, 0}, {2, 0, 0}, {2, 0, 4}, {-2, 0, 4}});
  // Stretched by the speed on screen, keeping the area: len = h gives half the width.
  b.stretchWithVelocity = true;
  b.constantArea = true;
  b.stretch = 2.0f / 3.0f;
  WiiParticleSys::MakeQuad(p, b, c);
  ExpectCorners(c, {{-1, 0, 0}, {1, 0, 0}, {1, 0, 8}, {-1, 0, 8}});
  // The perspective streak runs from the particle along four stretch-scales of its velocity.
  b.perspective = true;
  b.constantArea = false;
  b.stretchScale = 0.5f;
  WiiParticleSys::MakeQuad(p, b, c);
  ExpectCorners(c, {{-2, 0, 0}, {2, 0, 0}, {2, 0, 6}, {-2, 0, 6}});
}

namespace {
class ParticleDraw : public RndTest {
 protected:
  ParticleDraw() : RndTest(false) {}
  static void SetUpTestSuite() {
    TestEnvInit();
    UseSoftwareGL();
  }
  void SetUp() override {
    RndTest::SetUp();
    if (GXHostRunningExecutor() != kGXHostGL) GTEST_SKIP() << "OpenGL cannot be had: " << GXHostExecutorError();
  }

  // A frame-driven system of the console's class, holding the given particles.
  WiiParticleSys* System(const std::vector<RndParticle>& parts) {
    auto* p = dynamic_cast<WiiParticleSys*>(Cvn::Object::NewObject("ParticleSys"));
    EXPECT_TRUE(p);
    mSystems.push_back(p);
    p->SetFrameDrive(true);
    p->SetPool(10, RndParticleSys::kPlain);
    for (const RndParticle& from : parts) {
      RndParticle* q = p->AllocParticle();
      RndParticle* prev = q->prev;
      RndParticle* next = q->next;
      *q = from;
      q->prev = prev;
      q->next = next;
    }
    return p;
  }

  void TearDown() override {
    for (WiiParticleSys* p : mSystems) delete p;
    for (Cvn::Object* o : mOwned) delete o;
    RndEnviron::sCurrent = nullptr;
    RndTest::TearDown();
  }

  // The systems drawn on black until the queued frames have shown, the camera's eye space
  // straight onto the 608 × 456 screen, one unit a pixel, x to the right and z up about the
  // centre; `before` runs ahead of each system's draw.
  ScannedFrame Shoot(WiiCam* cam, const std::function<void(WiiParticleSys*)>& before = nullptr) {
    TheWiiRnd.SetClearColor(Cvn::Color(0, 0, 0, 1));
    for (int i = 0; i < 4; i++) {
      TheWiiRnd.BeginDrawing();
      if (cam) cam->Select();
      Mtx44 ortho;
      C_MTXOrtho(ortho, 228, -228, -304, 304, 0, 500);
      GXSetProjection(ortho, GX_ORTHOGRAPHIC);
      GXSetViewport(0, 0, 608, 456, 0, 1);
      for (WiiParticleSys* p : mSystems) {
        if (before) before(p);
        p->DrawShowing();
      }
      TheWiiRnd.EndDrawing();
    }
    ScannedFrame shot;
    EXPECT_TRUE(ReadScannedFrame(shot));
    EXPECT_EQ(shot.width, 608);
    EXPECT_EQ(shot.height, 456);
    return shot;
  }

  // Through a console camera at the eye, looking along y.
  ScannedFrame ShootFrom(const Vector3& eye) {
    WiiCam cam;
    Transform place;
    place.Reset();
    place.v = eye;
    cam.SetLocalXfm(place);
    return Shoot(&cam);
  }

  template <class T>
  T* Own(T* o) {
    mOwned.push_back(o);
    return o;
  }

  std::vector<WiiParticleSys*> mSystems;
  std::vector<Cvn::Object*> mOwned;
};

struct ParticleDrawPixel {
  int r, g, b;
};

// The screen's pixel at (x, z) about its centre.
ParticleDrawPixel At(const ScannedFrame& shot, int x, int z) {
  const uint8_t* p = shot.At(304 + x, 228 - z);
  return ParticleDrawPixel{p[0], p[1], p[2]};
}

RndParticle Coloured(float x, float y, float z, float size, Cvn::Color col) {
  RndParticle p = At(x, z, size);
  p.pos.y = y;
  p.col = col;
  return p;
}
}  // namespace

// Through a console camera away from the origin: a red square and a red diamond, a green quad
// along its velocity and a blue streak.
TEST_F(ParticleDraw, TheThreeModesOnScreen) {
  const Vector3 eye(1000, -50, 500);
  auto part = [&](float x, float z, float size, Cvn::Color col) {
    return Coloured(eye.x + x, eye.y + 100, eye.z + z, size, col);  // in front of the camera
  };
  const Cvn::Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  RndParticle square = part(-200, 0, 60, red), diamond = part(-200, 120, 60, red);
  diamond.angle = kPi / 4;
  System({square, diamond});
  RndParticle up = part(0, 0, 40, green);
  up.vel.Set(0, 0, 1);
  WiiParticleSys* aligned = System({up});
  aligned->mVelocityAlign = true;
  RndParticle right = part(150, 0, 40, blue);
  right.vel.Set(1, 0, 0);
  WiiParticleSys* streak = System({right});
  streak->mVelocityAlign = streak->mStretchWithVelocity = streak->mPerspective = true;
  streak->mStretchScale = 10;

  const ScannedFrame shot = ShootFrom(eye);
  ASSERT_FALSE(shot.rgba.empty());
  struct Probe {
    int x, z;
    ParticleDrawPixel want;
  };
  const ParticleDrawPixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kNone{0, 0, 0};
  const Probe probes[] = {
      // The square: 60 wide about (-200, 0).
      {-200, 0, kRed}, {-228, 27, kRed}, {-172, -27, kRed}, {-235, 0, kNone}, {-200, 35, kNone},
      // The diamond: its points on the axes, its corners' places empty.
      {-200, 120, kRed}, {-200, 158, kRed}, {-238, 120, kRed}, {-228, 148, kNone}, {-172, 92, kNone},
      // Along the velocity: 40 wide, from the particle 40 up.
      {0, 20, kGreen}, {-18, 2, kGreen}, {18, 38, kGreen}, {0, -5, kNone}, {0, 45, kNone}, {-25, 20, kNone},
      // The streak: 40 to the right, 40 high about the particle.
      {170, 0, kBlue}, {152, 18, kBlue}, {188, -18, kBlue}, {145, 0, kNone}, {195, 0, kNone}, {170, 25, kNone},
  };
  for (const Probe& p : probes) {
    ParticleDrawPixel got = At(shot, p.x, p.z);
    EXPECT_NEAR(got.r, p.want.r, 8) << p.x << ", " << p.z;
    EXPECT_NEAR(got.g, p.want.g, 8) << p.x << ", " << p.z;
    EXPECT_NEAR(got.b, p.want.b, 8) << p.x << ", " << p.z;
  }
  // Only the rasteriser's edges may differ.
  GXHostImage img;
  img.width = shot.width, img.height = shot.height, img.rgba = shot.rgba;
  EXPECT_TRUE(MatchesGolden("wii_particle_modes", Crop(img, 304 - 250, 228 - 170, 450, 210), 48, 0.005));
}

// A system as it runs: born at the emitter over sixty frames, the particles rise in a cone,
// grow, and fade from yellow to a clear red as they age; alpha-blended on black.
TEST_F(ParticleDraw, AnEmitterSendsOutParticlesThatRiseGrowAndFade) {
  const Vector3 eye(1000, -50, 500);
  LookRand().Seed(2024);
  WiiParticleSys* plume = System({});
  plume->SetPool(200, RndParticleSys::kPlain);
  Transform at;
  at.Reset();
  at.v = eye + Vector3(0, 100, -200);
  plume->SetLocalXfm(at);
  plume->SetEmitRate(2.5f, 2.5f);
  plume->SetLife(45, 60);
  plume->SetSpeed(4, 6);
  plume->mPitch.Set(1.05f, 1.5707963f);  // within 0.52 of straight up
  plume->mYaw.Set(-kPi, kPi);
  plume->SetStartSize(12, 16);
  plume->mDeltaSize.Set(40, 50);
  plume->SetStartColor(Cvn::Color(1, 0.9f, 0.2f, 1), Cvn::Color(1, 1, 0.3f, 1));
  plume->SetEndColor(Cvn::Color(1, 0.1f, 0, 0), Cvn::Color(1, 0.2f, 0, 0));
  auto* mat = Own(new WiiMat);
  mat->SetProperty(Symbol("blend"), DataNode(3));
  mat->SetProperty(Symbol("use_environ"), DataNode(0));  // unlit: the colours are the particles'
  plume->SetMat(mat);
  for (int frame = 1; frame <= 60; frame++) plume->SetFrame(float(frame), 1);
  ASSERT_GT(plume->NumActiveParticles(), 100);

  const ScannedFrame shot = ShootFrom(eye);
  ASSERT_FALSE(shot.rgba.empty());
  // Bright and yellow where they are born, dimmer and redder up the plume, nothing beside it.
  const ParticleDrawPixel born = At(shot, 0, -190), high = At(shot, 0, 60);
  EXPECT_GT(born.r, 200);
  EXPECT_GT(born.g, 150);
  EXPECT_GT(high.r, 0) << "the plume reaches up";
  EXPECT_LT(high.g * 255, high.r * 150) << "redder as they age";
  EXPECT_LT(high.r, born.r) << "and fading";
  for (auto [x, z] : {std::pair{-250, -190}, {250, -190}, {0, 220}}) {
    const ParticleDrawPixel p = At(shot, x, z);
    EXPECT_EQ(p.r + p.g + p.b, 0) << x << ", " << z;
  }
  GXHostImage img;
  img.width = shot.width, img.height = shot.height, img.rgba = shot.rgba;
  EXPECT_TRUE(MatchesGolden("wii_particle_emitter", Crop(img, 304 - 200, 0, 400, 456), 24, 0.01));
}

// The system's material programs how its particles draw: blending, the environment's ambient,
// intensifying, its texture, the alpha cut-out and the depth test.
TEST_F(ParticleDraw, TheMaterialProgramsTheParticles) {
  auto* env = Own(new RndEnviron);
  env->SetAmbientColor(Cvn::Color(0.5f, 0.75f, 1.0f, 1.0f));
  WiiTex* tex = Own(SolidTexture(200, 40, 90, 255));
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, DataNode>> props;
    Cvn::Color col;
    bool lit;
    ParticleDrawPixel want;
  };
  const Cvn::Color white(1, 1, 1, 1);
  const std::vector<Case> cases = {
      {"the vertex colour, opaque", {}, Cvn::Color(0.5f, 0.25f, 1, 0.1f), false, {128, 64, 255}},
      {"blended by the vertex alpha", {{"blend", DataNode(3)}}, Cvn::Color(1, 1, 1, 0.5f), false, {128, 128, 128}},
      {"lit by the ambient", {{"use_environ", DataNode(1)}}, white, true, {128, 191, 255}},
      {"no environment lights it white", {{"use_environ", DataNode(1)}}, Cvn::Color(0.5f, 0.25f, 1, 1), false, {128, 64, 255}},
      {"intensified", {{"intensify", DataNode(1)}}, Cvn::Color(0.25f, 0.5f, 0.125f, 1), false, {128, 255, 64}},
      {"textured", {{"diffuse_tex", DataNode(tex)}}, white, false, {200, 40, 90}},
      {"cut out below the threshold", {{"alpha_cut", DataNode(1)}, {"alpha_threshold", DataNode(128)}}, Cvn::Color(1, 1, 1, 0.25f), false, {0, 0, 0}},
  };
  std::set<WiiParticleSys*> lit;
  float x = -270;
  for (const Case& c : cases) {
    auto* mat = Own(new WiiMat);
    for (auto& [name, value] : c.props) mat->SetProperty(Symbol(name), value);
    WiiParticleSys* sys = System({Coloured(x, 100, 0, 40, c.col)});
    sys->SetMat(mat);
    if (c.lit) lit.insert(sys);
    x += 60;
  }
  // Depth: a nearer red particle hides a farther blue one drawn after it in the same place.
  System({Coloured(180, 50, 100, 40, Cvn::Color(1, 0, 0, 1))});
  System({Coloured(180, 150, 100, 40, Cvn::Color(0, 0, 1, 1))});
  const ScannedFrame shot =
      Shoot(nullptr, [&](WiiParticleSys* sys) { RndEnviron::sCurrent = lit.count(sys) ? env : nullptr; });
  ASSERT_FALSE(shot.rgba.empty());
  auto expect = [&](const char* name, int px, int pz, ParticleDrawPixel want) {
    ParticleDrawPixel got = At(shot, px, pz);
    EXPECT_NEAR(got.r, want.r, 3) << name;
    EXPECT_NEAR(got.g, want.g, 3) << name;
    EXPECT_NEAR(got.b, want.b, 3) << name;
  };
  for (size_t i = 0; i < cases.size(); i++) expect(cases[i].name, -270 + 60 * int(i), 0, cases[i].want);
  expect("the nearer particle", 180, 100, ParticleDrawPixel{255, 0, 0});
  // The particles' programming is not what Select gives a mesh: no material is left current.
  EXPECT_EQ(WiiMat::sCurrent, nullptr);
}
