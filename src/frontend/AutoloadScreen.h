// AutoloadScreen: a front-end screen at which the profile is loaded when there is reason to (the
// run's first settling, a profile newly signed in): it pushes the save screen in autoload mode over
// itself and waits for the notice that all saving and loading is finished. A confirm press made
// meanwhile is held back and replayed to the screen once it is current and idle again.
#pragma once

#include "frontend/shell/BandScreen.h"
#include "platform/Joypad.h"

class BandUser;

class AutoloadScreen : public BandScreen {
  OBJ_CLASS(AutoloadScreen)

 public:
  AutoloadScreen() {}

  void Enter(UIScreen* from) override;
  void Exit(UIScreen* to) override;

  // Only the first press counts until it is replayed or cleared; none without a user, a button or
  // an action (-1).
  void RegisterButtonPress(BandUser* user, int button, int action);
  void ClearButtonPress() { mPressRegistered = false; }
  bool PressRegistered() const { return mPressRegistered; }
  int RegisteredButton() const { return mButton; }

  // Pushes the save screen when there is reason to autoload; else replays a held press.
  void AttemptToAutoload();
  // The held press as a press made now, once the UI has settled on this screen; dropped when a
  // transition is queued or its user is not local.
  void AttemptToProcessButtonMessage();

 private:
  DataNode OnRegisterUserConfirm(DataArray* msg);
  DataNode OnTransitionComplete(DataArray* msg);
  DataNode OnSaveLoadAllComplete(DataArray* msg);
  // The UI manager is not changing screens, this screen is current and the session is not busy.
  bool Settled() const;

  bool mPressRegistered = false;
  BandUser* mUser = nullptr;
  int mButton = -1;
  int mAction = -1;
};
