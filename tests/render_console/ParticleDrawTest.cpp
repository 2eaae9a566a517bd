// The console's particle quads: their corners in each drawing mode, and the three modes drawn by
// the software rasteriser and read back from the scanned-out frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RndTestUtil.h"
#include "math/Trig.h"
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
    RndTest::TearDown();
  }

  std::vector<WiiParticleSys*> mSystems;
};

struct Pixel {
  int r, g, b;
};
}  // namespace

// Eye space straight onto the 608 × 456 screen, one unit a pixel, x to the right and z up about
// the centre: a red square and a red diamond, a green quad along its velocity and a blue streak.
TEST_F(ParticleDraw, TheThreeModesOnScreen) {
  auto part = [](float x, float z, float size, Cvn::Color col) {
    RndParticle p = At(x, z, size);
    p.pos.y = 100;  // in front of the eye
    p.col = col;
    return p;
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

  for (int i = 0; i < 4; i++) {
    TheWiiRnd.BeginDrawing();
    Mtx44 ortho;
    C_MTXOrtho(ortho, 228, -228, -304, 304, 0, 500);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetViewport(0, 0, 608, 456, 0, 1);
    for (WiiParticleSys* p : mSystems) p->DrawShowing();
    TheWiiRnd.EndDrawing();
  }
  ScannedFrame shot;
  ASSERT_TRUE(ReadScannedFrame(shot));
  ASSERT_EQ(shot.width, 608);
  ASSERT_EQ(shot.height, 456);
  auto at = [&](int x, int z) {
    const uint8_t* p = shot.At(304 + x, 228 - z);
    return Pixel{p[0], p[1], p[2]};
  };
  struct Probe {
    int x, z;
    Pixel want;
  };
  // Whatever the clear colour is, as a corner far from every particle shows it.
  const Pixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kNone = at(-300, 220);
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
    Pixel got = at(p.x, p.z);
    EXPECT_NEAR(got.r, p.want.r, 8) << p.x << ", " << p.z;
    EXPECT_NEAR(got.g, p.want.g, 8) << p.x << ", " << p.z;
    EXPECT_NEAR(got.b, p.want.b, 8) << p.x << ", " << p.z;
  }
}
