// EventDialogPanel: a dialog event's definition as the panel's type, from its start to its
// dismissal.
#include "frontend/shell/EventDialogPanel.h"

#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/InputMgr.h"
#include "frontend/shell/UIEventMgr.h"
#include "script/ObjClass.h"

namespace {
// The symbol is built on the first call and then reused, so Draw does not look the name up again
// on each frame.
const Symbol& HelpbarKey() {
  static const Symbol sKey("helpbar");
  return sKey;
}
}  // namespace

EventDialogPanel::EventDialogPanel() {
  if (TheUIEventMgr) {
    TheUIEventMgr->AddSink(this, Symbol("event_dialog_start"));
    TheUIEventMgr->AddSink(this, Symbol("event_dialog_dismiss"));
  }
  if (TheInputMgr) TheInputMgr->AddSink(this, Symbol("input_limit_changed"));
}

EventDialogPanel::~EventDialogPanel() {
  if (TheUIEventMgr) TheUIEventMgr->RemoveSink(this);
}

void EventDialogPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

DataNode EventDialogPanel::OnEventDialogStart(DataArray* msg) {
  // The definition is read at index 2 and its arguments at index 3. A missing or non-array element
  // becomes null, which leaves the panel without a type or skips the call below.
  DataArray* def = msg->Size() > 2 && msg->Type(2) == kDataArray ? msg->Node(2).LiteralArray(msg) : nullptr;
  DataArray* args = msg->Size() > 3 && msg->Type(3) == kDataArray ? msg->Node(3).LiteralArray(msg) : nullptr;
  // The type goes in before HandleType, because the arguments are a message for the new
  // definition's own handlers.
  SetTypeDef(def);
  if (args) HandleType(args);
  if (HelpBarPanel::sInstance) HelpBarPanel::sInstance->BlockOnEvent();
  SetFocusName(String());
  return DataNode(1);
}

DataNode EventDialogPanel::OnEventDialogDismiss(DataArray*) {
  SetTypeDef(nullptr);
  // Draw is what enters the panel, so a dismissal can come before any draw. The state check keeps
  // Exit from running on a panel that is still down.
  if (GetState() != kDown) Exit();
  return DataNode(1);
}

void EventDialogPanel::Draw() {
  if (GetState() == kUp) {
    UIPanel::Draw();
    return;
  }
  // The entering frame hands over the legend and draws nothing itself. A definition without a
  // (helpbar ARRAY) entry passes null.
  Enter();
  DataArray* def = TypeDef();
  DataArray* entry = def ? def->FindArray(HelpbarKey(), false) : nullptr;
  DataArray* config = entry && entry->Size() > 1 && entry->Type(1) == kDataArray ? entry->Array(1) : nullptr;
  // The dialog's own legend shows while it is up, though the bar is blocked for the screens.
  if (HelpBarPanel::sInstance) HelpBarPanel::sInstance->SetDialogConfig(config);
}

BEGIN_HANDLERS(EventDialogPanel)
  HANDLE(event_dialog_start, OnEventDialogStart)
  HANDLE(event_dialog_dismiss, OnEventDialogDismiss)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(EventDialogPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
