// UIListHighlight and UIListArrow: where each draws, when the arrow hides, their saved forms.
#include "ui/UIListHighlight.h"

#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIListArrow.h"
#include "ui/UIListState.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Draws a single mesh at one place of a list's layout, either on the selected slot or at an end.
// Both widgets pick a position from the shared draw state and hand it to UIListDrawMeshAt, which
// moves the mesh, draws it in the highlighted entry's state and puts it back. The arrow also
// consults the scroll state to decide whether to appear, and answers a scroll start with an
// animation.
const int32_t kUIListHighlightRev = 0;
const int32_t kUIListArrowRev = 1;
}  // namespace

void UIListDrawMeshAt(const UIListWidget& w, RndMesh* mesh, const UIListWidgetDrawState& ds, const Vector3& pos,
                      const Transform& world, UIComponent::State drawState, Box* box) {
  // The old transform is both the starting value for CalcXfm and what is restored at the end;
  // without the restore, the next draw would start from the moved mesh.
  Transform old = mesh->WorldXfm();
  Transform xfm = old;
  UIListWidget::CalcXfm(world, pos, xfm);
  w.DrawMesh(mesh, ds.mHighlightElementState, drawState, xfm, box);
  mesh->SetWorldXfm(old);
}

// ---- UIListHighlight -----------------------------------------------------------------------------

void UIListHighlight::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void UIListHighlight::Draw(const UIListWidgetDrawState& ds, const UIListState&, const Transform& world,
                           UIComponent::State drawState, Box* box) {
  if (RndMesh* mesh = mMesh) UIListDrawMeshAt(*this, mesh, ds, ds.mHighlightPos, world, drawState, box);
}

void UIListHighlight::Copy(const Cvn::Object* from, CopyType type) {
  UIListWidget::Copy(from, type);
  if (const UIListHighlight* h = dynamic_cast<const UIListHighlight*>(from)) mMesh = h->mMesh.Ptr();
}

void UIListHighlight::Save(BinStream& s) {
  s << kUIListHighlightRev;
  UIListWidget::Save(s);
  s << mMesh;
}

void UIListHighlight::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIListWidget::Load(s);
  s >> mMesh;
}

BEGIN_HANDLERS(UIListHighlight)
  HANDLE_SUPERCLASS(UIListWidget)
END_HANDLERS

BEGIN_PROPSYNCS(UIListHighlight)
  SYNC_PROP(mesh, mMesh)
  SYNC_SUPERCLASS(UIListWidget)
END_PROPSYNCS

// ---- UIListArrow ---------------------------------------------------------------------------------

UIListArrow::UIListArrow()
    : mMesh(this), mScrollAnim(this), mPosition(kBack), mShowOnlyScroll(false), mOnHighlight(false) {}

void UIListArrow::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void UIListArrow::Draw(const UIListWidgetDrawState& ds, const UIListState& state, const Transform& world,
                       UIComponent::State drawState, Box* box) {
  RndMesh* mesh = mMesh;
  if (!mesh) return;
  // Drawing on the highlight overrides the choice of end, but mPosition still decides which scroll
  // direction the arrow stands for.
  const Vector3& pos = mOnHighlight ? ds.mHighlightPos : mPosition == kBack ? ds.mFirstPos : ds.mLastPos;
  // Measuring ignores the hiding, so the list's box does not change as it reaches either end.
  if (!box && mShowOnlyScroll) {
    if (mPosition == kBack && !state.CanScrollBack(mOnHighlight)) return;
    if (mPosition == kForward && !state.CanScrollNext(mOnHighlight)) return;
  }
  UIListDrawMeshAt(*this, mesh, ds, pos, world, drawState, box);
}

void UIListArrow::StartScroll(int dir, bool) {
  if (!mScrollAnim) return;
  // Only a scroll towards the arrow's own side plays the animation; a direction of 0 plays
  // nothing.
  if ((dir < 0 && mPosition == kBack) || (dir > 0 && mPosition == kForward)) mScrollAnim->Animate(0, false, 0);
}

void UIListArrow::Copy(const Cvn::Object* from, CopyType type) {
  UIListWidget::Copy(from, type);
  const UIListArrow* a = dynamic_cast<const UIListArrow*>(from);
  if (!a) return;
  mMesh = a->mMesh.Ptr();
  mPosition = a->mPosition;
  mShowOnlyScroll = a->mShowOnlyScroll;
  mOnHighlight = a->mOnHighlight;
  mScrollAnim = a->mScrollAnim.Ptr();
}

void UIListArrow::Save(BinStream& s) {
  s << kUIListArrowRev;
  UIListWidget::Save(s);
  // The animation comes last because revision 0 lacks it, and Load then simply stops before it.
  s << mMesh << int32_t(mPosition) << mShowOnlyScroll << mOnHighlight << mScrollAnim;
}

void UIListArrow::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUIListArrowRev) {
    SceneDamage(s, MakeString("%s: UIListArrow revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUIListArrowRev));
    // Returning here leaves the widget's members as they were and reads nothing after the
    // revision.
    return;
  }
  UIListWidget::Load(s);
  int32_t position = 0;
  uint8_t onlyScroll = 0, onHighlight = 0;
  s >> mMesh >> position >> onlyScroll >> onHighlight;
  mPosition = position;
  mShowOnlyScroll = onlyScroll != 0;
  mOnHighlight = onHighlight != 0;
  // A revision 0 file leaves the animation as it was, which is null on a new arrow.
  if (rev > 0) s >> mScrollAnim;
}

BEGIN_HANDLERS(UIListArrow)
  HANDLE_SUPERCLASS(UIListWidget)
END_HANDLERS

BEGIN_PROPSYNCS(UIListArrow)
  SYNC_PROP(mesh, mMesh)
  SYNC_PROP(scroll_anim, mScrollAnim)
  SYNC_PROP(position, mPosition)
  SYNC_PROP(show_only_scroll, mShowOnlyScroll)
  SYNC_PROP(on_highlight, mOnHighlight)
  SYNC_SUPERCLASS(UIListWidget)
END_PROPSYNCS
