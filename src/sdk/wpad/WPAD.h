// WPAD: the console's remotes on the host: four wireless channels, each with its device type and
// its last status, filled by a host source (SDL controllers, or a test's script). The library's
// callbacks run when the host delivers its queued events (WPADHostDeliver), on the thread that
// polls the input.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int WPAD_MAX_CONTROLLERS = 4;

enum WPADResult {
  WPAD_ERR_NONE = 0,
  WPAD_ERR_NO_CONTROLLER = -1,
  WPAD_ERR_BUSY = -2,
  WPAD_ERR_TRANSFER = -3,
  WPAD_ERR_INVALID = -4,
};

// Device types a probe answers.
enum WPADDeviceType : uint32_t {
  WPAD_DEV_CORE = 0,
  WPAD_DEV_NUNCHUK = 1,
  WPAD_DEV_CLASSIC = 2,
  WPAD_DEV_GUITAR = 17,
  WPAD_DEV_DRUM = 18,
  WPAD_DEV_FUTURE = 251,
  WPAD_DEV_NOT_FOUND = 253,
  WPAD_DEV_UNKNOWN = 255,
};

// Data formats: which record a read fills.
enum WPADFormat : uint32_t {
  WPAD_FMT_CORE = 0,
  WPAD_FMT_CORE_ACC_DPD = 3,
  WPAD_FMT_GUITAR = 11,
  WPAD_FMT_DRUM = 15,
};

// Bits of the remote's own button word.
enum WPADButton : uint16_t {
  WPAD_BUTTON_LEFT = 1 << 0,
  WPAD_BUTTON_RIGHT = 1 << 1,
  WPAD_BUTTON_DOWN = 1 << 2,
  WPAD_BUTTON_UP = 1 << 3,
  WPAD_BUTTON_PLUS = 1 << 4,
  WPAD_BUTTON_2 = 1 << 8,
  WPAD_BUTTON_1 = 1 << 9,
  WPAD_BUTTON_B = 1 << 10,
  WPAD_BUTTON_A = 1 << 11,
  WPAD_BUTTON_MINUS = 1 << 12,
  WPAD_BUTTON_HOME = 1 << 15,
};

enum WPADConnectReason : int32_t { WPAD_DISCONNECTED = 0, WPAD_CONNECTED = 1 };

struct WPADDPDObject {
  int16_t x;
  int16_t y;
  uint16_t size;
  uint8_t traceId;
  uint8_t pad;
};

// The remote's own status (data formats 0 and 3).
struct WPADStatus {
  uint16_t button;
  int16_t accX;
  int16_t accY;  // vertical acceleration; a guitar tilted up reads -85 and below
  int16_t accZ;
  WPADDPDObject obj[4];
  uint8_t dev;
  int8_t err;
};

// With an attachment (data formats 11 and 15): the remote's status, then the attachment's button
// word, its stick and its analog bytes. The guitar's whammy bar is the byte at offset 53.
struct WPADExtStatus {
  uint16_t button;
  int16_t accX;
  int16_t accY;
  int16_t accZ;
  WPADDPDObject obj[4];
  uint8_t dev;
  int8_t err;
  uint16_t extButton;
  int8_t stickX;
  int8_t stickY;
  uint8_t analog[7];
  uint8_t whammy;
  uint8_t reserved[10];
};

static_assert(offsetof(WPADExtStatus, err) == offsetof(WPADStatus, err));
static_assert(offsetof(WPADExtStatus, extButton) == sizeof(WPADStatus));
static_assert(offsetof(WPADExtStatus, whammy) == 53);

typedef void* (*WPADAlloc)(uint32_t size);
typedef int32_t (*WPADFree)(void* block);
typedef void (*WPADSyncDeviceCallback)(int32_t result, int32_t num);
typedef void (*WPADConnectCallback)(int32_t chan, int32_t reason);

void WPADInit();
bool WPADIsInitialized();
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
WPADSyncDeviceCallback WPADSetSyncDeviceCallback(WPADSyncDeviceCallback callback);
bool WPADStartSyncDevice();
void WPADSetAutoSleepTime(uint8_t minutes);
// The channel's device type; busy answers the type too.
int32_t WPADProbe(int32_t chan, uint32_t* type);
// Fills a WPADStatus or, in the attachment formats, a WPADExtStatus.
void WPADRead(int32_t chan, void* status);
int32_t WPADSetDataFormat(int32_t chan, uint32_t format);
uint32_t WPADGetDataFormat(int32_t chan);
// Switches the remote off: the channel reports nothing until its controller is used again.
void WPADDisconnect(int32_t chan);
// The connect callback of a channel (the processed-input library registers it).
void WPADSetConnectCallback(int32_t chan, WPADConnectCallback callback);

// ---- Host side --------------------------------------------------------------------------------

// What a host controller holds: the remote's buttons and the attachment's.
struct WPADHostState {
  uint16_t button = 0;
  int16_t accY = 0;
  uint16_t extButton = 0;
  int8_t stickX = 0;
  int8_t stickY = 0;
  uint8_t whammy = 0;
  float pointerX = 0;  // the pointer, -1 to 1 across the screen (0 centre)
  float pointerY = 0;
};

// A controller appears on the channel (the connect callback follows at the next delivery), or
// its device type changes (an attachment plugged in or out).
void WPADHostConnect(int32_t chan, uint32_t type);
void WPADHostDisconnect(int32_t chan);
bool WPADHostConnected(int32_t chan);
// The controller's controls now. Any button wakes a remote the game switched off.
void WPADHostSetState(int32_t chan, const WPADHostState& state);
// Runs the queued connect callbacks.
void WPADHostDeliver();
// The console's sync button.
void WPADHostPressSync();
// Faults: the channel's next n reads report a transfer error, its next n probes answer busy.
void WPADHostInjectReadErrors(int32_t chan, int n);
void WPADHostInjectProbeBusy(int32_t chan, int n);
// What the game asked for.
bool WPADHostSwitchedOff(int32_t chan);
uint8_t WPADHostAutoSleepTime();
bool WPADHostSyncStarted();
const WPADHostState& WPADHostGetState(int32_t chan);
// Back to the state before WPADInit: no controllers, no callbacks.
void WPADHostReset();
