// BandHighlight: following the focus, the glide and the text edge on the UI clock, drawing.
#include "bandobjects/BandHighlight.h"

#include <algorithm>

#include "bandobjects/BandLabel.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "render/Text.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"

namespace {
// Moves a highlight onto the component that has the focus and draws its look there. A focus
// message reaches SetTarget, which makes the component the transform parent and records a start, a
// target and a start time. Poll turns the time since then into a fraction and places the highlight
// and the text edge by it. Until Update has read the type and the look, the slide takes no time
// and there is no edge or help label.
const int32_t kBandHighlightRev = 0;

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
  return Vector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}
}  // namespace

// The slide starts settled where the highlight stands, until Update and SetTarget set it.
BandHighlight::BandHighlight()
    : mStartTime(0), mAnimDuration(0), mHelpLabel(nullptr), mTextEdge(nullptr), mRegisterCount(0) {}

// A highlight destroyed while still registered takes itself off the directory's sinks, which would
// otherwise keep a dead object.
BandHighlight::~BandHighlight() {
  if (mRegisterCount > 0) {
    if (auto* dir = dynamic_cast<PanelDir*>(Dir())) dir->RemoveSink(this, Symbol());
  }
}

void BandHighlight::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(BandHighlight);
}

void BandHighlight::Update() {
  UIComponent::Update();
  DataArray* def = TypeDef();
  // Zero means no slide: Poll then puts the highlight on its target at once. The reset keeps an
  // earlier type's duration from surviving.
  mAnimDuration = 0;
  if (def) {
    if (DataArray* d = def->FindArray(Symbol("anim_duration"), false)) mAnimDuration = d->Float(1);
  }
  RndDir* dir = MenuResourceDir(this);
  mHelpLabel = dir ? dir->Find<BandLabel>("helptext.lbl", false) : nullptr;
  if (dir && !mHelpLabel) TheDebug.Notify(kNoticeUI, "%s: the look has no helptext.lbl", Cvn::PathName(this));
  mTextEdge = nullptr;
  DataArray* edge = def ? def->FindArray(Symbol("text_edge"), false) : nullptr;
  if (edge && dir) {
    mTextEdge = dir->Find<RndTransformable>(edge->Str(1), false);
    if (mTextEdge) {
      // Both ends take the edge's place in the look, so it stands still until a label is measured.
      // An x of 0 makes Poll measure the parent.
      mEdgeStart = mEdgeTarget = mTextEdge->LocalXfm().v;
    } else {
      TheDebug.Notify(kNoticeUI, "%s: the look has no text edge %s", Cvn::PathName(this), edge->Str(1));
    }
  }
}

// ---- Following the focus -------------------------------------------------------------------------

void BandHighlight::OnRegisterFocus() {
  // Two registers and one unregister leave the count at 1 and the subscription in place.
  if (mRegisterCount++ != 0) return;
  UIComponent* target = nullptr;
  if (auto* dir = dynamic_cast<PanelDir*>(Dir())) {
    dir->AddSink(this, UIComponentFocusChangeMsg::Type());
    target = dir->FocusComponent();
  }
  SetTarget(target, true);
}

void BandHighlight::OnUnregisterFocus() {
  // An extra unregister is ignored: at a count of -1 the next register would see a nonzero value
  // and skip subscribing.
  if (mRegisterCount <= 0) return;
  if (--mRegisterCount != 0) return;
  if (auto* dir = dynamic_cast<PanelDir*>(Dir())) dir->RemoveSink(this, Symbol());
}

DataNode BandHighlight::OnMsg(DataArray* msg) {
  SetTarget(msg->Size() > 2 && msg->Type(2) == kDataObject ? msg->Obj<UIComponent>(2) : nullptr, false);
  return DataNode(kDataUnhandled, 0);
}

void BandHighlight::SetTarget(UIComponent* target, bool immediate) {
  if (target == this) target = nullptr;
  // The parent changes before the local position is read, because the start must be in the new
  // parent's space, where the target is the origin.
  SetTransParent(target, true);
  mStartTime = TheTaskMgr.UISeconds();
  mStartPos = LocalXfm().v;
  mTargetPos = target ? Vector3(0, 0, 0) : mStartPos;
  // At once: there already, so that a glide begun before the next poll starts from there.
  if (immediate) {
    mStartPos = mTargetPos;
    SetLocalPos(mTargetPos);
  }
  if (mTextEdge) UpdateTargetEdge(target);
}

