// PatchRenderer: the blank patch, drawing around the patch, the saved form and properties.
#include "bandobjects/PatchRenderer.h"

#include "render/Dir.h"
#include "render/Env.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// Renders a patch into a texture between two optional full-size layers: DrawBefore puts the back
// material down and DrawAfter lays the overlay on top. SetPatch chooses what is drawn and marks
// the texture for rendering again, with the shared blank patch standing in for null. Init has to
// run before that fallback has anything to give. The saved form and the script properties carry
// the test mode, the position and both materials.
RndDir* PatchRenderer::sBlankPatch = nullptr;
RndDir* PatchRenderer::sTestPatch = nullptr;

PatchRenderer::PatchRenderer()
    : mBackMat(this), mOverlayMat(this), mSavedEnv(nullptr), mTestMode("blank"), mPosition("front") {}

PatchRenderer::~PatchRenderer() = default;

// The null test keeps an existing blank patch if this runs again.
void PatchRenderer::Init() {
  if (!sBlankPatch) sBlankPatch = dynamic_cast<RndDir*>(Cvn::Object::NewObject(RndDir::StaticClassName()));
  REGISTER_OBJ_FACTORY(PatchRenderer);
}

// Both pointers go back to null, so a later Init creates a new blank patch.
void PatchRenderer::Terminate() {
  delete sTestPatch;
  sTestPatch = nullptr;
  delete sBlankPatch;
  sBlankPatch = nullptr;
}

void PatchRenderer::SetPatch(RndDir* patch) {
  SetDrawn(patch ? patch : sBlankPatch);
  SetDirty();
}

void PatchRenderer::DrawShowing() { RndTexRenderer::DrawShowing(); }

namespace {
// The rectangle takes its size from the texture, so the material covers all of it whatever the
// resolution.
void PatchRendererCover(RndTex* tex, RndMat* mat) {
  if (!TheRnd || !tex) return;
  TheRnd->DrawRect(Cvn::Rect(0, 0, float(tex->Width()), float(tex->Height())), Cvn::Color(1, 1, 1, 1), mat,
                   nullptr, nullptr);
}
}  // namespace

void PatchRenderer::DrawBefore() {
  // Kept for DrawAfter, because drawing the patch may select another environment.
  mSavedEnv = RndEnviron::sCurrent;
  if (mBackMat) PatchRendererCover(OutputTexture(), mBackMat.Ptr());
}

void PatchRenderer::DrawAfter() {
  if (mOverlayMat) PatchRendererCover(OutputTexture(), mOverlayMat.Ptr());
  // Selects again only if the environment changed. With none current beforehand there is nothing
  // to go back to.
  if (RndEnviron::sCurrent != mSavedEnv && mSavedEnv) mSavedEnv->Select(nullptr);
}

void PatchRenderer::Save(BinStream& s) {
  s << int32_t(kRev);
  RndTexRenderer::Save(s);
  s << mTestMode << mPosition << mBackMat << mOverlayMat;
}

void PatchRenderer::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kRev) {
    SceneDamage(s, MakeString("%s: PatchRenderer revision %d is not one of 0 to %d", Cvn::PathName(this),
                              int(rev), kRev));
    return;
  }
  RndTexRenderer::Load(s);
  s >> mTestMode >> mPosition;
  // Revision 0 ends before the materials, so reading them there would eat into whatever follows in
  // the stream.
  if (rev >= 1) s >> mBackMat >> mOverlayMat;
}

void PatchRenderer::Copy(const Cvn::Object* from, CopyType type) {
  const PatchRenderer* p = dynamic_cast<const PatchRenderer*>(from);
  if (p && p != this) {
    mBackMat = p->mBackMat.Ptr();
    mOverlayMat = p->mOverlayMat.Ptr();
    mTestMode = p->mTestMode;
    mPosition = p->mPosition;
  }
  RndTexRenderer::Copy(from, type);
}

BEGIN_HANDLERS(PatchRenderer)
  HANDLE_SUPERCLASS(RndTexRenderer)
END_HANDLERS

BEGIN_PROPSYNCS(PatchRenderer)
  OBJ_NAME_MATCHES(test_mode) {
    if (_i + 1 != _prop->Size() || !ScalarOp(_op)) return false;
    if (_op == kPropGet) {
      _val = DataNode(mTestMode);
    } else {
      static const Symbol kTest("test");
      mTestMode = Symbol(_val.LiteralStr());
      // Any name other than "test" picks the blank patch, and so does "test" while no test patch
      // is set, through SetPatch's fallback.
      SetPatch(mTestMode == kTest ? sTestPatch : sBlankPatch);
    }
    return true;
  }
  OBJ_NAME_MATCHES(position) {
    if (_i + 1 != _prop->Size() || !ScalarOp(_op)) return false;
    if (_op == kPropGet) {
      _val = DataNode(mPosition);
    } else {
      mPosition = Symbol(_val.LiteralStr());
    }
    return true;
  }
  SYNC_PROP(back_mat, mBackMat)
  SYNC_PROP(overlay_mat, mOverlayMat)
  SYNC_SUPERCLASS(RndTexRenderer)
END_PROPSYNCS
