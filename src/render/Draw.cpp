// RndDrawable: culling, collision tests, its messages, properties, saved form and copy.
#include "render/Draw.h"

#include "math/Color.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "script/TypeProps.h"
#include "util/BinStream.h"

namespace {
// Decides whether a drawable is drawn or hit before handing over to the virtual that does the
// work, and keeps the showing flag, sphere and order those decisions rest on. Draw and DrawBudget
// go through the flag and Culled, Collide through CollideSphere. Each of these tests asks
// MakeWorldSphere, so a class that overrides it changes culling and collision together. Load and
// DumpLoad must step over the same older layouts, and a change to Save needs a higher revision
// here and a matching branch in both.
const uint32_t kDrawRev = 3;
}  // namespace

int RndDrawable::sHighlightStyle = 0;
float RndDrawable::sNormalDisplayLength = 1.0f;

RndDrawable::RndDrawable() : mShowing(true), mOrder(0.0f) {}

void RndDrawable::UpdateSphere() { mSphere = Sphere(); }

// Draws everything in one go whatever the budget; a class that can stop partway overrides this and
// returns false until it is done.
bool RndDrawable::DrawShowingBudget(float budget) {
  DrawShowing();
  return true;
}

// Without a current camera nothing is culled: the frame always selects one before drawing.
bool RndDrawable::Culled() {
  Sphere s;
  RndCam* cam = RndCam::sCurrent;
  // The order matters: the camera is tested before it is dereferenced, and s holds nothing useful
  // until MakeWorldSphere has returned true.
  return cam && MakeWorldSphere(s, false) && s > cam->WorldFrustum();
}

void RndDrawable::Draw() {
  if (mShowing && !Culled()) DrawShowing();
}

bool RndDrawable::DrawBudget(float budget) {
  if (!mShowing || Culled()) return true;
  return DrawShowingBudget(budget);
}

void RndDrawable::Highlight() {
  if (!mShowing || sHighlightStyle == 2 || Culled()) return;
  Sphere s;
  if (MakeWorldSphere(s, false)) UtilDrawSphere(s.center, s.radius, Cvn::Color(1, 1, 0, 1), 8);
}

bool RndDrawable::CollideSphere(const Segment& seg) {
  if (!mShowing) return false;
  Sphere s;
  // Without a sphere a hit cannot be ruled out, so Collide goes on to the exact test.
  if (!MakeWorldSphere(s, false)) return true;
  return Intersect(seg, s);
}

// When the sphere test fails, dist and plane stay as the caller passed them, so go by the returned
// pointer alone.
RndDrawable* RndDrawable::Collide(const Segment& seg, float& dist, Plane& plane) {
  return CollideSphere(seg) ? CollideShowing(seg, dist, plane) : nullptr;
}

int RndDrawable::CollidePlane(const Plane& plane) {
  Sphere s;
  if (!mShowing || !MakeWorldSphere(s, false)) return -1;
  // With radius 2, a centre at 2 gives 1, at -2 gives 0 and at -3 gives -1: touching from the
  // front counts as in front, touching from behind as across.
  float d = plane.Dot(s.center);
  if (d >= s.radius) return 1;
  if (d < -s.radius) return -1;
  return 0;
}

void RndDrawable::CollideList(const Segment& seg, std::list<Collision>& hits) {
  float dist = 0;
  Plane plane;
  // The object recorded is the one Collide answers, which for a container may be a child rather
  // than this drawable.
  if (RndDrawable* hit = Collide(seg, dist, plane)) hits.push_back({hit, dist, plane});
}

// ---- Saved form and copy ----------------------------------------------------------------------

void RndDrawable::Save(BinStream& s) { s << kDrawRev << mShowing << mSphere << mOrder; }

namespace {
// The children older files kept in the drawable part, by name in the object's directory: a group
// takes them, anything else reads past them. No allocation follows the count.
void LoadOldChildren(BinStream& s, Cvn::Object* owner) {
  RndGroup* group = dynamic_cast<RndGroup*>(owner);
  int32_t count = 0;
  s >> count;
  // A zero or negative count reads nothing, and a failed stream ends the loop however large the
  // count claims to be.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    char name[128];
    Cvn::Object* child = ReadObjRefName(s, group ? owner : nullptr, name);
    if (group) group->TakeOldChild(child);
  }
}
}  // namespace

void RndDrawable::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // A proxy loaded from its file keeps the placement it already has.
  bool showing = mShowing;
  s >> showing;
  // The value is read into a local first, so the stream advances equally whether or not it is
  // kept. The sphere below is taken from the file in both cases.
  if (!gLoadingProxyFromDisk) mShowing = showing;
  // Revision 0 holds the flag and the children, revision 1 adds the sphere, revision 2 drops the
  // children, revision 3 adds the order.
  if (rev < 2) LoadOldChildren(s, this);
  if (rev > 0) s >> mSphere;
  if (rev > 2) {
    float order = mOrder;
    s >> order;
    if (!gLoadingProxyFromDisk) mOrder = order;
  }
}

void RndDrawable::DumpLoad(BinStream& s) {
  uint32_t rev = 0;
  bool showing = false;
  s >> rev >> showing;
  // With no owner there is no group to take the children, so their names are only read past.
  if (rev < 2) LoadOldChildren(s, nullptr);
  if (rev > 0) {
    Sphere sphere;
    s >> sphere;
  }
  if (rev > 2) {
    float order = 0;
    s >> order;
  }
  if (rev > 3) {
    char name[128];
    s.ReadString(name, sizeof(name));
  }
}

void RndDrawable::Copy(const Cvn::Object* from, CopyType type) {
  const RndDrawable* d = dynamic_cast<const RndDrawable*>(from);
  if (!d) return;
  // A content-only copy leaves showing and order alone and takes the sphere only if both radii are
  // nonzero: a target with radius 0 stays at 0, and a source with radius 0 does not wipe a fitted
  // sphere.
  if (type != kCopyContentOnly) {
    mShowing = d->mShowing;
    mOrder = d->mOrder;
    mSphere = d->mSphere;
  } else if (mSphere.radius != 0.0f && d->mSphere.radius != 0.0f) {
    mSphere = d->mSphere;
  }
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndDrawable::OnGetSphere(DataArray* msg) {
  *msg->Var(2) = DataNode(mSphere.center.x);
  *msg->Var(3) = DataNode(mSphere.center.y);
  *msg->Var(4) = DataNode(mSphere.center.z);
  *msg->Var(5) = DataNode(mSphere.radius);
  // The answer travels in the message's variables 2 to 5; the returned 0 carries nothing.
  return DataNode(0);
}

DataNode RndDrawable::OnCopySphere(DataArray* msg) {
  // An object that is not a drawable leaves the sphere as it was.
  if (RndDrawable* d = dynamic_cast<RndDrawable*>(msg->GetObj(2))) mSphere = d->mSphere;
  return DataNode(0);
}

BEGIN_HANDLERS(RndDrawable)
  HANDLE_ACTION(set_showing, SetShowing(_msg->Int(2) != 0))
  HANDLE_EXPR(showing, mShowing ? 1 : 0)
  HANDLE_ACTION(zero_sphere, mSphere = Sphere())
  HANDLE_ACTION(update_sphere, UpdateSphere())
  HANDLE(get_sphere, OnGetSphere)
  HANDLE(copy_sphere, OnCopySphere)
END_HANDLERS

BEGIN_PROPSYNCS(RndDrawable)
  SYNC_PROP(draw_order, mOrder)
  SYNC_PROP(showing, mShowing)
  SYNC_PROP(sphere, mSphere)
END_PROPSYNCS
