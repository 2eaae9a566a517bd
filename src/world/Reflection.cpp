// WorldReflection: the mirrored camera and the reflected draw.
#include "world/Reflection.h"

#include "character/Character.h"
#include "math/Mtx.h"
#include "render/Cam.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "world/World.h"


// Draws a list of objects again through a private camera, mirrored in the object's local XY plane.
// DrawShowing copies the current camera, reflects its placement, selects it for the list and then
// selects the old one again. The stretch and the list are the stored state; the camera is owned
// here and set up afresh at each draw.
WorldReflection::WorldReflection() : mDraws(this), mVerticalStretch(1), mCam(WorldNew<RndCam>("Cam")) {}

WorldReflection::~WorldReflection() {
  // Clears the global first, or it would point at the deleted camera.
  if (RndCam::sCurrent == mCam) RndCam::sCurrent = nullptr;
  delete mCam;
}

void WorldReflection::DrawShowing() {
  RndCam* cur = RndCam::sCurrent;
  if (!cur) return;
  mCam->Copy(cur, kCopyFull);
  // The mirror is placed in the world: the copy must not hang it from the camera's parent.
  mCam->SetTransParent(nullptr, false);
  mCam->SetTransConstraint(RndTransformable::kNone, nullptr, false);
  const Transform& w = WorldXfm();
  Transform inv, s, ws, m, mInv;
  Invert(w, inv);
  s.Reset();
  s.m.z.Set(0, 0, -mVerticalStretch);
  Multiply(inv, s, ws);
  // World to mirror space, flip and stretch Z, then back to world. The camera takes the inverse:
  // with a stretch of 2, a camera 3 above the plane goes to 1.5 below it.
  Multiply(ws, w, m);
  Invert(m, mInv);
  Transform camXfm;
  Multiply(cur->WorldXfm(), mInv, camXfm);
  mCam->SetLocalXfm(camXfm);
  mCam->Select();
  static Message& sStart = *new Message(Symbol("start_reflect"));
  static Message& sEnd = *new Message(Symbol("end_reflect"));
  for (RndDrawable* d : mDraws) {
    if (Character* c = dynamic_cast<Character*>(d)) {
      // The character is told before and after, so it can tell the reflected draw from its
      // ordinary one.
      c->Handle(sStart, false);
      c->Draw();
      c->Handle(sEnd, false);
    } else {
      d->Draw();
    }
  }
  cur->Select();
}

void WorldReflection::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  s << mVerticalStretch << mDraws;
}

void WorldReflection::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  s >> mVerticalStretch >> mDraws;
}

void WorldReflection::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  if (const WorldReflection* r = dynamic_cast<const WorldReflection*>(from); r && r != this) {
    mVerticalStretch = r->mVerticalStretch;
    mDraws = r->mDraws;
  }
}

BEGIN_HANDLERS(WorldReflection)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(WorldReflection)
  SYNC_PROP(draws, mDraws)
  SYNC_PROP(vertical_stretch, mVerticalStretch)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
