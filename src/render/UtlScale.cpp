// UtlScale: the rows of RndScaleObject, one per class.
#include "render/UtlScale.h"

#include "math/BSP.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/CamAnim.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Generator.h"
#include "render/LightAnim.h"
#include "render/Line.h"
#include "render/Lit.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/ParticleSysAnim.h"
#include "render/Text.h"
#include "render/Trans.h"
#include "render/TransAnim.h"

namespace {
// A row: false when o is not of its class.
using Row = bool (*)(Cvn::Object* o, float space, float time);

// The row of class T: Scale(T*, space, time) applied when o is one.
template <class T, void (*Scale)(T*, float, float)>
bool RowOf(Cvn::Object* o, float space, float time) {
  // A match is reported even when Scale then changes nothing, as for an animation on borrowed
  // keys, so RndScaleObject stops there and tries no later row.
  T* t = dynamic_cast<T*>(o);
  if (t) Scale(t, space, time);
  return t != nullptr;
}

// An animation playing another's keys matches its row and changes nothing.
template <class A>
bool OwnsKeys(A* a) {
  return a->KeysOwner() == a;
}

// The field of view is an angle and goes back unchanged; planes at 1 and 1000 with space 2 become
// 2 and 2000.
void ScaleCam(RndCam* c, float space, float) { c->SetFrustum(c->NearPlane() * space, c->FarPlane() * space, c->YFov()); }

void ScaleCamAnim(RndCamAnim* a, float, float time) {
  if (OwnsKeys(a)) ScaleFrame(a->FovKeys(), time);
}

void ScaleEnviron(RndEnviron* e, float space, float) { e->SetFogRange(e->FogStart() * space, e->FogEnd() * space); }

// Its fog-range keys are left alone.
void ScaleEnvAnim(RndEnvAnim* a, float, float time) {
  if (!OwnsKeys(a)) return;
  ScaleFrame(a->AmbientColorKeys(), time);
  ScaleFrame(a->FogColorKeys(), time);
}

void ScaleText(RndText* t, float space, float) { t->SetSize(t->Size() * space); }

// Generations per frame: more of them when time runs faster.
void ScaleGenerator(RndGenerator* g, float, float time) {
  const Vector2 r = g->RateVar();
  g->SetRateVar(r.x * time, r.y * time);
}

void ScaleLight(RndLight* l, float space, float) { l->SetRange(l->Range() * space); }

void ScaleLightAnim(RndLightAnim* a, float, float time) {
  if (OwnsKeys(a)) ScaleFrame(a->ColorKeys(), time);
}

void ScaleLine(RndLine* l, float space, float) {
  l->SetWidth(l->Width() * space);
  for (int i = 0; i < l->NumPoints(); i++) l->SetPointPos(i, l->GetPoint(i).pos * space);
}

// Texture keys are left alone.
void ScaleMatAnim(RndMatAnim* a, float, float time) {
  if (!OwnsKeys(a)) return;
  ScaleFrame(a->ColorKeys(), time);
  ScaleFrame(a->AlphaKeys(), time);
  // Unlike a transform animation's, the values of these translation keys are not multiplied by
  // space; only their frames move.
  ScaleFrame(a->TransKeys(), time);
  ScaleFrame(a->ScaleKeys(), time);
  ScaleFrame(a->RotKeys(), time);
}

void ScaleMesh(RndMesh* m, float space, float) {
  // A mesh that borrows its geometry leaves the vertices to their owner; otherwise they would be
  // scaled once for every mesh sharing them.
  if (m->OwnsGeometry()) {
    for (RndMesh::Vert& v : m->Verts()) v.pos *= space;
    m->Sync(RndMesh::kSyncVertPos);
    // The tree has to keep matching the vertices, so it gets the same scaling as a matrix with
    // space on its diagonal and no translation.
    if (BSPNode* tree = m->GetBSPTree()) {
      Transform t;
      t.Reset();
      t.m.x.Set(space, 0, 0);
      t.m.y.Set(0, space, 0);
      t.m.z.Set(0, 0, space);
      MultiplyEq(tree, t);
    }
  }
  // Outside the ownership test: bones are scaled even when the vertices belong to another mesh.
  m->ScaleBones(space);
}

void ScaleMeshAnim(RndMeshAnim* a, float space, float time) {
  if (!OwnsKeys(a)) return;
  // Positions are lengths, so their values scale as well as their frames; texture coordinates and
  // colours change in frame only.
  for (Key<std::vector<Vector3>>& k : a->VertPointsKeys()) {
    for (Vector3& v : k.value) v *= space;
  }
  ScaleFrame(a->VertPointsKeys(), time);
  ScaleFrame(a->VertTexsKeys(), time);
  ScaleFrame(a->VertColorsKeys(), time);
}

void ScaleMorph(RndMorph* m, float, float time) {
  for (RndMorph::Pose& p : m->Poses()) ScaleFrame(p.weightKeys, time);
}

void ScaleMultiMesh(RndMultiMesh* m, float space, float) {
  // Only where each instance stands changes; its matrix is kept, so this row does not resize the
  // instances.
  for (RndMultiMesh::Instance& i : m->mInstances) i.xfm.v *= space;
}

// Rates and speeds are per frame, so they divide by time; a force is an acceleration.
void ScaleParticleSys(RndParticleSys* p, float space, float time) {
  // Sizes depend on space alone and come first, so they are scaled even when the zero-time test
  // returns early.
  p->mBubbleSize *= space;
  p->mBoxExtent1 *= space;
  p->mBoxExtent2 *= space;
  p->mStartSize *= space;
  p->mDeltaSize *= space;
  if (time == 0) {
    // Rates and speeds would become infinite: the system keeps its timing.
    TheDebug.Notify(kNoticeRnd, "scale_object: %s cannot run in no time; only its sizes are scaled",
                    Cvn::PathName(p));
    return;
  }
  // Durations grow with time while per-frame quantities shrink: at space 2 and time 2 a life of 30
  // becomes 60, an emit rate of 4 becomes 2, the force is multiplied by 2 / 4 = 0.5 and the speed
  // by 2 / 2 = 1.
  p->mBubblePeriod *= time;
  p->mLife *= time;
  p->mEmitRate *= 1 / time;
  p->mForceDir *= space / (time * time);
  p->mSpeed *= space / time;
}

void ScaleParticleSysAnim(RndParticleSysAnim* a, float, float time) {
  if (!OwnsKeys(a)) return;
  ScaleFrame(a->StartColorKeys(), time);
  ScaleFrame(a->EndColorKeys(), time);
  ScaleFrame(a->EmitRateKeys(), time);
  ScaleFrame(a->SpeedKeys(), time);
  ScaleFrame(a->LifeKeys(), time);
  ScaleFrame(a->StartSizeKeys(), time);
}

void ScaleTransAnim(RndTransAnim* a, float space, float time) {
  if (!OwnsKeys(a)) return;
  // Only translations are lengths; rotation and scale keys keep their values and change in frame.
  for (Key<Vector3>& k : a->TransKeys()) k.value *= space;
  ScaleFrame(a->TransKeys(), time);
  ScaleFrame(a->RotKeys(), time);
  ScaleFrame(a->ScaleKeys(), time);
}

// In the order the first match is looked for.
const Row kRows[] = {
    RowOf<RndCam, ScaleCam>,           RowOf<RndCamAnim, ScaleCamAnim>,     RowOf<RndEnviron, ScaleEnviron>,
    RowOf<RndEnvAnim, ScaleEnvAnim>,   RowOf<RndText, ScaleText>,           RowOf<RndGenerator, ScaleGenerator>,
    RowOf<RndLight, ScaleLight>,       RowOf<RndLightAnim, ScaleLightAnim>, RowOf<RndLine, ScaleLine>,
    RowOf<RndMatAnim, ScaleMatAnim>,   RowOf<RndMesh, ScaleMesh>,           RowOf<RndMeshAnim, ScaleMeshAnim>,
    RowOf<RndMorph, ScaleMorph>,       RowOf<RndMultiMesh, ScaleMultiMesh>, RowOf<RndParticleSys, ScaleParticleSys>,
    RowOf<RndParticleSysAnim, ScaleParticleSysAnim>, RowOf<RndTransAnim, ScaleTransAnim>,
};
}  // namespace

void RndScaleObject(Cvn::Object* o, float space, float time) {
  if (!o) return;
  // Sphere and position are handled before the rows, so an object that is both drawable and
  // transformable gets both changes, whatever its row does.
  if (RndDrawable* d = dynamic_cast<RndDrawable*>(o)) {
    Sphere s = d->GetSphere();
    s.center *= space;
    s.radius *= space;
    d->SetSphere(s);
  }
  if (RndTransformable* t = dynamic_cast<RndTransformable*>(o)) t->SetLocalPos(t->LocalXfm().v * space);
  for (Row row : kRows) {
    // The first match ends the search, so at most one row applies; an object of no listed class
    // keeps just the changes above.
    if (row(o, space, time)) return;
  }
}
