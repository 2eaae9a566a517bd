// StoreUIPanel and StoreHeldButtonPanel: which buttons the store's screens swallow.
#include "frontend/store/StoreUIPanel.h"

#include "frontend/StorePanel.h"
#include "frontend/shell/InputMgr.h"
#include "gameplay/BandUser.h"
#include "platform/JoypadMsgs.h"
#include "script/ObjClass.h"

// Decides whether a button press stops at a store panel. Both panels ask this before their base
// class sees the message: an integer 1 ends the handling, while the unhandled kind lets the press
// go on to the base panel.
DataNode StoreFilterButtonMsg(const ButtonDownMsg& msg) {
  BandUser* driver = TheInputMgr ? TheInputMgr->GetUser() : nullptr;
  // Without a driving user the sender is not checked, and only the busy test below can swallow the
  // button.
  if (driver) {
    LocalBandUser* local = driver->GetLocalBandUser();
    // A driver with no local user matches no sender, so the press is swallowed.
    if (!local || static_cast<LocalUser*>(local) != msg.GetUser()) return DataNode(1);
  }
  StorePanel* store = StorePanel::Instance();
  if (store && (store->IsEnumerating() || store->InCheckout())) return DataNode(1);
  return DataNode(kDataUnhandled, 0);
}

void StoreUIPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

BEGIN_HANDLERS(StoreUIPanel)
  if (_sym == ButtonDownMsg::Type()) {
    // Must stay ahead of the superclass handlers, which would otherwise act on a press meant to be
    // swallowed.
    DataNode r = FilterButtonMsg(ButtonDownMsg(_msg));
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoreUIPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

void StoreHeldButtonPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

BEGIN_HANDLERS(StoreHeldButtonPanel)
  if (_sym == ButtonDownMsg::Type()) {
    DataNode r = FilterButtonMsg(ButtonDownMsg(_msg));
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(HeldButtonPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoreHeldButtonPanel)
  SYNC_SUPERCLASS(HeldButtonPanel)
END_PROPSYNCS
