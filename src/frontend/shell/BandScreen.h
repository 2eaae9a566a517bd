// BandScreen: the screen class of the front end, which ties each menu screen to the band UI's
// shared panels. Entering it brings up the help bar with the type's "helpbar" configuration and
// has the menu background set itself up; leaving the bottom screen fades the help bar out (unless
// "show_helpbar_during_transition") and moves the background to the next screen's
// "background_view". While an event dialog is up, the buttons and component messages the screen
// is sent go to the dialog instead of its own panels. Menu screens of their own derive it and
// call its Enter, Exit and Handle from theirs.
#pragma once

#include "ui/UIScreen.h"

class ButtonDownMsg;

class BandScreen : public UIScreen {
  OBJ_CLASS(BandScreen)

 public:
  BandScreen() {}
  ~BandScreen() override {}

  void SetType(Symbol type) override;
  bool InComponentSelect() const override;
  void Enter(UIScreen* from) override;
  void Exit(UIScreen* to) override;

  // This is the current screen and the event dialog is up.
  bool IsEventDialogOnTop() const;
  // While a dialog event is active the message is the dialog's (when it is on top over this
  // screen) or nobody's: 1; otherwise unhandled, for the screen.
  DataNode OnEventMsgCommon(DataArray* msg);
  DataNode OnMsg(const ButtonDownMsg& msg);
};
