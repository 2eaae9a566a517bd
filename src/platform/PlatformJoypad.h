// PlatformJoypad: what the console-event code (the platform manager, the HOME menu, the
// disc-error screen, the boot splash) asks of the joypad layer: the remotes read directly where
// the engine's joypad poll does not run, a pad switched off, the joypad messages, the USB layer
// told of a disc error. They are the joypad layer's own functions unless a test installs others.
#pragma once

#include <cstdint>

#include "sdk/hbm/HBM.h"

namespace Cvn {
class Object;
}

// One remote's latest reading, in the remote's core button bits (HBM_BUTTON_A and the others):
// the record the HOME menu's module reads.
using WiiRemoteSample = HBMKPadData;

struct PlatformJoypadFuncs {
  // Starts the remote library (WiiJoypadInitCommon); the boot splash asks without the engine.
  void (*mInitRemotes)(bool useEngineHeap);
  // The four remotes read at once (JoypadPollWiiRemotes): 14 when the first one with a button
  // held holds HOME, 1 for another button, 0 for none.
  int (*mPollRemotes)();
  // One remote probed and read: 0 with the sample, -1 when no remote is there, another value
  // when it cannot be read now.
  int (*mReadRemote)(int chan, WiiRemoteSample* sample);
  // Switches off the controller serving the pad (DisableWiiJoypad).
  void (*mDisablePad)(int pad);
  // Subscribes the object to "button_down", "button_up" and "joypad_connect" (JoypadSubscribe).
  void (*mSubscribe)(Cvn::Object* sink);
  // The USB instruments' disc-error flag.
  void (*mSetUsbDiscError)(bool on);
};

// Null puts back the joypad layer's.
void SetPlatformJoypad(const PlatformJoypadFuncs* funcs);
const PlatformJoypadFuncs& PlatformJoypad();
