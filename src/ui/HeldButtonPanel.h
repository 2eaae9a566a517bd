// HeldButtonPanel: a panel that gives some buttons a second meaning when they are held down. Its
// type's "held_buttons" lists (ACTION HOLD_SECONDS) pairs; a press of such an action is held back,
// and the panel's type gets "on_button_held" once the button has stayed down for the hold time,
// or the press replayed as an ordinary "button_down" when it is let go sooner. While any local
// player's press is pending, every other press of the local players is swallowed. It lives beside
// UIPanel because gameplay's panels (the in-game screen's) derive from it, and the front end's
// song selection and store panels too; they pass Enter, Exit, Poll and Handle on to it.
//
// Each held action keeps one press record per pad: idle (press time 0), pending (the UI time the
// press began, positive), fired (minus the UI time "on_button_held" went out, while the button
// stays down). Rebuilding the list ("update_held_buttons", Enter, Exit) drops every pending press,
// except that a rebuild from a handler during the panel's own poll keeps the records of actions
// still configured.
#pragma once

#include <vector>

#include "platform/Joypad.h"
#include "ui/UIPanel.h"

class HeldButtonPanel : public UIPanel {
  OBJ_CLASS(HeldButtonPanel)

 public:
  struct PressRec {
    JoypadButton mButton = JoypadButton(0);
    JoypadAction mAction = 0;
    float mPressTime = 0;
    int mPadNum = 0;
  };
  struct ActionRec {
    JoypadAction mAction = 0;
    float mHoldTime = 0;
    PressRec mPresses[kNumJoypads] = {};
  };

  HeldButtonPanel() {}
  ~HeldButtonPanel() override {}

  void SetType(Symbol type) override;
  void Enter() override;
  // Pending presses are dropped.
  void Exit() override;
  // Times the presses while this is the focus panel, then the panel's own poll.
  void Poll() override;

  // The type's "held_buttons" again, every press record idle.
  void UpdateHeldButtons();
  const std::vector<ActionRec>& HeldActions() const { return mHeldActions; }

 private:
  // A press of a held action is captured (1); while one is pending every other is swallowed (1);
  // otherwise unhandled, for the rest of the chain.
  DataNode OnButtonDown(DataArray* msg);

  std::vector<ActionRec> mHeldActions;
};
