// WiiParticleSys: the quads of the live particles and their batch.
#include "render_console/WiiParticleSys.h"

#include <algorithm>
#include <cmath>

#include "math/Trig.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "util/ExactCast.h"

Transform WiiParticleSys::sIdentityMatrix;

namespace {
// Scales by 256, truncates and clamps: 0.5 gives 128, 1.0 gives 256 and so 255, and a negative
// value gives 0.
uint8_t ParticleColorByte(float v) { return uint8_t(std::clamp(int(v * 256), 0, 255)); }

// The velocity on screen, its length stretched, and the quad's half-width across it.
struct Across {
  float len;
  // The x part is measured along the basis's up and the y part along its right, the reverse of the
  // usual order; the formulas using d depend on this.
  Vector2 d;
  Vector3 side;
};

Across AcrossVelocity(const Vector3& v, float h, const WiiParticleSys::QuadBasis& b) {
  Across a;
  a.d = Vector2(Dot(v, b.up), Dot(v, b.right));
  a.len = std::sqrt(a.d.x * a.d.x + a.d.y * a.d.y);
  // A velocity of almost no length is left as it is, which avoids a division by zero.
  if (a.len > 1.1920929e-07f) a.d *= 1 / a.len;
  a.len *= b.stretch;
  a.side = b.right * a.d.x - b.up * a.d.y;
  // With constant area the quad narrows as it lengthens. For h = 1 and a stretched length of 3 the
  // half-width is 0.25; MakeQuad's aligned quad is then 8 long and 0.5 wide, the area 4 of the
  // unstretched 2 x 2 quad.
  a.side *= b.constantArea ? h * h / (h + a.len) : h;
  return a;
}
}  // namespace

Cvn::Object* WiiParticleSys::NewObject() { return NewOnHeap<WiiParticleSys>(); }

void WiiParticleSys::SetVertexFormat() {
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
}

void WiiParticleSys::Init() {
  SetVertexFormat();
  Cvn::Object::RegisterFactory(StaticClassName(), NewObject);
  sIdentityMatrix.Reset();
}

Transform WiiParticleSys::ParticleToView() const {
  Transform view, t;
  WiiViewXfm(RndCam::sCurrent, view);
  Multiply(RelativeXfm(), view, t);
  return t;
}

// The first two rows of the inverse are the view's x and y axes expressed in particle space.
// Corners offset along them therefore face the viewer once the position matrix has been applied,
// so the argument must be the same transform that DrawShowing loads.
WiiParticleSys::QuadBasis WiiParticleSys::Basis(const Transform& particleToView) const {
  Transform inv;
  Invert(particleToView, inv);
  QuadBasis b;
  b.right = inv.m.x;
  b.up = inv.m.y * ScreenAspect();
  b.stretchScale = StretchScale();
  // Zero when stretching is off, which makes the stretched length 0 and leaves an aligned quad 2h
  // long.
  b.stretch = StretchWithVelocity() ? StretchScale() : 0;
  b.velocityAlign = VelocityAlign();
  b.stretchWithVelocity = StretchWithVelocity();
  b.constantArea = ConstantArea();
  b.perspective = Perspective();
  return b;
}

// Gives the corners in order around the quad, the order in which DrawShowing pairs them with the
// texture coordinates in kST.
void WiiParticleSys::MakeQuad(const RndParticle& p, const QuadBasis& b, Vector3 c[4]) {
  Vector3 centre = p.pos;
  const float h = 0.5f * p.size;
  if (b.velocityAlign && b.stretchWithVelocity && b.perspective) {
    // Here the quad runs from the particle's position along the full velocity in depth as well,
    // not just its part on screen. A stretch scale of 0.5 makes it twice the velocity long.
    const Vector3 v = p.vel * (4 * b.stretchScale);
    const Vector3 side = AcrossVelocity(v, h, b).side;
    c[0] = centre - side;
    c[1] = centre + side;
    c[2] = centre + side + v;
    c[3] = centre - side + v;
  } else if (b.velocityAlign) {
    const Across a = AcrossVelocity(p.vel, h, b);
    // This points against the motion, so subtracting it below puts the far edge ahead of the
    // particle, whose position is the middle of the near edge. A particle at rest has all four
    // corners at one point.
    const Vector3 back = -(b.right * a.d.y + b.up * a.d.x) * (2 * (h + a.len));
    c[0] = centre - a.side;
    c[1] = centre + a.side;
    c[2] = centre + a.side - back;
    c[3] = centre - a.side - back;
  } else {
    Vector3 x = b.right, y = b.up;
    if (p.angle != 0) {
      const float s = FastSin(p.angle), co = FastSin(p.angle + 1.5707964f);
      x = b.right * co - b.up * s;
      y = -b.right * s - b.up * co;
      // The swing arm is applied before y is scaled by h, so its offset does not depend on the
      // particle's size, and it counts only for a nonzero angle.
      centre += y * p.swingArm;
    }
    x *= h;
    y *= h;
    // With the centre at 0, x = (1, 0) and y = (0, 1), the corners come out as (-1, 1), (1, 1),
    // (1, -1) and (-1, -1).
    const Vector3 p0 = x + y, p1 = x - y;
    c[0] = centre - p1;
    c[1] = centre + p0;
    c[2] = centre + p1;
    c[3] = centre - p0;
  }
}

void WiiParticleSys::DrawShowing() {
  RndParticleSys::DrawShowing();
  if (!ActiveParticles()) return;
  // The particles' programming is not Select's (vertex colours, identity texture coordinates):
  // a material a mesh selected last is programmed again, and none is left current for the next.
  WiiMat* mat = ExactCast<WiiMat>(GetMat() ? GetMat() : TheRnd->DefaultMat());
  WiiMat::sCurrent = nullptr;
  if (mat) mat->SelectParticles();
  const Transform t = ParticleToView();
  Mtx m;
  WiiRnd::MakeWiiMtx(t, m);
  GXLoadPosMtxImm(m, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  const QuadBasis b = Basis(t);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  static const int16_t kST[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // More live particles than a batch counts go in further batches.
  RndParticle* p = ActiveParticles();
  for (int left = NumActiveParticles(); left > 0 && p;) {
    const int n = std::min(left, kMaxBatch);
    GXBegin(GX_QUADS, GX_VTXFMT4, uint16_t(4 * n));
    // GXBegin was promised 4 x n vertices, so the active count has to agree with the list's
    // length. The pointer carries on from one batch to the next.
    for (int i = 0; i < n && p; i++, p = p->next) {
      Vector3 c[4];
      MakeQuad(*p, b, c);
      const uint8_t r = ParticleColorByte(p->col.r), g = ParticleColorByte(p->col.g), bl = ParticleColorByte(p->col.b),
                    a = ParticleColorByte(p->col.a);
      for (int k = 0; k < 4; k++) {
        // Position, colour, texture coordinate: GX takes direct attributes in this fixed order,
        // and their types must match SetVertexFormat's.
        GXPosition3f32(c[k].x, c[k].y, c[k].z);
        GXColor4u8(r, g, bl, a);
        GXTexCoord2s16(kST[k][0], kST[k][1]);
      }
    }
    GXEnd();
    left -= n;
  }
  WiiMat::sCurrent = nullptr;
}
