// KPAD: button edges and the pointer over the remote library's channels.
#include "sdk/kpad/KPAD.h"

namespace {
// What one read leaves for the next: the button word that edges are measured against, and the
// pointer position kept while sensing is off.
struct Channel {
  uint32_t lastHold = 0;
  KPADVec2 pos = {0, 0};
  bool dpd = true;
};
Channel gChannels[WPAD_MAX_CONTROLLERS];

bool Valid(int32_t chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }
}  // namespace

void KPADInit() {
  for (Channel& c : gChannels) c = Channel();
}

int32_t KPADRead(int32_t chan, KPADStatus* samples, uint32_t length) {
  if (!Valid(chan) || !samples || length == 0) return 0;
  WPADExtStatus s;  // room for whichever record the channel's format fills
  WPADRead(chan, &s);
  uint32_t type = WPAD_DEV_NOT_FOUND;
  if (WPADProbe(chan, &type) == WPAD_ERR_NO_CONTROLLER) return 0;
  Channel& c = gChannels[chan];
  const WPADHostState& state = WPADHostGetState(chan);
  if (c.dpd) c.pos = {state.pointerX, state.pointerY};
  // One sample is written, however large length is.
  KPADStatus& out = samples[0];
  // After a failed read the previous word stands in, so no false press or release appears.
  out.hold = s.err == WPAD_ERR_NONE ? s.button : c.lastHold;
  // Going from 1100 to 0110 in binary, trig is 0010 and release is 1000.
  out.trig = out.hold & ~c.lastHold;
  out.release = c.lastHold & ~out.hold;
  out.pos = c.pos;
  out.dpdValid = c.dpd ? 1 : 0;
  out.wpadErr = s.err;
  out.devType = type;
  // Stored last, because both edges above need the previous word.
  c.lastHold = out.hold;
  return 1;
}

void KPADSetConnectCallback(int32_t chan, WPADConnectCallback callback) { WPADSetConnectCallback(chan, callback); }

void KPADEnableDPD(int32_t chan) {
  if (Valid(chan)) gChannels[chan].dpd = true;
}

void KPADDisableDPD(int32_t chan) {
  if (Valid(chan)) gChannels[chan].dpd = false;
}

bool KPADHostDPDEnabled(int32_t chan) { return Valid(chan) && gChannels[chan].dpd; }

void KPADHostReset() { KPADInit(); }
