// Hid: the console's USB human-interface-device library on the host. Devices are attached by a
// host source (SDL controllers standing for USB instruments, or a test's script) with their vendor
// and product ids and their latest interrupt report. Requests complete, and attach and detach
// reach the clients, when the host delivers (HIDHostDeliver) on the thread that polls the input;
// opening, closing and unregistering complete inside the call.
#pragma once

#include <cstdint>

enum HIDResult {
  HID_ERR_NONE = 0,
  HID_ERR_INVALID = -1,
  HID_ERR_NOT_OPEN = -2,
  HID_ERR_NO_MEMORY = -3,
  HID_ERR_NO_DEVICE = -4,  // the device is gone
  HID_ERR_BUSY = -5,
};

// The work memory the library needs.
constexpr uint32_t HID_WORK_MEMORY = 15072;
constexpr uint32_t HID_MAX_REPORT = 64;

enum HIDAttach : uint32_t { HID_DEVICE_DETACH = 0, HID_DEVICE_ATTACH = 1 };
enum HIDReportType : uint8_t { HID_REPORT_INPUT = 1, HID_REPORT_OUTPUT = 2, HID_REPORT_FEATURE = 3 };

struct HIDDevice {
  uint32_t handle;
  uint16_t vid;
  uint16_t pid;
  uint8_t interfaceIndex;
  uint16_t maxPacketSizeRx;
};

struct HIDClient;
// Answers 1 when the client takes an attached device.
typedef int32_t (*HIDAttachCallback)(HIDClient* client, HIDDevice* device, uint32_t attach);
typedef void (*HIDCallback)(uint32_t handle, int32_t error, uint8_t* buffer, uint32_t bytes, void* context);
typedef void (*HIDClientCallback)(int32_t error, void* context);

struct HIDClient {
  HIDClient* next;
  HIDAttachCallback attachCallback;
};

int32_t HIDOpenAsync(void* memory, uint32_t size, HIDClientCallback callback, void* context);
int32_t HIDCloseAsync(HIDClientCallback callback, void* context);
int32_t HIDRegisterClient(HIDClient* client, HIDAttachCallback callback);
int32_t HIDUnregisterClientAsync(HIDClient* client, HIDClientCallback callback, void* context);
int32_t HIDSetProtocolAsync(uint32_t handle, uint8_t interfaceIndex, uint8_t protocol, HIDCallback callback,
                            void* context);
// One interrupt report; one request per device may be outstanding.
int32_t HIDGetReportIntAsync(uint32_t handle, uint8_t* buffer, uint32_t length, HIDCallback callback,
                             void* context);
int32_t HIDSetReportAsync(uint32_t handle, uint8_t reportType, uint8_t* buffer, uint32_t length,
                          HIDCallback callback, void* context);

// ---- Host side --------------------------------------------------------------------------------

// A device plugged in; its handle (never 0).
uint32_t HIDHostAttach(uint16_t vid, uint16_t pid);
void HIDHostDetach(uint32_t handle);
// The device's latest interrupt report; a pending request completes with it at the next delivery.
void HIDHostSetReport(uint32_t handle, const uint8_t* data, uint32_t length);
// Runs the attach and detach handlers and completes the requests that were pending.
void HIDHostDeliver();
// Faults: the next n requests answer busy; the device's next report ends with error.
void HIDHostInjectBusy(int n);
void HIDHostInjectReadError(uint32_t handle, int32_t error);
// The last output report sent to the device and its report type; false when none was sent.
bool HIDHostLastOutput(uint32_t handle, uint8_t out[8], uint8_t* reportType);
// The protocol last asked for, -1 when none.
int HIDHostProtocol(uint32_t handle);
bool HIDHostOpen();
bool HIDHostAttached(uint32_t handle);
// Back to the state before HIDOpenAsync: no devices, no clients, no requests.
void HIDHostReset();
