// ScrollSelect: the select-to-scroll mode of a component with a movable selection. With the mode
// on, the first select unlocks moving the selection (remembering where it was), a second select
// confirms, and back puts the remembered selection back. While unlocked the component keeps the
// navigation presses, so the focus cannot leave it, and draws as selected.
#pragma once

#include "platform/Joypad.h"
#include "script/DataArray.h"
#include "script/PropSync.h"
#include "ui/UIComponent.h"

class DataArray;
class User;

class ScrollSelect {
 public:
  ScrollSelect() : mSelectToScroll(false), mSelectedAux(-1) {}
  virtual ~ScrollSelect() {}

  // "is_scroll_selected" and "reset"; anything else is unhandled.
  virtual DataNode Handle(DataArray* msg, bool warn);
  // "select_to_scroll".
  virtual bool SyncProperty(DataNode& val, DataArray* prop, int i, PropOp op);
  virtual int SelectedAux() const = 0;
  virtual void SetSelectedAux(int pos) = 0;

  bool IsScrollSelected() const { return mSelectedAux != -1; }
  void Store() { mSelectedAux = SelectedAux(); }
  // Confirms the current selection without a message.
  void Reset() { mSelectedAux = -1; }
  bool CanScroll() const { return !mSelectToScroll || IsScrollSelected(); }
  UIComponent::State DrawState(UIComponent* owner) const;
  bool CatchNavAction(JoypadAction action) const;
  // False (doing nothing) with the mode off; otherwise toggles and says so.
  bool SelectScrollSelect(UIComponent* owner, User* user);
  // Puts the stored selection back; a handler that answers "component_scroll" keeps the UI
  // manager from hearing of it.
  bool RevertScrollSelect(UIComponent* owner, User* user, Cvn::Object* handler);
  DataNode SendScrollSelected(UIComponent* owner, User* user);

  bool SelectToScroll() const { return mSelectToScroll; }
  void SetSelectToScroll(bool on) { mSelectToScroll = on; }

 private:
  bool mSelectToScroll;
  int mSelectedAux;
};
