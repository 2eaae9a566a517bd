// RndTexRenderer: the render into the texture, the saved form with its older revisions, copies
// and properties.
#include "render/TexRenderer.h"

#include <algorithm>
#include <cmath>

#include "math/Mtx.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Draws one object into an output texture, as a rule only when something has marked the result out
// of date. DrawToTexture does the work: it picks a camera, points it at the texture, draws, and
// puts back the camera state it changed. DrawShowing calls it unless the renderer is set to draw
// before the clear. mDirty is the shared signal: setters and SetFrame raise it, and a finished
// DrawToTexture lowers it unless mForce is on. New drawn objects go through SetDrawn, which turns
// away one that would draw this renderer inside itself.
RndTexRenderer::RndTexRenderer()
    : mDirty(true),
      mForce(false),
      mDrawPreClear(true),
      mDrawWorldOnly(false),
      mDrawResponsible(true),
      mImposterHeight(0),
      mOutputTexture(this),
      mDraw(this),
      mCam(this),
      mPrimeDraw(false),
      mFirstRender(true),
      mForceMips(false) {}

RndTexRenderer::~RndTexRenderer() {
  // The renderer's pre-clear list must not keep a pointer to a destroyed object; the global may
  // already be gone at shutdown.
  if (TheRnd) TheRnd->RemovePreClearDraw(this);
}

// Looks for a loop in two ways: whether d leads to this renderer, and whether d is one of the
// directories around it. The climb ends at a directory that is its own parent, which would
// otherwise repeat forever.
bool RndTexRenderer::Refuses(RndDrawable* d) {
  bool loop = LeadsTo(d, this);
  for (ObjectDir* in = Dir(); d && !loop && in; in = in->Dir() == in ? nullptr : in->Dir()) {
    loop = dynamic_cast<ObjectDir*>(d) == in;
  }
  if (loop) {
    TheDebug.Notify(kNoticeRnd, "%s: drawing %s would draw this renderer inside itself; it draws nothing",
                    Cvn::PathName(this), Cvn::PathName(d));
  }
  return loop;
}

void RndTexRenderer::SetDrawn(RndDrawable* d) {
  // A refused object leaves nothing drawn, not the previous object. The first-render flag is
  // raised again so that a primed renderer also draws its new object twice.
  mDraw = Refuses(d) ? nullptr : d;
  mDirty = true;
  mFirstRender = true;
}

RndAnimatable* RndTexRenderer::GetAnim() const { return dynamic_cast<RndAnimatable*>(mDraw.Ptr()); }

void RndTexRenderer::InitTexture() {
  // Makes the texture again with its own size, depth and type, now with mips asked for; what it
  // showed is lost, hence the dirty mark.
  if (mForceMips && mOutputTexture) {
    RndTex* t = mOutputTexture.Ptr();
    t->SetBitmap(t->Width(), t->Height(), t->Bpp(), t->GetType(), true, nullptr);
  }
  mDirty = true;
}

// Keeps the pre-clear list in step with the flag. While the flag is set DrawShowing does nothing,
// so the drawing has to come from that list.
void RndTexRenderer::UpdatePreClearState() {
  if (TheRnd) {
    if (mDrawPreClear) TheRnd->AddPreClearDraw(this);
    else TheRnd->RemovePreClearDraw(this);
  }
  mDirty = true;
}

void RndTexRenderer::DrawShowing() {
  if (!mDrawPreClear) DrawToTexture();
}

void RndTexRenderer::ListDrawChildren(std::list<RndDrawable*>& children) {
  // With mDrawResponsible off the object is still drawn into the texture, but it is not reported
  // as a child.
  if (mDraw && mDrawResponsible) children.push_back(mDraw.Ptr());
}

void RndTexRenderer::ListAnimChildren(std::list<RndAnimatable*>& children) const {
  if (RndAnimatable* a = GetAnim()) children.push_back(a);
}

float RndTexRenderer::StartFrame() {
  RndAnimatable* a = GetAnim();
  return a ? a->StartFrame() : 0.0f;
}

float RndTexRenderer::EndFrame() {
  RndAnimatable* a = GetAnim();
  return a ? a->EndFrame() : 0.0f;
}

