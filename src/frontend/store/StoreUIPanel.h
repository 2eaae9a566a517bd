// StoreUIPanel and StoreHeldButtonPanel: the base panels of the store's screens. Both swallow a
// controller button while the store is busy (enumerating the shop again, or checking out) and
// when it comes from someone other than the player who drives the front end; every other
// message goes to the base panel.
#pragma once

#include "ui/HeldButtonPanel.h"
#include "ui/UIPanel.h"

class ButtonDownMsg;

// Handled (1) when the button is to be swallowed, else unhandled.
DataNode StoreFilterButtonMsg(const ButtonDownMsg& msg);

class StoreUIPanel : public UIPanel {
  OBJ_CLASS(StoreUIPanel)

 public:
  StoreUIPanel() {}
  ~StoreUIPanel() override {}
  // The type from "objects" "StoreUIPanel" "types".
  void SetType(Symbol type) override;
  DataNode FilterButtonMsg(const ButtonDownMsg& msg) { return StoreFilterButtonMsg(msg); }
};

class StoreHeldButtonPanel : public HeldButtonPanel {
  OBJ_CLASS(StoreHeldButtonPanel)

 public:
  StoreHeldButtonPanel() {}
  ~StoreHeldButtonPanel() override {}
  // The type from "objects" "StoreHeldButtonPanel" "types".
  void SetType(Symbol type) override;
  DataNode FilterButtonMsg(const ButtonDownMsg& msg) { return StoreFilterButtonMsg(msg); }
};
