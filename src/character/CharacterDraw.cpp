// Character drawing: the level of detail under the renderer's passes and the draw mode, the
// self-shadow bracket, the planar shadow through shadow bones, the bounding sphere that follows
// the sphere base, and the screen size for a camera.
#include <cmath>
#include <cstdio>

#include "character/CharUtl.h"
#include "character/Character.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/ShadowMap.h"

namespace {
// Below this the light runs along the plane and the projection has no finite form.
constexpr float kCharShadowMinB = 1e-6f;

int CharacterDrawPass() { return TheRnd ? TheRnd->DrawPass() : 0; }
}  // namespace

// ---- Levels of detail ----------------------------------------------------------------------------

void Character::DrawShowing() {
  const int lod = mForceLod;
  // Decided once, so PrepShadow and EndShadow stay paired even if the pass or draw mode changes in
  // between. Levels above 1 go without a self-shadow.
  const bool selfShadow = mSelfShadow && CharacterDrawPass() == 0 && lod <= 1 && (mDrawMode & kCharDrawOpaque);
  if (selfShadow) {
    RndShadowMap::PrepShadow(this, GetEnv());
    // Puts back the level read on entry, so a change made to mForceLod during PrepShadow does not
    // last.
    mForceLod = lod;
  }
  DrawLod(lod);
  if (selfShadow) RndShadowMap::EndShadow();
}

// Pass 4 draws nothing. Passes 2 and 3 each need their own flag and an opaque draw mode, and ask
// for the planar shadow in place of the character.
void Character::DrawLod(int lod) {
  const int pass = CharacterDrawPass();
  if (pass == 4) return;
  if (pass == 2 && !(mDrawInPass2 && (mDrawMode & kCharDrawOpaque))) return;
  if (pass == 3 && !(mDrawInPass3 && (mDrawMode & kCharDrawOpaque))) return;
  DrawLodOrShadow(lod, pass == 2 || pass == 3, mDrawMode);
}

// When a shadow is asked for but no group is set, the levels are drawn instead. The level is
// clamped: out of three, 5 gives 2 and -1 gives 0.
void Character::DrawLodOrShadow(int lod, bool shadow, DrawMode mode) {
  if (shadow && mShadow) {
    if (mode & kCharDrawOpaque) mShadow->DrawShowing();
    return;
  }
  const int n = int(mLods.size());
  mLastLod = lod > n - 1 ? n - 1 : (lod < 0 ? 0 : lod);
  if (mode & kCharDrawOpaque) RndDir::DrawShowing();
  // With no levels mLastLod can be -1, which must not reach the index below.
  if (n == 0) return;
  Lod& l = mLods[size_t(mLastLod)];
  if (l.group && (mode & kCharDrawOpaque)) l.group->DrawShowing();
  if (l.transGroup && (mode & kCharDrawTranslucent)) l.transGroup->DrawShowing();
}

// Screen height times the projection term over the view depth: a term of 2 at depth 10 on height 1
// gives 0.2. The radius serves only the frustum test, in keeping with ConvertScreenSizes, which
// divides old sizes by it.
float Character::ComputeScreenSize(RndCam* cam) {
  Sphere s;
  // Without a sphere the measure is taken at the character's own place.
  if (!MakeWorldSphere(s, false)) s = Sphere(WorldXfm().v, 0);
  if (!cam) return 1;
  if (s > cam->WorldFrustum()) return 0;
  Vector3 v;
  Multiply(s.center, cam->ViewXfm(), v);
  if (v.y == 0) return 1e30f;
  return std::fabs(cam->LocalProjectXfm().m.z.y / v.y) * cam->ScreenRect().h;
}

// ---- The sphere ----------------------------------------------------------------------------------

void Character::UpdateSphere() {
  Transform inv;
  FastInvert(mSphereBase->WorldXfm(), inv);
  Vector3 world;
  Multiply(mBounding.center, WorldXfm(), world);
  Sphere s;
  Multiply(world, inv, s.center);
  s.radius = mBounding.radius;
  SetSphere(s);
}

// Returns false and leaves s untouched when the radius is 0, the mark of no sphere, so callers
// need a fallback. With total set, mBounding is handed out as it is, even when empty.
bool Character::MakeWorldSphere(Sphere& s, bool total) {
  if (total) {
    s = mBounding;
    return true;
  }
  const Sphere& local = GetSphere();
  if (local.radius == 0) return false;
  Multiply(local.center, mSphereBase->WorldXfm(), s.center);
  s.radius = local.radius;
  return true;
}

// Changes the base without moving the sphere in the world: a centre at x 5 becomes x 3 under an
// unrotated base at x 2. The transpose stands in for an inverse, so the base's axes must be unit
// length and perpendicular.
void Character::SetSphereBase(RndTransformable* base) {
  if (!base) base = this;
  Sphere s;
  if (MakeWorldSphere(s, false)) {
    const Transform& b = base->WorldXfm();
    Sphere local;
    MultiplyTranspose(s.center - b.v, b.m, local.center);
    local.radius = s.radius;
    SetSphere(local);
  } else {
    SetSphere(Sphere(GetSphere().center, 0));
  }
  // Set last, since MakeWorldSphere above still has to read the old base.
  mSphereBase = base;
}