// Passes the frame on only when the drawn object can be animated; otherwise nothing changes and
// the texture is not drawn again.
void RndTexRenderer::SetFrame(float frame, float blend) {
  RndAnimatable* a = GetAnim();
  if (!a) return;
  a->SetFrame(frame, blend);
  mDirty = true;
}

void RndTexRenderer::DrawToTexture(bool draw) {
  RndDrawable* drawn = mDraw.Ptr();
  // Never the directory that holds this renderer, wherever it has moved since.
  if (ObjectDir* d = dynamic_cast<ObjectDir*>(drawn); d && d == Dir()) return;
  // Returns without clearing mDirty, so the render is put off to a later call, not dropped.
  if (mDrawWorldOnly && TheRnd && !(TheRnd->ProcCmds() & 1)) return;
  if (mDirty && drawn && mOutputTexture) {
    // Not a render target: tried again at the next draw.
    if (!(mOutputTexture->GetType() & 2)) return;
    // A forced renderer stays dirty and would send this message at every draw, so it sends none.
    if (!mForce) {
      static Message& sPreRender = *new Message(Symbol("pre_render"));
      HandleType(sPreRender);
    }
    // A call with draw false still sends pre_render and clears the dirty mark, but draws nothing.
    if (!draw) goto done;
    RndDir* dir = dynamic_cast<RndDir*>(drawn);
    bool imposter = mImposterHeight != 0 && dir;
    RndCam* cam = nullptr;
    RndCam* defaultCam = TheRnd ? TheRnd->DefaultCam() : nullptr;
    Transform keptXfm;
    float keptFov = 0;
    if (imposter) {
      cam = RndCam::sCurrent;
      if (!cam) goto done;
      keptXfm = cam->WorldXfm();
      keptFov = cam->YFov();
      // The camera backs off along its own view until the directory's height fills the picture.
      float h = mImposterHeight * 0.5f;
      const Transform& dw = dir->WorldXfm();
      Transform placed;
      Multiply(keptXfm.m, dw.m, placed.m);
      Vector3 d = keptXfm.v - dw.v;
      d.z -= h;
      // Never nearer than the near plane plus half the height.
      float dist = std::max(Length(d), cam->NearPlane() + h);
      Multiply(Vector3(0, -dist, 0), placed.m, placed.v);
      placed.v.z += h;
      cam->SetWorldXfm(placed);
      // The angle that just spans the height at that distance: height 100 at distance 100 gives 2
      // * atan(50 / 100), about 53 degrees. The floor on dist keeps the ratio under one for a
      // positive height and near plane, so the angle stays below 90 degrees.
      cam->SetFrustum(cam->NearPlane(), cam->FarPlane(), 2 * std::atan(h / dist));
    } else {
      // The first camera found wins: the one set here, the drawn object's override, the
      // directory's current one, then the renderer's default.
      cam = mCam.Ptr();
      if (!cam) cam = drawn->CamOverride();
      if (!cam && dir) cam = dynamic_cast<RndCam*>(dir->CurCam());
      if (!cam) cam = defaultCam;
      if (!cam) goto done;
      // The default camera is shared, so its transform is kept before a directory's viewport
      // replaces it.
      if (cam == defaultCam) {
        keptXfm = cam->WorldXfm();
        if (dir) cam->SetWorldXfm(dir->CurViewport());
      }
    }
    {
      RndCam* was = RndCam::sCurrent;
      cam->SetTargetTex(mOutputTexture.Ptr());
      cam->Select();
      // A primed renderer draws twice the first time after SetDrawn or construction, and once from
      // then on.
      int passes = mFirstRender && mPrimeDraw ? 2 : 1;
      for (int i = 0; i < passes; i++) {
        DrawBefore();
        drawn->DrawShowing();
        DrawAfter();
      }
      // The target and transform are put back before the earlier camera is selected again; in the
      // imposter case that is this same camera, and it must be whole by then.
      cam->SetTargetTex(nullptr);
      if (imposter) {
        cam->SetWorldXfm(keptXfm);
        // Only the imposter path changed the field of view, so only it restores one.
        cam->SetFrustum(cam->NearPlane(), cam->FarPlane(), keptFov);
      } else if (cam == defaultCam) {
        cam->SetWorldXfm(keptXfm);
      }
      if (was) was->Select();
      mFirstRender = false;
    }
  }
done:
  // Also reached when there is nothing to draw or no output texture. Setting either one later
  // raises the mark again, so nothing is missed.
  if (!mForce) mDirty = false;
}

