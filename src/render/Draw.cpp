// RndDrawable: its messages, properties, saved form and copy.
#include "render/Draw.h"

#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kDrawRev = 3;
}  // namespace

RndDrawable::RndDrawable() : mShowing(true), mOrder(0.0f) {}

int RndDrawable::CollidePlane(const Plane& plane) {
  Sphere s;
  if (!mShowing || !MakeWorldSphere(s, false)) return -1;
  float d = plane.Dot(s.center);
  if (d >= s.radius) return 1;
  if (d < -s.radius) return -1;
  return 0;
}

void RndDrawable::Save(BinStream& s) { s << kDrawRev << mShowing << mSphere << mOrder; }

void RndDrawable::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev >> mShowing;
  if (rev < 2) {
    // The children older files kept here belong to groups, which do not exist yet.
    int32_t count = 0;
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      char name[128];
      s.ReadString(name, sizeof(name));
    }
  }
  if (rev > 0) s >> mSphere;
  if (rev > 2) s >> mOrder;
}

void RndDrawable::Copy(const Cvn::Object* from, CopyType type) {
  const RndDrawable* d = dynamic_cast<const RndDrawable*>(from);
  if (!d) return;
  if (type != kCopyContentOnly) {
    mShowing = d->mShowing;
    mOrder = d->mOrder;
    mSphere = d->mSphere;
  } else if (mSphere.radius != 0.0f && d->mSphere.radius != 0.0f) {
    mSphere = d->mSphere;
  }
}

DataNode RndDrawable::OnCopySphere(DataArray* msg) {
  if (RndDrawable* d = dynamic_cast<RndDrawable*>(msg->GetObj(2))) mSphere = d->mSphere;
  return DataNode(0);
}

BEGIN_HANDLERS(RndDrawable)
  HANDLE_ACTION(set_showing, SetShowing(_msg->Int(2) != 0))
  HANDLE_EXPR(showing, mShowing ? 1 : 0)
  HANDLE_ACTION(zero_sphere, mSphere = Sphere())
  HANDLE_ACTION(update_sphere, UpdateSphere())
  HANDLE(copy_sphere, OnCopySphere)
END_HANDLERS

BEGIN_PROPSYNCS(RndDrawable)
  SYNC_PROP(draw_order, mOrder)
  SYNC_PROP(showing, mShowing)
  SYNC_PROP(sphere, mSphere)
END_PROPSYNCS
