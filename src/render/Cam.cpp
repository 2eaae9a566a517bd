// RndCam: projections, frustums, screen mapping, its saved form of every revision, messages and
// properties.
#include "render/Cam.h"

#include <cmath>

#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Turns a camera's planes, field of view, screen rectangle and target shape into projection
// matrices and joins them with its world transform. SetFrustum, SetScreenRect, SetTargetTex, Load
// and Copy change the settings and call UpdateLocal, which rebuilds the local matrices and ends in
// UpdatedWorldXfm for the world ones. WorldToScreen and ScreenToWorld read those results, so a
// projection setting written without UpdateLocal leaves them stale. The cameras share sCurrent,
// which Select moves from one to another.
const uint32_t kCamRev = 12;
}  // namespace

RndCam* RndCam::sCurrent = nullptr;

RndCam::RndCam()
    : mNearPlane(1.0f),
      mFarPlane(1000.0f),
      mYFov(0.6024178f),
      mZRange(0.0f, 1.0f),
      mScreenRect(0, 0, 1, 1),
      mTargetTex(this) {
  UpdateLocal();
}

RndCam::~RndCam() {
  if (sCurrent == this) sCurrent = nullptr;
}

void RndCam::SetFrustum(float nearPlane, float farPlane, float yFov) {
  // With near 1 and far 1000, asking for far 5000 gives far 1000 again, while asking for near 0.1
  // with far left at 1000 raises near back to 1.
  if (farPlane > 1000.0f * nearPlane) {
    if (farPlane == mFarPlane) {
      nearPlane = farPlane / 1000.0f;
    } else {
      farPlane = 1000.0f * nearPlane;
    }
  }
  mNearPlane = nearPlane;
  mFarPlane = farPlane;
  mYFov = yFov;
  UpdateLocal();
}

void RndCam::SetScreenRect(const Cvn::Rect& rect) {
  mScreenRect = rect;
  UpdateLocal();
}

// The current camera's drawing into its old target is over.
void RndCam::SetTargetTex(Cvn::Object* tex) {
  if (sCurrent == this) {
    // Done before the pointer changes, while the old texture can still be reached; the cast skips
    // targets that are not an RndTex.
    if (RndTex* t = dynamic_cast<RndTex*>(mTargetTex.Ptr())) t->FinishDrawTarget();
  }
  mTargetTex = tex;
  UpdateLocal();
}

namespace {
// The target's height over its width, from its "width" and "height"; 0 when it has no size.
float TargetRatio(Cvn::Object* tex) {
  static const Symbol kWidth("width"), kHeight("height");
  const DataNode* w = tex->Property(kWidth, false);
  float width = w ? w->Float() : 0.0f;
  const DataNode* h = tex->Property(kHeight, false);
  float height = h ? h->Float() : 0.0f;
  // A 512 by 256 target gives 0.5; the 0 for a missing width or height sends UpdateLocal to the
  // screen's ratio.
  return width != 0 ? height / width : 0.0f;
}
}  // namespace

void RndCam::UpdateLocal() {
  float ratio = 0;
  if (mTargetTex) ratio = TargetRatio(mTargetTex);
  if (ratio == 0) ratio = TheRnd ? TheRnd->YRatio() : 0.75f;
  // A rectangle without width is taken as square, rather than divided by.
  float aspect = (mScreenRect.w != 0 ? mScreenRect.h / mScreenRect.w : 1.0f) * ratio;
  mLocalFrustum.Set(mNearPlane, mFarPlane, mYFov, aspect);
  Transform& p = mLocalProjectXfm;
  Transform& inv = mInvLocalProjectXfm;
  p.m.Zero();
  p.v.Zero();
  inv.m.Zero();
  inv.v.Zero();
  if (mYFov == 0) {
    // Orthographic: the projected z stays 0, so WorldToScreen makes no division, and camera x from
    // -1 to 1 fills the rectangle's width.
    p.m.x.x = 1;
    p.m.z.y = -1 / aspect;
    inv.m.x.x = 1;
    inv.m.y.z = -aspect;
  } else {
    // Perspective: the forward distance y becomes the projected z that is divided by later, and up
    // is negated because screen y grows downwards. At 90 degrees t is 1, so with aspect 0.75 the
    // point x 4, y 3, z 3 lands on 3 / 3 = 1 and -3 / 3 = -1, the top right corner.
    float t = std::tan(mYFov / 2);
    p.m.x.x = aspect / t;
    p.m.y.z = 1;
    p.m.z.y = -1 / t;
    inv.m.x.x = t / aspect;
    inv.m.y.z = -t;
    inv.m.z.y = 1;
  }
  UpdatedWorldXfm();
}

void RndCam::UpdatedWorldXfm() {
  const Transform& w = WorldXfm();
  Invert(w, mViewXfm);
  const Plane* local[] = {&mLocalFrustum.front, &mLocalFrustum.back, &mLocalFrustum.left,
                          &mLocalFrustum.right, &mLocalFrustum.top,  &mLocalFrustum.bottom};
  Plane* world[] = {&mWorldFrustum.front, &mWorldFrustum.back, &mWorldFrustum.left,
                    &mWorldFrustum.right, &mWorldFrustum.top,  &mWorldFrustum.bottom};
  for (int i = 0; i < 6; i++) Multiply(*local[i], w, *world[i]);
  // Points are row vectors, so the transform applied first stands on the left: world to camera,
  // then camera to projection. The inverse below runs the opposite way.
  Multiply(mViewXfm, mLocalProjectXfm, mWorldProjectXfm);
  Multiply(mInvLocalProjectXfm, w, mInvWorldProjectXfm);
}

