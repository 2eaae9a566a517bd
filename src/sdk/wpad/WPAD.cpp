// WPAD: four channels of host controllers with their device types, formats and faults.
#include "sdk/wpad/WPAD.h"

#include <cstring>
#include <vector>

namespace {
// Keeps one record per controller channel, which the host side fills and the game side reads. To
// the game a controller is there only while it is connected and not switched off. Connecting,
// disconnecting, switching off and waking do not call back at once: each queues an event, and
// WPADHostDeliver later runs the sync callback, then the connect callbacks in the order queued.
// WPADHostReset returns every record and global to its starting value, dropping undelivered
// events.
struct Channel {
  bool connected = false;    // a host controller is there
  bool switchedOff = false;  // the game switched it off
  uint32_t type = WPAD_DEV_CORE;
  uint32_t format = WPAD_FMT_CORE;
  WPADHostState state;
  int readErrors = 0;
  int probeBusy = 0;
  WPADConnectCallback callback = nullptr;
};

struct ConnectEvent {
  int32_t chan;
  int32_t reason;
};

Channel gChannels[WPAD_MAX_CONTROLLERS];
std::vector<ConnectEvent> gEvents;
bool gInitialized = false;
bool gSyncPressed = false;
bool gSyncStarted = false;
uint8_t gSleepMinutes = 0;
WPADAlloc gAlloc = nullptr;
WPADFree gFree = nullptr;
WPADSyncDeviceCallback gSyncCallback = nullptr;

Channel* Get(int32_t chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS ? &gChannels[chan] : nullptr; }

bool Present(const Channel& c) { return c.connected && !c.switchedOff; }

// Callers pass only a channel that Get has accepted, since WPADHostDeliver indexes gChannels with
// it unchecked.
void Queue(int32_t chan, int32_t reason) { gEvents.push_back({chan, reason}); }
}  // namespace

void WPADInit() { gInitialized = true; }

bool WPADIsInitialized() { return gInitialized; }

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free) {
  gAlloc = alloc;
  gFree = free;
}

WPADSyncDeviceCallback WPADSetSyncDeviceCallback(WPADSyncDeviceCallback callback) {
  WPADSyncDeviceCallback old = gSyncCallback;
  gSyncCallback = callback;
  return old;
}

// Only notes the request. The callback runs at a delivery that follows WPADHostPressSync, whether
// or not this was called.
bool WPADStartSyncDevice() {
  gSyncStarted = true;
  return true;
}

void WPADSetAutoSleepTime(uint8_t minutes) { gSleepMinutes = minutes; }

int32_t WPADProbe(int32_t chan, uint32_t* type) {
  Channel* c = Get(chan);
  if (!c) return WPAD_ERR_INVALID;
  if (!Present(*c)) {
    if (type) *type = WPAD_DEV_NOT_FOUND;
    return WPAD_ERR_NO_CONTROLLER;
  }
  // Written before the busy check, so a busy answer still carries the type. With probeBusy at 2,
  // two probes answer busy and the third succeeds; probes of an absent controller use up none of
  // them.
  if (type) *type = c->type;
  if (c->probeBusy > 0) {
    c->probeBusy--;
    return WPAD_ERR_BUSY;
  }
  return WPAD_ERR_NONE;
}

void WPADRead(int32_t chan, void* status) {
  Channel* c = Get(chan);
  if (!status) return;
  // The format alone decides how many bytes are written, even on an error, so the caller's buffer
  // must suit the format last set. A bad channel gets the short record.
  bool ext = c && (c->format == WPAD_FMT_GUITAR || c->format == WPAD_FMT_DRUM);
  WPADExtStatus s;
  // What is not filled below, such as accX, accZ and obj, reads 0. On an error dev is 0 too, the
  // same value as WPAD_DEV_CORE, so err must be looked at first.
  std::memset(&s, 0, sizeof(s));
  if (!c || !Present(*c)) {
    s.err = WPAD_ERR_NO_CONTROLLER;
  } else if (c->readErrors > 0) {
    c->readErrors--;
    s.err = WPAD_ERR_TRANSFER;
  } else {
    s.button = c->state.button;
    s.accY = c->state.accY;
    s.dev = uint8_t(c->type);
    // The attachment's part is read only when the attachment the format expects is there.
    bool attached = (c->format == WPAD_FMT_GUITAR && c->type == WPAD_DEV_GUITAR) ||
                    (c->format == WPAD_FMT_DRUM && c->type == WPAD_DEV_DRUM);
    if (attached) {
      s.extButton = c->state.extButton;
      s.stickX = c->state.stickX;
      s.stickY = c->state.stickY;
      s.whammy = c->state.whammy;
    }
  }
  std::memcpy(status, &s, ext ? sizeof(WPADExtStatus) : sizeof(WPADStatus));
}

