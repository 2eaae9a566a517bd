// UISlider: steps, presses, the shared look posed per slider, the saved form.
#include "ui/UISlider.h"

#include "platform/JoypadMsgs.h"
#include "platform/User.h"
#include "render/Dir.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Written first by Save. A new saved field needs a higher number here and a test for it in
// PostLoad, as the select-to-scroll byte has.
const int32_t kUISliderRev = 1;
}  // namespace

UISlider::UISlider() : mCurrent(0), mNumSteps(10), mVertical(false) {}

void UISlider::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(UISlider);
}

void UISlider::SetCurrent(int step) {
  // Ignored, not clamped: with 10 steps, 9 is taken and 10 leaves the current step as it was.
  if (step >= 0 && step < mNumSteps) mCurrent = step;
}

void UISlider::SetNumSteps(int n) {
  if (n >= 1) mNumSteps = n;
}

// With 10 steps, step 3 gives 3 / 9, about 0.33, and step 9 gives 1. A single step gives 0, which
// avoids dividing by zero.
float UISlider::Frame() const { return mNumSteps <= 1 ? 0.0f : float(mCurrent) / float(mNumSteps - 1); }

// Rounds to the nearest step: with 10 steps, 0.4 gives 3.6 + 0.5 = 4.1, so step 4. The result is
// not checked; f from 0 to 1 keeps it in range.
void UISlider::SetFrame(float f) { mCurrent = int(f * float(mNumSteps - 1) + 0.5f); }

void UISlider::Enter() {
  UIComponent::Enter();
  ScrollSelect::Reset();
}

void UISlider::Update() {
  UIComponent::Update();
  static const Symbol kVertical("vertical");
  if (DataArray* def = TypeDef()) {
    if (DataArray* v = def->FindArray(kVertical, false)) {
      // Without a value in the type the former direction stays.
      if (v->Size() > 1) mVertical = v->Int(1) != 0;
    }
  }
}

DataNode UISlider::OnMsg(const ButtonDownMsg& msg) {
  User* user = msg.GetUser();
  JoypadAction action = msg.GetAction();
  // When the slider may not scroll, directional presses are left unanswered here.
  if (CanScroll()) {
    int dir = ScrollDirection(msg, JoypadControllerTypePadNum(msg.GetPadNum()), mVertical);
    // Up raises a vertical slider.
    if (mVertical) dir = -dir;
    if (dir != 0) {
      int step = mCurrent + dir;
      // At either end the press is still answered below, but no step is taken and no message goes
      // out: from step 9 of 10, one more would be 10.
      if (step >= 0 && step < mNumSteps) {
        SetCurrent(step);
        // Sent after the step is stored, so a handler that asks for the current step gets the new
        // one.
        if (TheUI) TheUI->Handle(UIComponentScrollMsg(this, user), false);
      }
      return DataNode(1);
    }
    if (CatchNavAction(action)) return DataNode(1);
  }
  if (action == kActionConfirm && SelectScrollSelect(this, user)) return DataNode(1);
  if (action == kActionCancel && RevertScrollSelect(this, user, nullptr)) return DataNode(1);
  return DataNode(kDataUnhandled, 0);
}

// ---- The shared look ---------------------------------------------------------------------------

RndDir* UISlider::SyncSlider() {
  RndDir* dir = Resource() ? Resource()->Dir() : nullptr;
  // Without a resource or its directory nothing is drawn or hit, and CollidePlane answers -1.
  if (!dir) return nullptr;
  dir->SetFrame(Frame(), 1.0f);
  // The directory keeps the pose of whichever slider used it last, so drawing and both collision
  // tests go through here first.
  dir->SetWorldXfm(WorldXfm());
  return dir;
}

void UISlider::DrawShowing() {
  RndDir* dir = SyncSlider();
  if (!dir) return;
  UpdateMeshes(ScrollSelect::DrawState(this));
  dir->DrawShowing();
}

RndDrawable* UISlider::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  RndDir* dir = SyncSlider();
  if (!dir) return nullptr;
  // A hit is reported as the slider itself, not as the shared drawable, which belongs to no single
  // slider.
  return dir->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int UISlider::CollidePlane(const Plane& plane) {
  RndDir* dir = SyncSlider();
  return dir ? dir->CollidePlane(plane) : -1;
}

// ---- Copies and the saved form -----------------------------------------------------------------

void UISlider::Copy(const Cvn::Object* from, CopyType type) {
  UIComponent::Copy(from, type);
  if (const UISlider* s = dynamic_cast<const UISlider*>(from)) SetSelectToScroll(s->SelectToScroll());
}

void UISlider::Save(BinStream& s) {
  s << kUISliderRev;
  UIComponent::Save(s);
  // The current step and the number of steps are not written; the direction comes from the type
  // through Update.
  s << SelectToScroll();
}

void UISlider::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void UISlider::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kUISliderRev) {
    SceneDamage(s, MakeString("%s: UISlider revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kUISliderRev));
  } else {
    UIComponent::PreLoad(s);
  }
  // Pushed even for a bad revision, because PostLoad pops one in any case. It goes on after the
  // base class's PreLoad and comes off before the base class's PostLoad, so nested revisions keep
  // their order.
  PushRev(rev);
}

void UISlider::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kUISliderRev) return;
  UIComponent::PostLoad(s);
  uint8_t selectToScroll = 0;
  // Revision 0 has no such byte, and the setting then becomes false.
  if (rev >= 1) s >> selectToScroll;
  SetSelectToScroll(selectToScroll != 0);
  Update();
}

// ---- Messages and properties -------------------------------------------------------------------

BEGIN_HANDLERS(UISlider)
  if (_sym == ButtonDownMsg::Type()) {
    // Presses are tried here first; one left unhandled goes on to the handlers below.
    DataNode r = OnMsg(ButtonDownMsg(_msg));
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_EXPR(current, mCurrent)
  HANDLE_EXPR(num_steps, mNumSteps)
  HANDLE_EXPR(frame, Frame())
  HANDLE_ACTION(set_num_steps, SetNumSteps(_msg->Int(2)))
  HANDLE_ACTION(set_current, SetCurrent(_msg->Int(2)))
  HANDLE_ACTION(set_frame, SetFrame(_msg->Float(2)))
  HANDLE_ACTION(store, ScrollSelect::Store())
  HANDLE_ACTION(undo, RevertScrollSelect(this, _msg->Size() > 2 ? _msg->Obj<User>(2) : nullptr, nullptr))
  HANDLE_ACTION(undo_handled_by, RevertScrollSelect(this, _msg->Size() > 2 ? _msg->Obj<User>(2) : nullptr,
                                                    _msg->Size() > 3 ? _msg->GetObj(3) : nullptr))
  HANDLE_ACTION(confirm, ScrollSelect::Reset())
  {
    DataNode r = ScrollSelect::Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

bool UISlider::SyncProperty(DataNode& val, DataArray* prop, int i, PropOp op) {
  // The property path ends at this object, so there is nothing further to look up.
  if (i == prop->Size()) return true;
  if (ScrollSelect::SyncProperty(val, prop, i, op)) return true;
  return UIComponent::SyncProperty(val, prop, i, op);
}
