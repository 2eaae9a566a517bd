// SigninScreen: a front-end screen that guards its user's sign-in requirements (not a guest,
// signed in to the online service, able to play online). While it shows, each sign-in change and
// each close of the console's system menu is weighed against the settings its type gives, and the
// outcome goes to the type's own handlers ("on_signed_in", "on_signed_into_guest",
// "on_not_online", "on_not_multiplayer_capable", "on_signed_out"), which decide where the front
// end goes; the screen itself changes nothing.
#pragma once

#include "frontend/shell/BandScreen.h"

class LocalBandUser;

class SigninScreen : public BandScreen {
  OBJ_CLASS(SigninScreen)

 public:
  // One sign-in change's outcome; when several users change at once the highest wins.
  enum Outcome { kNoChange = 0, kGuest = 1, kNotOnline = 2, kNotMultiplayerCapable = 3, kSignedIn = 4 };

  SigninScreen() {}

  // Its types are the configuration's "SigninScreen" ones.
  void SetType(Symbol type) override;
  void Enter(UIScreen* from) override;
  void Exit(UIScreen* to) override;

  // The object in "signing_in_user" when it is a local band user, else the input manager's user's.
  LocalBandUser* GetUser() const;
  // "on_signed_in" when the user meets the online or multiplayer requirement (and is no refused
  // guest); nothing without a user or with neither requirement set.
  void ReEvaluateState();
  // The mask of pads whose sign-in changed: the outcome's message sent (none for no change).
  Outcome OnSigninChanged(int mask);
  // The system menu opened (true) or closed.
  void OnUIChanged(bool showing);

  bool NoGuest() const { return mNoGuest; }
  bool MenuChange() const { return mMenuChange; }

 protected:
  // One changed user against the settings, by the platform's answers.
  virtual Outcome Classify(LocalBandUser* user) const;

 private:
  // An outcome's message, or the sign-out's.
  static constexpr int kSignedOut = 5;
  void Send(int which);

  bool mNoGuest = false;
  bool mOnline = false;
  bool mMultiplayer = false;
  bool mHandleSignOuts = false;
  bool mSingleUser = false;
  bool mMenuChange = false;
};
