// GuitarController: strums, frets and solo taps from button messages; tilt and whammy from the
// pad's axes.
#include "songdata/GuitarController.h"

#include <algorithm>
#include <bit>

#include "platform/User.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchControllerSink.h"

namespace {
constexpr float kPs3TiltScale = 4.65f;
}  // namespace

GuitarController::GuitarController(User* user, const DataArray* config, BeatMatchControllerSink* sink, bool disabled,
                                   bool lefty)
    : BeatMatchController(user, config, sink, lefty), mDisabled(disabled) {
  static const Symbol kStyle("controller_style"), kStrum("strum_buttons"), kShift("shift_button");
  static const Symbol kStyles[] = {"ps2", "cv_ps3", "cv_xbox", "ro_xbox", "ro_ps3", "cv_wii"};
  Symbol style;
  if (config && config->FindData(kStyle, style, false)) {
    for (int i = 0; i < int(std::size(kStyles)); i++) {
      // The style is stored as its index in kStyles, so the table's order matters: the tilt test
      // below relies on positions 1, 2 and 5. An unknown name leaves the member's default.
      if (style == kStyles[i]) mControllerStyle = i;
    }
  }
  // cv_ps3, cv_xbox and cv_wii report the guitar tilted up as a button.
  if (mControllerStyle == 1 || mControllerStyle == 2 || mControllerStyle == 5) mTiltButton = kPadR1;
  DataArray* strum = config ? config->FindArray(kStrum, false) : nullptr;
  if (strum) {
    // Element 0 is the list's key, so the buttons start at 1.
    for (int i = 1; i < strum->Size(); i++) mStrumButtons.push_back(strum->Int(i));
  } else if (lefty) {
    // The order carries meaning: OnButtonDown tells the sink whether the button was the first in
    // the list or a later one. Swapping the two for a left-handed player reverses that flag.
    mStrumButtons = {kPadDDown, kPadDUp};
  } else {
    mStrumButtons = {kPadDUp, kPadDDown};
  }
  DataArray* shift = config ? config->FindArray(kShift, false) : nullptr;
  if (shift && shift->Size() > 1) {
    int b = shift->Int(1);
    // A button outside the 32-bit mask is ignored and the default shift button stays.
    if (b >= 0 && b < 32) mShiftMask = int(1u << b);
  }
  // A controller created disabled doesn't read the held frets yet; Disable(false) does so later.
  if (!mDisabled) ReconcileFretState();
}

// The highest held fret wins: with frets 0 and 2 down the mask is 5, which has 29 leading zeros,
// and 31 - 29 gives 2. With no fret held the slot is -1.
int GuitarController::CurrentSlot() const { return mFrets ? 31 - std::countl_zero(unsigned(mFrets)) : -1; }

void GuitarController::OnButtonDown(JoypadButton button) {
  if (!mSink) return;
  for (size_t i = 0; i < mStrumButtons.size(); i++) {
    if (mStrumButtons[i] == button) {
      mSink->Swing(CurrentSlot(), true, i != 0, false);
      // One press makes at most one strum, even if the button is listed twice.
      break;
    }
  }
  if (button == mForceMercuryBut) mSink->ForceMercurySwitch(true);
  if (TiltByButton() && button == mTiltButton) mSink->MercurySwitch(1.0f);
  int lane = ButtonToSlot(button);
  if (lane < 0 || lane >= 32) return;
  mFrets |= int(1u << lane);
  mSink->FretButtonDown(lane);
  // A fret pressed while shifted is a solo tap first; a tap taken is no hammer-on.
  if (IsShifted() && mSink->Swing(lane, false, true, true)) return;
  mSink->NonStrumSwing(lane, true);
}

void GuitarController::OnButtonUp(JoypadButton button) {
  if (!mSink) return;
  for (int b : mStrumButtons) {
    if (b == button) {
      mSink->ReleaseSwing();
      break;
    }
  }
  if (TiltByButton() && button == mTiltButton) mSink->MercurySwitch(0.0f);
  if (button == mForceMercuryBut) mSink->ForceMercurySwitch(false);
  int lane = ButtonToSlot(button);
  if (lane < 0 || lane >= 32) return;
  // The fret is cleared first so that CurrentSlot below no longer counts it.
  mFrets &= ~int(1u << lane);
  mSink->FretButtonUp(lane);
  // Letting go of fret 3 while fret 1 is held reports slot 1, as for a pull-off. Releasing the
  // last fret reports no swing.
  if (mFrets) mSink->NonStrumSwing(CurrentSlot(), false);
}

void GuitarController::Poll() {
  static const Symbol kXbox("xbox_mercury_switch"), kPs3("ps3_mercury_switch");
  const JoypadData* pad = PadData();
  if (!pad || mDisabled || !mSink) return;
  DataArray* type = PadTypeConfig();
  if (!type) return;
  // Which key is there decides, not its value.
  if (type->FindArray(kXbox, false)) {
    // The xbox key is tested first and wins if a pad type has both.
    mSink->MercurySwitch(-pad->mSticks[1][1]);
  } else if (type->FindArray(kPs3, false)) {
    mSink->MercurySwitch(-kPs3TiltScale * pad->mSensors[0]);
  }
}

float GuitarController::GetWhammyBar() const {
  static const Symbol kLy("ly_whammy"), kNegativeRx("negative_rx_whammy_val"), kTraditional("traditional_whammy_val");
  const JoypadData* pad = PadData();
  DataArray* type = pad ? PadTypeConfig() : nullptr;
  if (!type) return 0;
  float rx = pad->mSticks[1][0];
  float v = 0;
  if (type->FindArray(kLy, false)) {
    v = pad->mSticks[0][1];
  } else if (type->FindArray(kNegativeRx, false)) {
    v = -rx;
  } else if (type->FindArray(kTraditional, false)) {
    // This maps the axis from -1..1 to 0..-1: a reading of -1 gives 0, 0 gives -0.5 and 1 gives
    // -1.
    v = -(1 + rx) / 2;
  }
  // The result is never above 0; positive values are cut off, and a pad type with none of the
  // three keys gives 0.
  return std::min(v, 0.0f);
}

bool GuitarController::IsShifted() const {
  // Without a local user nothing counts as shifted, not even with mAutoSoloButtons set.
  if (!GetLocalUser()) return false;
  if (mAutoSoloButtons) return true;
  const JoypadData* pad = PadData();
  return pad && (pad->mButtons & unsigned(mShiftMask));
}

void GuitarController::Disable(bool on) {
  mDisabled = on;
  if (on) {
    // The held lanes are released before the mask is cleared, because the mask says which ones
    // they are.
    ReleaseLanes(mFrets);
    mFrets = 0;
  } else {
    ReconcileFretState();
  }
}

void GuitarController::ReconcileFretState() {
  if (!PadData() || !mSink) return;
  // The old mask goes in and the updated one comes back, so frets pressed or let go in the
  // meantime are caught up with.
  mFrets = ReconcileLanes(mFrets);
  // Both switches are sent in either state, so one left on from before is also turned off when its
  // button is no longer held.
  mSink->ForceMercurySwitch(PadHeld(mForceMercuryBut));
  if (TiltByButton()) mSink->MercurySwitch(PadHeld(mTiltButton) ? 1.0f : 0.0f);
}

BEGIN_HANDLERS(GuitarController)
  HANDLE_SUPERCLASS(BeatMatchController)
END_HANDLERS

BEGIN_PROPSYNCS(GuitarController)
  SYNC_SUPERCLASS(BeatMatchController)
END_PROPSYNCS
