// WiiMesh: faces projected on the CPU and drawn as screen triangles.
#include "render_console/WiiMesh.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"
#include "util/MemMgr.h"

namespace {
uint8_t Byte(float f) { return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255 + 0.5f); }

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
}  // namespace

void WiiMesh::Init() { REGISTER_OBJ_FACTORY(WiiMesh); }

void WiiMesh::DrawShowing() {
  RndCam* cam = RndCam::sCurrent;
  const std::vector<Face>& faces = Faces();
  const VertVector& verts = Verts();
  if (!cam || !gPreInitComplete || faces.empty()) return;
  const GXRenderModeObj& mode = TheWiiRnd.RenderMode();
  const float width = mode.fbWidth, height = mode.efbHeight;

  RndMat* mat = Mat();
  const Cvn::Color tint = mat ? mat->GetColor() : Cvn::Color(1, 1, 1, 1);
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

  // Screen pixels over the whole frame buffer, whatever view the frame left.
  float proj[7], view[6];
  GXGetProjectionv(proj);
  GXGetViewportv(view);
  TheWiiRnd.SetFullScrProj();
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
  SetBlend(mat ? mat->GetBlend() : RndMat::kSrc);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  if (block) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);

  // Every vertex projected once; a face with a vertex behind the camera is left out.
  const Transform& world = WorldXfm();
  std::vector<Vector3> screen(size_t(verts.size()));
  for (int i = 0; i < verts.size(); i++) {
    Vector3 w;
    Multiply(verts[i].pos, world, w);
    Vector2 s;
    float depth = cam->WorldToScreen(w, s);
    screen[size_t(i)].Set(s.x * width, s.y * height, depth);
  }
  std::vector<const Face*> drawn;
  drawn.reserve(faces.size());
  for (const Face& f : faces) {
    if (!FaceInRange(f)) continue;
    if (screen[f[0]].z <= 0 || screen[f[1]].z <= 0 || screen[f[2]].z <= 0) continue;
    drawn.push_back(&f);
  }
  // A primitive holds at most 65,535 vertices.
  constexpr size_t kFacesAtOnce = 21845;
  for (size_t at = 0; at < drawn.size(); at += kFacesAtOnce) {
    size_t n = std::min(kFacesAtOnce, drawn.size() - at);
    GXBegin(GX_TRIANGLES, GX_VTXFMT2, uint16_t(n * 3));
    for (size_t k = at; k < at + n; k++) {
      for (int corner = 0; corner < 3; corner++) {
        const Vert& v = verts[(*drawn[k])[corner]];
        const Vector3& p = screen[(*drawn[k])[corner]];
        GXPosition3f32(p.x, p.y, 0);
        GXColor4u8(Byte(v.color.r * tint.r), Byte(v.color.g * tint.g), Byte(v.color.b * tint.b),
                   Byte(v.color.a * tint.a));
        if (block) GXTexCoord2f32(v.uv.x, v.uv.y);
      }
    }
    GXEnd();
  }
  GXSetProjectionv(proj);
  GXSetViewport(view[0], view[1], view[2], view[3], view[4], view[5]);
  // The state is this draw's now: the next material programs itself again.
  WiiMat::sCurrent = nullptr;
}
