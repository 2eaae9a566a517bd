// BeatMatchController: turns one user's joypad messages into the events of beat matching (strums
// and pad hits, fret presses and releases, hammer-on attempts, tilt, whammy, drum velocities and
// cymbals). Three kinds, chosen by the controller type of the user's pad: the guitar, the drum kit
// (also a gamepad on a drum part) and a gamepad playing a guitar part. The base holds the user,
// the lane map and the checks every joypad message goes through.
#pragma once

#include "platform/Joypad.h"
#include "script/Object.h"

class BeatMatchControllerSink;
class LocalUser;
class User;

class BeatMatchController : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(BeatMatchController)
  // config is the controller type's settings: "slots" (required: (button lane) pairs) and
  // "force_mercury" (a button, -1 for none). The controller listens to the joypad messages.
  BeatMatchController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool lefty);
  ~BeatMatchController() override;

  // The lane of a button, -1 for none; the button of a lane, kPadNumButtons for none.
  virtual int ButtonToSlot(JoypadButton button) const;
  virtual JoypadButton SlotToButton(int slot) const;
  // Once a frame, from the beat matcher.
  virtual void Poll() {}
  // A disabled controller ignores its pad; enabled again it catches up with what is held.
  virtual void Disable(bool on) = 0;
  virtual bool IsDisabled() const = 0;
  // From -1 (pressed all the way) to 0 (at rest).
  virtual float GetWhammyBar() const = 0;
  // The held lanes, bit i for lane i.
  virtual int GetFretButtons() const = 0;
  virtual void EnableShift(bool on) {}
  virtual bool IsShifted() const { return false; }
  // How hard the lane was hit: 0 for no hit, else 1 (hardest) to 6.
  virtual int GetVelocityBucket(int slot) const { return 0; }
  // The drum sound a hit of the lane makes.
  virtual int GetVirtualSlot(int slot) const { return slot; }
  virtual void UseAlternateMapping(bool on) {}
  virtual bool IsAlternateMapping() const { return false; }
  virtual void SetAutoSoloButtons(bool on) {}

  // Set by the instrument player when the user plays the drum track.
  void SetDrum(bool on) { mDrum = on; }
  bool IsDrum() const { return mDrum != 0; }
  bool IsLefty() const { return mLefty; }
  // The left-handed option changed while the controller is in use.
  void SetLefty(bool on) { mLefty = on; }
  User* GetUser() const { return mUser; }

 protected:
  // A message of the controller's own user, while enabled.
  virtual void OnButtonDown(JoypadButton button) = 0;
  virtual void OnButtonUp(JoypadButton button) = 0;

  // The user when local, else null.
  LocalUser* GetLocalUser() const;
  // The pad's record of a local user with a pad, else null.
  const JoypadData* PadData() const;
  // Held on the pad; false without a pad and for kPadNumButtons.
  bool PadHeld(int button) const;
  // The pad's entry under "joypad" "controllers", by its controller type; null without one.
  DataArray* PadTypeConfig() const;
  // Tells the sink of each of lanes 0 to 4 whose state on the pad differs from held, and gives
  // the lanes held on the pad; held as it is without a pad.
  int ReconcileLanes(int held);
  // Tells the sink that every lane of held went up.
  void ReleaseLanes(int held);
  // A drum or gamepad button let go: the forced tilt off, or its lane's release; the lanes held
  // after it.
  int LaneButtonUp(JoypadButton button, int held);

  User* mUser;
  int mForceMercuryBut = -1;
  bool mLefty;
  int mDrum = 0;
  DataArray* mSlots = nullptr;  // one reference held
  BeatMatchControllerSink* mSink;

 private:
  // Tells the sink the host time the message's pad was read at, before the button's events.
  void CatchUpToReading(DataArray* msg);
  DataNode OnButtonDownMsg(DataArray* msg);
  DataNode OnButtonUpMsg(DataArray* msg);
  // The button of a well-formed message of this controller's user; false (with a notice for a
  // malformed one) when the message is to be ignored.
  bool ReadButtonMsg(DataArray* msg, JoypadButton& button);
};

// The controller for the user's controller type, whose settings config are (element 0 is the
// type): the type's kind in "beatmatcher" "controllers" "beatmatch_controller_mapping" picks it;
// null for a kind without a controller. The sink is told SetController either way; the caller
// owns the controller.
BeatMatchController* NewController(User* user, const DataArray* config, BeatMatchControllerSink* sink,
                                   bool disabled, bool lefty);

// The second element of the controller type's entry in "beatmatcher" "controllers"
// "beatmatch_controller_mapping"; the empty symbol, with a notice, when it has none.
Symbol ControllerKind(Symbol controllerType);
