// KPAD: the processed input of the remotes on the host: button edges and the pointer position
// per channel, read from the remote library's records.
#pragma once

#include <cstdint>

#include "sdk/wpad/WPAD.h"

struct KPADVec2 {
  float x;
  float y;
};

struct KPADStatus {
  uint32_t hold;     // the remote's button word, held
  uint32_t trig;     // went down since the previous read
  uint32_t release;  // went up since the previous read
  KPADVec2 pos;      // the pointer, -1 to 1 across the screen, 0 at the centre
  int8_t dpdValid;   // the pointer sees the sensor bar
  int8_t wpadErr;
  uint32_t devType;
};

void KPADInit();
// Newest sample first; returns the number of samples written (0 when nothing is connected).
int32_t KPADRead(int32_t chan, KPADStatus* samples, uint32_t length);
void KPADSetConnectCallback(int32_t chan, WPADConnectCallback callback);
// Pointer sensing; while it is off the pointer holds its last position.
void KPADEnableDPD(int32_t chan);
void KPADDisableDPD(int32_t chan);

// Host side: whether pointer sensing is on; back to the state before KPADInit.
bool KPADHostDPDEnabled(int32_t chan);
void KPADHostReset();
