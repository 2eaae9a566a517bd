// JoypadGuitarController: a gamepad playing a guitar part: a press of a lane's button is a strum
// of that lane, and the d-pad may change track.
#pragma once

#include "songdata/BeatMatchController.h"

class JoypadGuitarController : public BeatMatchController {
  OBJ_CLASS_NAME(JoypadGuitarController)
  // Settings besides the base's: "dpad_for_navigation" (on unless 0).
  JoypadGuitarController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool disabled,
                         bool lefty);

  void Disable(bool on) override;
  bool IsDisabled() const override { return mDisabled; }
  float GetWhammyBar() const override;
  int GetFretButtons() const override { return mLanes; }
  void ReconcileFretState();

 protected:
  void OnButtonDown(JoypadButton button) override;
  void OnButtonUp(JoypadButton button) override;

 private:
  bool mDisabled;
  bool mDpadForNavigation = true;
  int mLanes = 0;
};