void Character::CalcBoundingSphere() {
  const Transform saved = LocalXfm();
  Transform identity;
  identity.Reset();
  SetLocalXfm(identity);
  mBounding = Sphere();

  static const char* const kPoints[] = {"bone_head.mesh", "bone_R-ankle.mesh", "bone_L-ankle.mesh",
                                        "bone_R-toe.mesh", "bone_L-toe.mesh"};
  for (const char* name : kPoints) {
    if (RndTransformable* t = Find<RndTransformable>(name, false)) {
      mBounding.GrowToContain(Sphere(t->WorldXfm().v, 0.1f));
    }
  }
  // An arm's reach is taken as raised straight up from the clavicle.
  static const char* const kArms[][2] = {{"bone_L-clavicle", "bone_L-hand"}, {"bone_R-clavicle", "bone_R-hand"}};
  for (const auto& arm : kArms) {
    RndTransformable* clavicle = CharUtlFindBone(arm[0], this);
    RndTransformable* hand = CharUtlFindBone(arm[1], this);
    if (!clavicle || !hand) continue;
    const Vector3 c = clavicle->WorldXfm().v;
    const float reach = Distance(c, hand->WorldXfm().v);
    mBounding.GrowToContain(Sphere(Vector3(c.x, c.y, c.z + reach), 7.0f));
  }
  // Reached with a zero radius only when none of the named points or arms was found.
  if (mBounding.radius == 0) {
    for (ObjDirItr<RndTransformable> t(this, true); t; ++t) {
      const char* name = t->Name() ? t->Name() : "";
      if (std::strncmp(name, "bone_", 5) == 0 || std::strncmp(name, "spot_", 5) == 0) {
        mBounding.GrowToContain(Sphere(t->WorldXfm().v, 0.1f));
      }
      if (RndMesh* mesh = dynamic_cast<RndMesh*>(static_cast<RndTransformable*>(t))) {
        for (const RndMesh::Vert& v : mesh->Verts()) mBounding.GrowToContain(Sphere(mesh->SkinVertex(v, nullptr), 0.001f));
      }
    }
  }
  // Runs before the saved transform returns, so mBounding and the sphere base are read in the pose
  // that was measured.
  UpdateSphere();
  SetLocalXfm(saved);
}

// ---- The planar shadow ---------------------------------------------------------------------------

void Character::SetShadow(RndGroup* group) {
  if (group == mShadow) return;
  // The old group goes back to the ordinary draw list; the new one leaves it, so that it is not
  // also drawn with the character.
  if (mShadow) DrawList().push_back(mShadow);
  mShadow = group;
  RemoveDraw(mShadow);
}

// One shadow bone per source, so meshes sharing a bone share its shadow. mShadowBones owns them
// until UnhookShadow.
ShadowBone* Character::AddShadowBone(RndTransformable* source) {
  if (!source) return nullptr;
  for (ShadowBone* b : mShadowBones) {
    if (b->Source() == source) return b;
  }
  ShadowBone* b = new ShadowBone(source);
  mShadowBones.push_back(b);
  return b;
}

// Every reference goes back to the real source before any shadow bone is deleted, so the meshes
// keep valid bones.
void Character::UnhookShadow() {
  for (ShadowBone* b : mShadowBones) {
    RndTransformable* source = b->Source();
    b->VisitRefs([b, source](ObjRef* r) { r->Replace(b, source); });
  }
  for (ShadowBone* b : mShadowBones) delete b;
  mShadowBones.clear();
}

void Character::SyncShadow() {
  // Undone first, or a second sync would take shadow bones for sources.
  UnhookShadow();
  if (!mShadow) return;
  for (int i = 0; i < mShadow->Draws().size(); i++) {
    RndMesh* mesh = dynamic_cast<RndMesh*>(mShadow->Draws()[i]);
    if (!mesh) continue;
    if (mesh->NumBones() > 0) {
      for (int b = 0; b < mesh->NumBones(); b++) mesh->SetBone(b, AddShadowBone(mesh->Bones()[size_t(b)].bone), false);
    } else {
      mesh->SetTransParent(AddShadowBone(mesh->TransParent()), false);
    }
  }
  RemoveDraw(mShadow);
}

// The light's y axis is the direction of projection: in its space y becomes -(ax + cz + d) / b
// while x and z stay. For the plane y = 4 (b 1, d -4), the point (3, 8, 2) lands on (3, 4, 2). The
// transposed rows serve as the inverse, so the light's axes must be unit length and perpendicular.
void Character::DrawShadow(const Transform& light, const Plane& plane) {
  if (!Showing() || !mShadow || !mShadow->Showing()) return;
  Transform inv;
  inv.m.x.Set(light.m.x.x, light.m.y.x, light.m.z.x);
  inv.m.y.Set(light.m.x.y, light.m.y.y, light.m.z.y);
  inv.m.z.Set(light.m.x.z, light.m.y.z, light.m.z.z);
  Multiply(-light.v, inv.m, inv.v);
  Plane p;
  Multiply(plane, inv, p);
  if (std::fabs(p.b) < kCharShadowMinB) return;
  Transform project;
  project.m.x.Set(1, -p.a / p.b, 0);
  project.m.y.Set(0, 0, 0);
  project.m.z.Set(0, -p.c / p.b, 1);
  project.v.Set(0, -p.d / p.b, 0);
  Transform m;
  Multiply(inv, project, m);
  Multiply(m, light, m);
  for (ShadowBone* b : mShadowBones) {
    if (!b->Source()) continue;
    Multiply(b->Source()->WorldXfm(), m, b->DirtyLocalXfm());
  }
  mShadow->DrawShowing();
}
