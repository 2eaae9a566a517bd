// WiiParticleSys: the quads of the live particles and their batch.
#include "render_console/WiiParticleSys.h"

#include <algorithm>
#include <cmath>

#include "math/Trig.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "util/MemMgr.h"

Transform WiiParticleSys::sIdentityMatrix;

namespace {
// The material's blend as the graphics processor's blend mode.
void SetBlend(int blend) {
  switch (blend) {
    case RndMat::kDest: GXSetBlendMode(GX_BM_BLEND, GX_BL_ZERO, GX_BL_ONE, GX_LO_NOOP); break;
    case RndMat::kSrc: GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP); break;
    case RndMat::kAdd: GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP); break;
    case RndMat::kSrcAlphaAdd: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP); break;
    case RndMat::kSubtract: GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP); break;
    case RndMat::kMultiply: GXSetBlendMode(GX_BM_BLEND, GX_BL_ZERO, GX_BL_SRCCLR, GX_LO_NOOP); break;
    case RndMat::kPreMultAlpha: GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_INVSRCALPHA, GX_LO_NOOP); break;
    default: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP); break;
  }
}

// The texture's top level as the console shows it, in a block the graphics processor reads
// until the delayed free lets it go; none for a texture without pixels.
void* TextureBlock(RndTex* tex) {
  const RndBitmap& b = tex->Bitmap();
  if (b.Width() <= 0 || b.Height() <= 0 || !b.Pixels()) return nullptr;
  void* block = MemAlloc(b.Width() * b.Height() * 4, 32);
  b.ReadRGBA(static_cast<uint8_t*>(block));
  return block;
}

// The particles' material until they program the console material: its diffuse texture
// (when it has pixels) modulating the vertex colours, and its blend (blendWithout without a
// material); no lighting, depth or culling. True when a texture is bound.
bool SelectLeastMat(RndMat* mat, int blendWithout) {
  RndTex* tex = mat ? mat->GetDiffuseTex() : nullptr;
  void* block = tex ? TextureBlock(tex) : nullptr;
  if (block) {
    // The cache knows blocks by address, and a new block may take a freed one's.
    GXInvalidateTexAll();
    GXTexObj obj;
    GXInitTexObj(&obj, block, uint16_t(tex->Bitmap().Width()), uint16_t(tex->Bitmap().Height()), GX_TF_HOST_RGBA8,
                 GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    TheWiiRnd.SyncFree(block);
  }
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(block ? 1 : 0);
  if (block) GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTevStages(1);
  if (block) {
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  } else {
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  }
  SetBlend(mat ? mat->GetBlend() : blendWithout);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  return block != nullptr;
}

// Camera space to the chip's eye space: (x, y, z) becomes (x, z, -y).
Transform WiiEyeXfm() {
  Transform t;
  t.m.x.Set(1, 0, 0);
  t.m.y.Set(0, 0, -1);
  t.m.z.Set(0, 1, 0);
  t.v.Zero();
  return t;
}

// The current camera's view into the chip's eye space (the eye space alone without a camera).
Transform CurrentViewXfm() {
  Transform eye = WiiEyeXfm();
  if (!RndCam::sCurrent) return eye;
  Transform out;
  Multiply(RndCam::sCurrent->ViewXfm(), eye, out);
  return out;
}

uint8_t ColorByte(float v) { return uint8_t(std::clamp(int(v * 256), 0, 255)); }

// The velocity on screen, its length stretched, and the quad's half-width across it.
struct Across {
  float len;
  Vector2 d;
  Vector3 side;
};

Across AcrossVelocity(const Vector3& v, float h, const WiiParticleSys::QuadBasis& b) {
  Across a;
  a.d = Vector2(Dot(v, b.up), Dot(v, b.right));
  a.len = std::sqrt(a.d.x * a.d.x + a.d.y * a.d.y);
  if (a.len > 1.1920929e-07f) a.d *= 1 / a.len;
  a.len *= b.stretch;
  a.side = b.right * a.d.x - b.up * a.d.y;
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
  Transform t;
  Multiply(RelativeXfm(), CurrentViewXfm(), t);
  return t;
}

WiiParticleSys::QuadBasis WiiParticleSys::Basis(const Transform& particleToView) const {
  Transform inv;
  Invert(particleToView, inv);
  QuadBasis b;
  b.right = inv.m.x;
  b.up = inv.m.y * ScreenAspect();
  b.stretchScale = StretchScale();
  b.stretch = StretchWithVelocity() ? StretchScale() : 0;
  b.velocityAlign = VelocityAlign();
  b.stretchWithVelocity = StretchWithVelocity();
  b.constantArea = ConstantArea();
  b.perspective = Perspective();
  return b;
}

void WiiParticleSys::MakeQuad(const RndParticle& p, const QuadBasis& b, Vector3 c[4]) {
  Vector3 centre = p.pos;
  const float h = 0.5f * p.size;
  if (b.velocityAlign && b.stretchWithVelocity && b.perspective) {
    const Vector3 v = p.vel * (4 * b.stretchScale);
    const Vector3 side = AcrossVelocity(v, h, b).side;
    c[0] = centre - side;
    c[1] = centre + side;
    c[2] = centre + side + v;
    c[3] = centre - side + v;
  } else if (b.velocityAlign) {
    const Across a = AcrossVelocity(p.vel, h, b);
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
      centre += y * p.swingArm;
    }
    x *= h;
    y *= h;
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
  // Until the console material programs particles: the least one meshes draw with.
  SelectLeastMat(GetMat() ? GetMat() : TheRnd->DefaultMat(), RndMat::kBlend);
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
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  static const int16_t kST[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // More live particles than a batch counts go in further batches.
  RndParticle* p = ActiveParticles();
  for (int left = NumActiveParticles(); left > 0 && p;) {
    const int n = std::min(left, kMaxBatch);
    GXBegin(GX_QUADS, GX_VTXFMT4, uint16_t(4 * n));
    for (int i = 0; i < n && p; i++, p = p->next) {
      Vector3 c[4];
      MakeQuad(*p, b, c);
      const uint8_t r = ColorByte(p->col.r), g = ColorByte(p->col.g), bl = ColorByte(p->col.b),
                    a = ColorByte(p->col.a);
      for (int k = 0; k < 4; k++) {
        GXPosition3f32(c[k].x, c[k].y, c[k].z);
        GXColor4u8(r, g, bl, a);
        GXTexCoord2s16(kST[k][0], kST[k][1]);
      }
    }
    GXEnd();
    left -= n;
  }
}
