// RndScreenMask: its drawing, saved form, copy and properties.
#include "render/ScreenMask.h"

#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Draws one rectangle, held as fractions of a width and height, in a colour and an optional
// material, and saves, loads and copies those settings. Fields that an older stream lacks keep
// their present values, which in a new object are the ones set here: white, full size, flag off.
RndScreenMask::RndScreenMask() : mMat(this), mColor(1, 1, 1, 1), mScreenRect(0, 0, 1, 1), mUseCamRect(false) {}

void RndScreenMask::SetMat(RndMat* mat) { mMat = mat; }

void RndScreenMask::DrawShowing() {
  RndCam* cam = RndCam::sCurrent;
  if (!cam || !TheRnd) return;
  float w = float(TheRnd->Width()), h = float(TheRnd->Height());
  RndTex* target = dynamic_cast<RndTex*>(cam->TargetTex());
  // When the camera draws into a texture, the fractions scale to that texture's size and not the
  // renderer's.
  if (target) {
    w = float(target->Width());
    h = float(target->Height());
  }
  const Cvn::Rect& r = mScreenRect;
  if (!mUseCamRect && !cam->TargetTex()) {
    RndCam* screen = TheRnd->DefaultCam();
    if (screen) screen->Select();
    TheRnd->DrawRect(Cvn::Rect(r.x * w, r.y * h, r.w * w, r.h * h), mColor, mMat, nullptr, nullptr);
    // The caller's camera is selected again, so that later drawing still goes through it.
    cam->Select();
    return;
  }
  const Cvn::Rect& c = cam->ScreenRect();
  // The rectangle is placed inside the camera's. With x and w of 0.5 in both and a width of 640, x
  // is (0.5 * 0.5 + 0.5) * 640 = 480 and the width is 160.
  TheRnd->DrawRect(Cvn::Rect((r.x * c.w + c.x) * w, (r.y * c.h + c.y) * h, r.w * c.w * w, r.h * c.h * h), mColor,
                   mMat, nullptr, nullptr);
}

// ---- Saved form and copy ----------------------------------------------------------------------

void RndScreenMask::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << mMat << mColor << mScreenRect.x << mScreenRect.y << mScreenRect.w << mScreenRect.h << mUseCamRect;
}

void RndScreenMask::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  s >> mMat >> mColor;
  // The reads follow the order of Save. Revision 0 ends at the colour, so reading further would
  // take bytes that belong to whatever comes next.
  if (rev >= 1) s >> mScreenRect.x >> mScreenRect.y >> mScreenRect.w >> mScreenRect.h;
  if (rev >= 2) s >> mUseCamRect;
}

void RndScreenMask::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  const RndScreenMask* m = dynamic_cast<const RndScreenMask*>(from);
  // A source of another class still gives its object and drawable parts.
  if (!m) return;
  mMat = m->mMat.Ptr();
  mColor = m->mColor;
  mScreenRect = m->mScreenRect;
  mUseCamRect = m->mUseCamRect;
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(RndScreenMask)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndScreenMask)
  SYNC_PROP(mat, mMat)
  SYNC_PROP(color, mColor)
  SYNC_PROP(alpha, mColor.a)
  SYNC_PROP(screen_rect, mScreenRect)
  SYNC_PROP(use_cam_rect, mUseCamRect)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