void RndTexRenderer::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  RndDrawable::Save(s);
  // Load takes these in the same order; each later flag was added at the end under its own
  // revision.
  s << mDraw << mCam << mOutputTexture << uint8_t(mForce) << mImposterHeight << uint8_t(mDrawResponsible)
    << uint8_t(mDrawPreClear) << uint8_t(mDrawWorldOnly) << uint8_t(mPrimeDraw) << uint8_t(mForceMips);
}

void RndTexRenderer::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  // Before revision 3 the stream holds no animatable or drawable part, so reading them would eat
  // the fields that follow.
  if (rev >= 3) {
    RndAnimatable::Load(s);
    RndDrawable::Load(s);
  }
  if (rev == 0) {
    // A file path stood here; the drawn object stays as it was.
    char path[256];
    s.ReadString(path, sizeof(path));
  } else {
    // Looked up in this object's own directory only.
    char name[128];
    s.ReadString(name, sizeof(name));
    ObjectDir* dir = Dir();
    mDraw = nullptr;
    // Goes through SetDrawn so that a saved loop is refused too; an unknown name or an object that
    // cannot be drawn gives null.
    if (dir && name[0]) SetDrawn(dynamic_cast<RndDrawable*>(dir->FindObject(name, false)));
  }
  if (rev >= 4) s >> mCam;
  else mCam = nullptr;
  s >> mOutputTexture;
  auto flag = [&s](bool& out) {
    uint8_t b = 0;
    s >> b;
    out = b != 0;
  };
  if (rev >= 2) {
    flag(mForce);
    s >> mImposterHeight;
  }
  // Flags missing from older data are handled in two ways: these two get fixed values, while the
  // later ones keep what the object already had.
  if (rev >= 5) flag(mDrawResponsible);
  else mDrawResponsible = true;
  if (rev >= 6) flag(mDrawPreClear);
  else mDrawPreClear = false;
  if (rev >= 7) flag(mDrawWorldOnly);
  if (rev >= 8) flag(mPrimeDraw);
  if (rev >= 9) flag(mForceMips);
  InitTexture();
  mDirty = true;
}

void RndTexRenderer::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  RndDrawable::Copy(from, type);
  if (const RndTexRenderer* r = dynamic_cast<const RndTexRenderer*>(from)) {
    mDraw = nullptr;
    // The source's object may contain this renderer even though it does not contain the source, so
    // the check is made again here.
    SetDrawn(r->mDraw.Ptr());
    mCam = r->mCam.Ptr();
    mOutputTexture = r->mOutputTexture.Ptr();
    mForce = r->mForce;
    mDrawWorldOnly = r->mDrawWorldOnly;
    mDrawResponsible = r->mDrawResponsible;
    mImposterHeight = r->mImposterHeight;
    mDrawPreClear = r->mDrawPreClear;
    mPrimeDraw = r->mPrimeDraw;
    mForceMips = r->mForceMips;
  }
  // Follows the new texture and mForceMips, since it acts on both.
  InitTexture();
  mDirty = true;
}

BEGIN_HANDLERS(RndTexRenderer)
  HANDLE_EXPR(get_render_textures, GetRenderTextures(Dir()))
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTexRenderer)
  SYNC_PROP_SET(draw, static_cast<Cvn::Object*>(mDraw.Ptr()), SetDrawn(PropSyncObj<RndDrawable>(_val)))
  SYNC_PROP_MODIFY(cam, mCam, mDirty = true)
  SYNC_PROP_MODIFY(output_texture, mOutputTexture, InitTexture())
  SYNC_PROP_MODIFY(force, mForce, mDirty = true)
  SYNC_PROP_MODIFY(imposter_height, mImposterHeight, mDirty = true)
  SYNC_PROP_MODIFY(draw_pre_clear, mDrawPreClear, UpdatePreClearState())
  SYNC_PROP(draw_world_only, mDrawWorldOnly)
  SYNC_PROP(draw_responsible, mDrawResponsible)
  SYNC_PROP_MODIFY(prime_draw, mPrimeDraw, mDirty = true)
  SYNC_PROP_MODIFY(force_mips, mForceMips, InitTexture())
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS
