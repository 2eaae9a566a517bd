// UIButton: a label that can be selected: confirm pressed while it has the focus starts the
// component's select sequence for the user who pressed it. It looks and stores like a label.
#pragma once

#include "ui/UILabel.h"

class ButtonDownMsg;

class UIButton : public UILabel {
  OBJ_CLASS(UIButton)

  UIButton() {}
  ~UIButton() override {}

  // The resources of "UIButton" and its factory; once, from the UI manager's start-up.
  static void Init();

  // Revision 0, then the label.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;

  // Confirm on a focused button selects it; anything else is left to the label.
  DataNode OnMsg(const ButtonDownMsg& msg);
};
