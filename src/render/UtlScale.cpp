// UtlScale: the rows of RndScaleObject, one per class.
#include "render/UtlScale.h"

#include "math/BSP.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mesh.h"
#include "render/Morph.h"
#include "render/Trans.h"
#include "render/TransAnim.h"

namespace {
// A row: false when o is not of its class.
using Row = bool (*)(Cvn::Object* o, float space, float time);

bool ScaleCam(Cvn::Object* o, float space, float) {
  RndCam* c = dynamic_cast<RndCam*>(o);
  if (!c) return false;
  c->SetFrustum(c->NearPlane() * space, c->FarPlane() * space, c->YFov());
  return true;
}

bool ScaleEnviron(Cvn::Object* o, float space, float) {
  RndEnviron* e = dynamic_cast<RndEnviron*>(o);
  if (!e) return false;
  e->SetFogRange(e->FogStart() * space, e->FogEnd() * space);
  return true;
}

bool ScaleLight(Cvn::Object* o, float space, float) {
  RndLight* l = dynamic_cast<RndLight*>(o);
  if (!l) return false;
  l->SetRange(l->Range() * space);
  return true;
}

bool ScaleMesh(Cvn::Object* o, float space, float) {
  RndMesh* m = dynamic_cast<RndMesh*>(o);
  if (!m) return false;
  if (m->OwnsGeometry()) {
    for (RndMesh::Vert& v : m->Verts()) v.pos *= space;
    m->Sync(RndMesh::kSyncVertPos);
    if (BSPNode* tree = m->GetBSPTree()) {
      Transform t;
      t.Reset();
      t.m.x.Set(space, 0, 0);
      t.m.y.Set(0, space, 0);
      t.m.z.Set(0, 0, space);
      MultiplyEq(tree, t);
    }
  }
  m->ScaleBones(space);
  return true;
}

bool ScaleMorph(Cvn::Object* o, float, float time) {
  RndMorph* m = dynamic_cast<RndMorph*>(o);
  if (!m) return false;
  for (RndMorph::Pose& p : m->Poses()) ScaleFrame(p.weightKeys, time);
  return true;
}

bool ScaleTransAnim(Cvn::Object* o, float space, float time) {
  RndTransAnim* a = dynamic_cast<RndTransAnim*>(o);
  if (!a) return false;
  if (a->KeysOwner() != a) return true;
  for (Key<Vector3>& k : a->TransKeys()) k.value *= space;
  ScaleFrame(a->TransKeys(), time);
  ScaleFrame(a->RotKeys(), time);
  ScaleFrame(a->ScaleKeys(), time);
  return true;
}

// In the order the first match is looked for.
const Row kRows[] = {ScaleCam, ScaleEnviron, ScaleLight, ScaleMesh, ScaleMorph, ScaleTransAnim};
}  // namespace

void RndScaleObject(Cvn::Object* o, float space, float time) {
  if (!o) return;
  if (RndDrawable* d = dynamic_cast<RndDrawable*>(o)) {
    Sphere s = d->GetSphere();
    s.center *= space;
    s.radius *= space;
    d->SetSphere(s);
  }
  if (RndTransformable* t = dynamic_cast<RndTransformable*>(o)) t->SetLocalPos(t->LocalXfm().v * space);
  for (Row row : kRows) {
    if (row(o, space, time)) return;
  }
}
