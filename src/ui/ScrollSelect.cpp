// ScrollSelect: unlocking, confirming and putting back a selection.
#include "ui/ScrollSelect.h"

#include "script/DataArray.h"
#include "script/Object.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"

// Lets a component's selection be unlocked, moved, and then confirmed or put back. The mode's
// state is mSelectedAux: -1 means locked, and another value is the selection to return to.
// SelectScrollSelect switches between the two and reports it, while RevertScrollSelect restores
// the stored value.
UIComponent::State ScrollSelect::DrawState(UIComponent* owner) const {
  if (mSelectToScroll && IsScrollSelected()) return UIComponent::kSelected;
  return owner ? owner->GetState() : UIComponent::kNormal;
}

bool ScrollSelect::CatchNavAction(JoypadAction action) const { return IsScrollSelected() && IsNavAction(action); }

bool ScrollSelect::SelectScrollSelect(UIComponent* owner, User* user) {
  if (!mSelectToScroll) return false;
  if (IsScrollSelected()) {
    Reset();
  } else {
    Store();
  }
  SendScrollSelected(owner, user);
  return true;
}

bool ScrollSelect::RevertScrollSelect(UIComponent* owner, User* user, Cvn::Object* handler) {
  if (!IsScrollSelected()) return false;
  // Compared before the selection is put back, since afterwards the two would match. With 2 stored
  // and 5 current, changed is true and 2 is restored. The stored value is then cleared, so the
  // messages below already report the component as locked.
  bool changed = SelectedAux() != mSelectedAux;
  SetSelectedAux(mSelectedAux);
  mSelectedAux = -1;
  DataNode r(kDataUnhandled, 0);
  if (changed && handler) r = handler->Handle(UIComponentScrollMsg(owner, user), false);
  if (r.Type() == kDataUnhandled) r = SendScrollSelected(owner, user);
  if (changed && r.Type() == kDataUnhandled && TheUI) TheUI->Handle(UIComponentScrollMsg(owner, user), false);
  return true;
}

DataNode ScrollSelect::SendScrollSelected(UIComponent* owner, User* user) {
  if (!TheUI) return DataNode(kDataUnhandled, 0);
  return TheUI->Handle(UIComponentScrollSelectMsg(owner, user, IsScrollSelected()), false);
}

DataNode ScrollSelect::Handle(DataArray* msg, bool) {
  static const Symbol kIsScrollSelected("is_scroll_selected"), kReset("reset");
  Symbol sym = Cvn::MsgSelector(msg);
  if (sym == kIsScrollSelected) return DataNode(IsScrollSelected() ? 1 : 0);
  if (sym == kReset) {
    Reset();
    return DataNode(0);
  }
  return DataNode(kDataUnhandled, 0);
}

bool ScrollSelect::SyncProperty(DataNode& val, DataArray* prop, int i, PropOp op) {
  static const Symbol kSelectToScroll("select_to_scroll");
  if (i >= prop->Size() || Cvn::PathKey(prop, i) != kSelectToScroll) return false;
  return PropSync(mSelectToScroll, val, prop, i + 1, op);
}
