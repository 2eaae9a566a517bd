/*
 * Draws one mesh many times, once per instance, changing only the matrix and, for tinted
 * materials, the colour between draws. The geometry owner's vertex setup and the material are
 * programmed once up front, so nothing inside the loops may disturb them. Camera-facing meshes
 * take their orientation from the current camera and go through the matrix slots in batches; other
 * meshes load their own full transform into slot 0 one by one.
 */
#include "render_console/WiiMultiMesh.h"

#include "render/Cam.h"
#include "render/Env.h"
#include "render/Rnd.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiRnd.h"
#include "sdk/gx/GX.h"

namespace {

// Matrix slots 0, 3, ... 27.
constexpr uint32_t MtxIndex(int k) { return uint32_t(3 * k); }
// Ten is all the position matrices GX has, GX_PNMTX0 to GX_PNMTX9; the next index, 30, is already
// the first texture matrix.
constexpr int kBatch = 10;

// Model-view into the slot, as position and normal matrix alike.
void LoadMv(const Transform& model, const Transform& view, uint32_t slot, Mtx out) {
  Transform mv;
  Multiply(model, view, mv);
  WiiRnd::MakeWiiMtx(mv, out);
  GXLoadPosMtxImm(out, slot);
  GXLoadNrmMtxImm(out, slot);
}

}  // namespace

void WiiMultiMesh::DrawShowing() {
  RndMesh* mesh = mMesh;
  if (mInstances.empty() || !mesh) return;
  auto* g = dynamic_cast<WiiMesh*>(mesh->GeomOwner());
  if (!g || g->GetDisplayList().Empty()) return;
  g->SetVertexDesc();
  g->SetVertexBuffers(nullptr);
  RndMat* mat = mesh->Mat() ? mesh->Mat() : TheRnd->DefaultMat();
  WiiMat::SetCurrentModelTransform(nullptr);
  if (auto* wm = dynamic_cast<WiiMat*>(mat)) wm->Select();
  // A crowd's billboards share one picture and each takes its instance's colour.
  const bool tint = mat->Color2Flags() == RndMat::kColor2Instance;
  // The colour has to be set before the faces are drawn, since it applies to the draw that
  // follows.
  auto draw = [&](const Instance& inst) {
    if (tint) WiiMat::SetInstanceColor(inst.color);
    g->DrawFaces();
  };
  Transform view;
  WiiViewXfm(RndCam::sCurrent, view);
  Mtx m;
  int constraint = mesh->TransConstraint();
  if (constraint == RndTransformable::kFastBillboardXYZ || constraint == RndTransformable::kBillboardXYZ) {
    Transform b;
    if (RndCam* cam = RndCam::sCurrent) {
      b = cam->WorldXfm();
    } else {
      b.Reset();
    }
    // A copy, because load overwrites b's position and diagonal for each instance and must start
    // from the camera's own values.
    const Transform cam = b;
    bool scaled = constraint == RndTransformable::kBillboardXYZ;
    // The billboard of one instance: the camera's orientation at the instance, its diagonal
    // scaled by the instance's for BillboardXYZ (the diagonal alone).
    auto load = [&](const Instance& inst, uint32_t slot) {
      b.v = inst.xfm.v;
      if (scaled) {
        // Only the diagonal changes: a camera value of 0.8 and an instance value of 2 give 1.6,
        // while the other six elements stay the camera's.
        b.m.x.x = cam.m.x.x * inst.xfm.m.x.x;
        b.m.y.y = cam.m.y.y * inst.xfm.m.y.y;
        b.m.z.z = cam.m.z.z * inst.xfm.m.z.z;
      }
      LoadMv(b, view, slot, m);
    };
    int left = mInstances.size();
    auto it = mInstances.begin();
    // Each full batch is walked twice, first to fill the slots and then to draw from them. With 23
    // instances, two batches take 20 and the loop below draws the last 3 singly.
    for (; left >= kBatch; left -= kBatch) {
      auto first = it;
      for (int k = 0; k < kBatch; k++, ++it) load(*it, MtxIndex(k));
      it = first;
      for (int k = 0; k < kBatch; k++, ++it) {
        GXSetCurrentMtx(MtxIndex(k));
        draw(*it);
      }
      // The single draws below load slot 0 without selecting it, so it must be the current one
      // again.
      GXSetCurrentMtx(GX_PNMTX0);
    }
    for (; it != mInstances.end(); ++it) {
      load(*it, GX_PNMTX0);
      draw(*it);
    }
    return;
  }
  RndEnviron* env = RndEnviron::sCurrent;
  bool fade = env && env->FadeOut() && env->FadeStart() != env->FadeEnd();
  for (const Instance& inst : mInstances) {
    Transform mv;
    Multiply(inst.xfm, view, mv);
    WiiRnd::MakeWiiMtx(mv, m);
    // The distance fade reads the model-view from texture matrix 1.
    if (fade) GXLoadTexMtxImm(m, GX_TEXMTX1, GX_MTX3x4);
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXLoadNrmMtxImm(m, GX_PNMTX0);
    draw(inst);
  }
}