// A texture target finishes its drawing when another camera takes over.
void RndCam::Select() {
  if (sCurrent && sCurrent != this) {
    if (RndTex* t = dynamic_cast<RndTex*>(sCurrent->mTargetTex.Ptr())) t->FinishDrawTarget();
  }
  WorldXfm();
  sCurrent = this;
}

float RndCam::WorldToScreen(const Vector3& world, Vector2& screen) const {
  Vector3 q;
  Multiply(world, mWorldProjectXfm, q);
  float x = q.x, y = q.y;
  if (q.z != 0) {
    x /= q.z;
    y /= q.z;
  }
  screen.x = mScreenRect.x + mScreenRect.w * (x + 1) / 2;
  screen.y = mScreenRect.y + mScreenRect.h * (y + 1) / 2;
  return q.z;
}

void RndCam::ScreenToWorld(const Vector2& screen, float depth, Vector3& world) const {
  float u = (screen.x - mScreenRect.x) / mScreenRect.w;
  float v = (screen.y - mScreenRect.y) / mScreenRect.h;
  // Multiplying by the depth undoes the division in WorldToScreen: u 0.75 at depth 10 gives (1.5 -
  // 1) × 10 = 5.
  Vector3 p((2 * u - 1) * depth, (2 * v - 1) * depth, depth);
  Multiply(p, mInvWorldProjectXfm, world);
}

// ---- Saved form and copy ----------------------------------------------------------------------

void RndCam::Save(BinStream& s) {
  s << kCamRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  s << mNearPlane << mFarPlane << mYFov;
  s << mScreenRect.x << mScreenRect.y << mScreenRect.w << mScreenRect.h;
  s << mZRange << mTargetTex;
}

void RndCam::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev > 10) Cvn::Object::Load(s);
  RndTransformable::Load(s);
  if (rev < 10) RndDrawable::DumpLoad(s);
  // Values that only some older revisions held are read and dropped where they stood, since a
  // skipped read would shift everything after it.
  if (rev == 8) {
    uint32_t unused = 0;
    s >> unused;
    ObjPtrList<Cvn::Object> refs(this);
    refs.Load(s, false);
  }
  s >> mNearPlane >> mFarPlane >> mYFov;
  // Older files kept the horizontal field of view of a 4:3 screen.
  if (rev < 12) mYFov = ConvertFov(mYFov, 0.75f);
  if (rev < 2) {
    uint32_t unused = 0;
    s >> unused;
  }
  s >> mScreenRect.x >> mScreenRect.y >> mScreenRect.w >> mScreenRect.h;
  if (rev == 1 || rev == 2) {
    uint32_t unused = 0;
    s >> unused;
  }
  if (rev > 3) s >> mZRange;
  if (rev > 4) s >> mTargetTex;
  if (rev == 6) {
    uint32_t unused = 0;
    s >> unused;
  }
  UpdateLocal();
}

void RndCam::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  const RndCam* c = dynamic_cast<const RndCam*>(from);
  if (c && type != kCopyContentOnly) {
    mNearPlane = c->mNearPlane;
    mFarPlane = c->mFarPlane;
    mYFov = c->mYFov;
    mScreenRect = c->mScreenRect;
    mZRange = c->mZRange;
    mTargetTex = c->mTargetTex.Ptr();
  }
  // Also runs after a content-only copy, since the transform part may have changed the world
  // matrices.
  UpdateLocal();
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndCam::OnSetFrustum(DataArray* msg) {
  static const Symbol kNear("near_plane"), kFar("far_plane"), kFov("y_fov");
  float nearPlane = mNearPlane, farPlane = mFarPlane, fov = mYFov;
  if (DataArray* a = msg->FindArray(kNear, false)) nearPlane = a->Float(1);
  if (DataArray* a = msg->FindArray(kFar, false)) farPlane = a->Float(1);
  if (DataArray* a = msg->FindArray(kFov, false)) fov = a->Float(1) * 0.01745329f;
  SetFrustum(nearPlane, farPlane, fov);
  return DataNode(0);
}

// set_z_range writes its member directly, as the range takes no part in the projection matrices;
// the frustum and the rectangle go through setters that rebuild them.
BEGIN_HANDLERS(RndCam)
  HANDLE(set_frustum, OnSetFrustum)
  HANDLE_ACTION(set_z_range, mZRange.Set(_msg->Float(2), _msg->Float(3)))
  HANDLE_EXPR(far_plane, mFarPlane)
  HANDLE_ACTION(set_screen_rect,
                SetScreenRect(Cvn::Rect(_msg->Float(2), _msg->Float(3), _msg->Float(4), _msg->Float(5))))
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndCam)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_PROP_SET(near_plane, mNearPlane, SetFrustum(_val.Float(), mFarPlane, mYFov))
  SYNC_PROP_SET(far_plane, mFarPlane, SetFrustum(mNearPlane, _val.Float(), mYFov))
  SYNC_PROP_SET(y_fov, mYFov * 57.29578f, SetFrustum(mNearPlane, mFarPlane, _val.Float() * 0.01745329f))
  SYNC_PROP(z_range, mZRange)
  SYNC_PROP_MODIFY(screen_rect, mScreenRect, UpdateLocal())
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
