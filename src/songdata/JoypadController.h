// JoypadController: a drum kit, or a gamepad on a drum part: pad hits with their velocities,
// cymbals told apart from pads by shift buttons, and left-handed mirroring of the lanes.
#pragma once

#include "songdata/BeatMatchController.h"

class JoypadController : public BeatMatchController {
  OBJ_CLASS_NAME(JoypadController)
  // Settings besides the base's: "velocity_axes" ((lane axis) ...) and "velocity_pressures"
  // ((lane button) ...), both optional. A local user's pad type gives "pad_shift_button" and
  // "cymbal_shift_button" under "joypad" "controllers".
  JoypadController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool disabled, bool lefty);
  ~JoypadController() override;

  // Both map the lane through MapSlot: the button map is the right-handed one.
  int ButtonToSlot(JoypadButton button) const override;
  JoypadButton SlotToButton(int slot) const override;
  void Disable(bool on) override;
  bool IsDisabled() const override { return mDisabled; }
  float GetWhammyBar() const override;
  int GetFretButtons() const override { return 0; }
  int GetVelocityBucket(int slot) const override;
  // 0 kick, 1 red pad, 2 yellow pad, 3 blue pad, 4 green cymbal, 5 yellow cymbal, 7 blue cymbal,
  // 8 green pad.
  int GetVirtualSlot(int slot) const override;
  void UseAlternateMapping(bool on) override { mAlternateMapping = on; }
  bool IsAlternateMapping() const override { return mAlternateMapping; }

  // A right-handed lane as the player's: mirrored for a left-handed player.
  int MapSlot(int slot) const;
  // Whether a hit of the lane (2 yellow, 3 blue, 4 green) is on its cymbal now.
  bool IsCymbal(int slot) const;
  void ReconcileFretState();

 protected:
  void OnButtonDown(JoypadButton button) override;
  void OnButtonUp(JoypadButton button) override;

 private:
  // The right-handed lane map, unmirrored.
  int UnmappedSlot(JoypadButton button) const { return BeatMatchController::ButtonToSlot(button); }
  JoypadButton UnmappedButton(int slot) const { return BeatMatchController::SlotToButton(slot); }
  // The entry of the lane in a (lane value) list.
  const DataArray* LaneEntry(const DataArray* list, int slot) const;

  bool mDisabled;
  bool mAlternateMapping = false;
  int mLanes = 0;
  int mPadShiftButton = kPadNumButtons;
  int mCymbalShiftButton = kPadNumButtons;
  LocalUser* mLocalUser = nullptr;
  DataArray* mVelocityAxes = nullptr;       // one reference held
  DataArray* mVelocityPressures = nullptr;  // one reference held
};