int32_t WPADSetDataFormat(int32_t chan, uint32_t format) {
  Channel* c = Get(chan);
  if (!c) return WPAD_ERR_INVALID;
  // Stored unchecked, and kept when the controller disconnects.
  c->format = format;
  return WPAD_ERR_NONE;
}

uint32_t WPADGetDataFormat(int32_t chan) {
  Channel* c = Get(chan);
  return c ? c->format : WPAD_FMT_CORE;
}

void WPADDisconnect(int32_t chan) {
  Channel* c = Get(chan);
  if (!c || !Present(*c)) return;
  c->switchedOff = true;
  Queue(chan, WPAD_DISCONNECTED);
}

void WPADSetConnectCallback(int32_t chan, WPADConnectCallback callback) {
  if (Channel* c = Get(chan)) c->callback = callback;
}

// ---- Host side --------------------------------------------------------------------------------

void WPADHostConnect(int32_t chan, uint32_t type) {
  Channel* c = Get(chan);
  if (!c) return;
  // Set before the early return, so a change of attachment takes effect without a connect event,
  // and without waking a remote that is switched off.
  c->type = type;
  if (c->connected) return;
  c->connected = true;
  c->switchedOff = false;
  Queue(chan, WPAD_CONNECTED);
}

void WPADHostDisconnect(int32_t chan) {
  Channel* c = Get(chan);
  if (!c || !c->connected) return;
  // A remote switched off by the game has already queued its disconnect; a second would report the
  // same loss twice.
  if (!c->switchedOff) Queue(chan, WPAD_DISCONNECTED);
  c->connected = false;
  c->switchedOff = false;
  c->state = WPADHostState();
}

bool WPADHostConnected(int32_t chan) {
  Channel* c = Get(chan);
  return c && Present(*c);
}

void WPADHostSetState(int32_t chan, const WPADHostState& state) {
  Channel* c = Get(chan);
  if (!c) return;
  c->state = state;
  // Sticks, whammy and pointer do not wake the remote; a button of either word does.
  if (c->connected && c->switchedOff && (state.button || state.extButton)) {
    c->switchedOff = false;
    Queue(chan, WPAD_CONNECTED);
  }
}

void WPADHostDeliver() {
  if (gSyncPressed) {
    // Cleared before the call, so a press made inside the callback is kept for the next delivery.
    gSyncPressed = false;
    if (gSyncCallback) gSyncCallback(0, 0);
  }
  // Callbacks may queue further events; those wait for the next delivery.
  std::vector<ConnectEvent> events;
  events.swap(gEvents);
  for (const ConnectEvent& e : events) {
    // The callback is looked up now, not when the event was queued; with none registered the event
    // is dropped.
    if (WPADConnectCallback cb = gChannels[e.chan].callback) cb(e.chan, e.reason);
  }
}

void WPADHostPressSync() { gSyncPressed = true; }

void WPADHostInjectReadErrors(int32_t chan, int n) {
  if (Channel* c = Get(chan)) c->readErrors = n;
}

void WPADHostInjectProbeBusy(int32_t chan, int n) {
  if (Channel* c = Get(chan)) c->probeBusy = n;
}

bool WPADHostSwitchedOff(int32_t chan) {
  Channel* c = Get(chan);
  return c && c->switchedOff;
}

uint8_t WPADHostAutoSleepTime() { return gSleepMinutes; }

bool WPADHostSyncStarted() { return gSyncStarted; }

const WPADHostState& WPADHostGetState(int32_t chan) {
  // Gives a bad channel an empty state whose reference stays valid.
  static const WPADHostState sNone;
  Channel* c = Get(chan);
  return c ? c->state : sNone;
}

void WPADHostReset() {
  for (Channel& c : gChannels) c = Channel();
  gEvents.clear();
  gInitialized = false;
  gSyncPressed = false;
  gSyncStarted = false;
  gSleepMinutes = 0;
  gAlloc = nullptr;
  gFree = nullptr;
  gSyncCallback = nullptr;
}