// A component that is no label leaves the edge's start and target as they were. For a label the
// slide starts where the edge stands now, so a change in mid-slide makes no jump, and only x
// moves.
void BandHighlight::UpdateTargetEdge(RndTransformable* target) {
  auto* label = dynamic_cast<UILabel*>(target);
  if (!mTextEdge || !label) return;
  RndText* text = label->TextObj();
  float w = text ? text->GetStringWidthUTF8(text->Text(), nullptr, false, nullptr) : 0;
  mEdgeStart = mTextEdge->LocalXfm().v;
  mEdgeTarget = Vector3(w, mEdgeStart.y, mEdgeStart.z);
}

void BandHighlight::Enter() {
  OnRegisterFocus();
  UIComponent::Enter();
}

void BandHighlight::Exit() {
  OnUnregisterFocus();
  UIComponent::Exit();
}

void BandHighlight::Poll() {
  UIComponent::Poll();
  // Disabled is the default; the state turns normal only if the focused panel's loaded directory
  // is this highlight's own.
  SetState(kDisabled);
  UIScreen* screen = TheUI ? TheUI->CurrentScreen() : nullptr;
  UIPanel* panel = screen ? screen->FocusPanel() : nullptr;
  if (panel && panel->LoadedDir() && static_cast<ObjectDir*>(panel->LoadedDir()) == Dir()) SetState(kNormal);
  // A duration of 0 counts as arrived and avoids the division. With 0.5 s, a poll 0.1 s after the
  // start gives 0.2, so a highlight at x 10 stands at 8.
  float t = mAnimDuration == 0 ? 1 : (TheTaskMgr.UISeconds() - mStartTime) / mAnimDuration;
  t = std::clamp(t, 0.0f, 1.0f);
  // The ends are used as stored, so that rounding in Lerp cannot leave the highlight just off its
  // target.
  SetLocalPos(t == 0 ? mStartPos : t == 1 ? mTargetPos : Lerp(mStartPos, mTargetPos, t));
  if (!mTextEdge) return;
  // A zero target width means nothing measurable so far, so the current parent is tried again at
  // each poll; while it stays zero the edge is left alone.
  if (mEdgeTarget.x == 0) UpdateTargetEdge(TransParent());
  if (mEdgeTarget.x == 0) return;
  mTextEdge->SetLocalPos(t == 0 ? mEdgeStart : t == 1 ? mEdgeTarget : Lerp(mEdgeStart, mEdgeTarget, t));
}

// ---- Drawing ---------------------------------------------------------------------------------------

void BandHighlight::SyncDir() {
  if (RndDir* dir = MenuResourceDir(this)) dir->SetWorldXfm(WorldXfm());
}

void BandHighlight::DrawShowing() {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return;
  // Poll moves the highlight, not the look, so the look is brought along before it is drawn or
  // tested for collision.
  SyncDir();
  if (mHelpLabel) mHelpLabel->SetShowing(GetState() != kDisabled);
  UpdateMeshes(GetState());
  dir->DrawShowing();
}

RndDrawable* BandHighlight::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return nullptr;
  SyncDir();
  return dir->CollideShowing(seg, dist, plane);
}

int BandHighlight::CollidePlane(const Plane& plane) {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return -1;
  SyncDir();
  return dir->CollidePlane(plane);
}

// ---- Copies and the stored form -----------------------------------------------------------------

void BandHighlight::Copy(const Cvn::Object* from, CopyType type) {
  // The slide and the bound parts of the look are not copied here; a source of another class
  // copies nothing.
  if (dynamic_cast<const BandHighlight*>(from)) UIComponent::Copy(from, type);
}

void BandHighlight::Save(BinStream& s) {
  s << kBandHighlightRev;
  UIComponent::Save(s);
}

void BandHighlight::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void BandHighlight::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  UIComponent::PreLoad(s);
}

void BandHighlight::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  // Update needs the type, so it waits until the component's data is loaded.
  Update();
}

// ---- Messages and properties ---------------------------------------------------------------------

BEGIN_HANDLERS(BandHighlight)
  if (_sym == UIComponentFocusChangeMsg::Type()) {
    // The answer is dropped, so the message goes on to the entries below.
    OnMsg(_msg);
  }
  HANDLE_ACTION(register_focus, OnRegisterFocus())
  HANDLE_ACTION(unregister_focus, OnUnregisterFocus())
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(BandHighlight)
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
