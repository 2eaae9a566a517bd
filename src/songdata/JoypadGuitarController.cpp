// JoypadGuitarController: lane presses as strums of their lanes, the d-pad as track changes.
#include "songdata/JoypadGuitarController.h"

#include <algorithm>

#include "script/DataArray.h"
#include "songdata/BeatMatchControllerSink.h"

JoypadGuitarController::JoypadGuitarController(User* user, const DataArray* config, BeatMatchControllerSink* sink,
                                               bool disabled, bool lefty)
    : BeatMatchController(user, config, sink, lefty), mDisabled(disabled) {
  static const Symbol kDpad("dpad_for_navigation");
  if (config) config->FindData(kDpad, mDpadForNavigation, false);
  if (!mDisabled) ReconcileFretState();
}

void JoypadGuitarController::OnButtonDown(JoypadButton button) {
  if (!mSink) return;
  if (button == kPadSelect) mSink->ForceMercurySwitch(true);
  if (mDpadForNavigation && button == kPadDLeft) mSink->ChangeTrack(-1);
  if (mDpadForNavigation && button == kPadDRight) mSink->ChangeTrack(1);
  int lane = ButtonToSlot(button);
  if (lane < 0 || lane >= 32) return;
  mSink->FretButtonDown(lane);
  // A strum of its lane: the guitar watcher takes a press that is no strum for a solo tap, and
  // outside solos a tap hits nothing.
  mSink->Swing(lane, true, true, false);
  mLanes |= int(1u << lane);
}

void JoypadGuitarController::OnButtonUp(JoypadButton button) { mLanes = LaneButtonUp(button, mLanes); }

void JoypadGuitarController::Disable(bool on) {
  mDisabled = on;
  if (!on) ReconcileFretState();
}

float JoypadGuitarController::GetWhammyBar() const {
  const JoypadData* data = PadData();
  return data ? std::min(data->mSticks[0][1], 0.0f) : 0.0f;
}

void JoypadGuitarController::ReconcileFretState() {
  if (!PadData() || !mSink) return;
  mLanes = ReconcileLanes(mLanes);
  mSink->ForceMercurySwitch(PadHeld(mForceMercuryBut));
}

BEGIN_HANDLERS(JoypadGuitarController)
  HANDLE_SUPERCLASS(BeatMatchController)
END_HANDLERS

BEGIN_PROPSYNCS(JoypadGuitarController)
  SYNC_SUPERCLASS(BeatMatchController)
END_PROPSYNCS
