// GuitarController: a guitar-shaped controller: the strum bar, five frets (lanes 0 to 4), solo
// frets through a shift button, the whammy bar and the tilt sensor.
#pragma once

#include <vector>

#include "songdata/BeatMatchController.h"

class GuitarController : public BeatMatchController {
  OBJ_CLASS_NAME(GuitarController)
  // Settings besides the base's: "controller_style" (ps2, cv_ps3, cv_xbox, ro_xbox, ro_ps3,
  // cv_wii), "strum_buttons" (down, then up), "shift_button".
  GuitarController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool disabled, bool lefty);

  // The tilt from the pad's sensor axis, by its controller type.
  void Poll() override;
  void Disable(bool on) override;
  bool IsDisabled() const override { return mDisabled; }
  float GetWhammyBar() const override;
  int GetFretButtons() const override { return mFrets; }
  bool IsShifted() const override;
  void SetAutoSoloButtons(bool on) override { mAutoSoloButtons = on; }
  // Tells the sink of every fret that changed on the pad unseen, then the tilt buttons' state.
  void ReconcileFretState();

 protected:
  void OnButtonDown(JoypadButton button) override;
  void OnButtonUp(JoypadButton button) override;

 private:
  // The highest held fret, -1 with none.
  int CurrentSlot() const;
  // The style whose tilt sensor reports through no button.
  bool TiltByButton() const { return mControllerStyle != kStyleRoXbox; }
  static constexpr int kStyleRoXbox = 3;

  bool mDisabled;
  bool mAutoSoloButtons = false;
  int mFrets = 0;
  int mShiftMask = 0;
  int mControllerStyle = 0;
  std::vector<int> mStrumButtons;
  int mTiltButton = 0;
};
