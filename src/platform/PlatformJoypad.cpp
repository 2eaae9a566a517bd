// PlatformJoypad: the joypad layer's own functions, or those a test installs in their place.
#include "platform/PlatformJoypad.h"

#include "platform/Joypad.h"
#include "platform/JoypadWii.h"
#include "platform/UsbWii.h"
#include "sdk/kpad/KPAD.h"
#include "sdk/wpad/WPAD.h"

namespace {
// The HOME menu's reading of one remote: the library's probe, then its newest sample.
int ReadRemote(int chan, WiiRemoteSample* out) {
  uint32_t type = 0;
  int probe = WPADProbe(chan, &type);
  if (probe != WPAD_ERR_NONE) return probe == WPAD_ERR_NO_CONTROLLER ? -1 : probe;
  KPADStatus samples[16];
  if (KPADRead(chan, samples, 16) > 0) {
    out->mHold = samples[0].hold;
    out->mTrig = samples[0].trig;
    out->mRelease = samples[0].release;
    out->mPointerValid = samples[0].dpdValid > 0;
    out->mX = samples[0].pos.x;
    out->mY = samples[0].pos.y;
  }
  return 0;
}

const PlatformJoypadFuncs kJoypadLayer = {
    WiiJoypadInitCommon, JoypadPollWiiRemotes, ReadRemote,
    DisableWiiJoypad,    JoypadSubscribe,      [](bool on) { UsbWii::mDiscError = on; },
};
const PlatformJoypadFuncs* gFuncs = &kJoypadLayer;
}  // namespace

void SetPlatformJoypad(const PlatformJoypadFuncs* funcs) { gFuncs = funcs ? funcs : &kJoypadLayer; }

const PlatformJoypadFuncs& PlatformJoypad() { return *gFuncs; }
