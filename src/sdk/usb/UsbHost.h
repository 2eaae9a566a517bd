// UsbHost: the console's USB host library on the host, for the devices that are not instruments:
// microphones of the audio device class. Devices are plugged in by a host source (a test's script,
// or the host's audio capture devices, sdk/usb/UsbCapture) as class-compliant microphones: a
// configuration descriptor and an audio function that answers its class requests.
//
// Asynchronous requests complete, and notifications fire, only when the host delivers
// (USBHostDeliver): the capture source's thread does so at run time, a test does so itself. A
// delivery runs what had completed before it, in order, with none of the library's locks held;
// what a callback asks for completes at a later delivery. Closing a device completes its requests
// still waiting, as cancelled, inside the close call, so that a client may free their buffers
// once the close returns.
#pragma once

#include <cstdint>
#include <vector>

enum IUSBResult : int32_t {
  IUSB_OK = 0,
  IUSB_ERR_INVALID = -1,    // a bad argument or device handle
  IUSB_ERR_NOT_OPEN = -2,   // the library is not open
  IUSB_ERR_NO_MEMORY = -3,
  IUSB_ERR_NO_DEVICE = -4,  // no such device, or it is gone
  IUSB_ERR_BUSY = -5,
  IUSB_ERR_STALL = -6,      // the device refused the request
  IUSB_ERR_CANCELLED = -7,  // the device was closed before the request completed
};

// The host controller the microphones are plugged into.
#define IUSB_HOST_CONTROLLER "/dev/usb/oh0"

// An isochronous transfer's packet entry: on submission the length asked; on completion the
// packet's status in the top four bits and the length received in the low twelve.
constexpr int IUSB_MAX_ISO_PACKETS = 8;
constexpr uint16_t IUSB_ISO_LENGTH_MASK = 0x0FFF;
inline uint8_t IUSBIsoStatus(uint16_t entry) { return uint8_t(entry >> 12); }
inline uint16_t IUSBIsoLength(uint16_t entry) { return entry & IUSB_ISO_LENGTH_MASK; }
inline uint16_t IUSBIsoEntry(uint8_t status, uint16_t length) {
  return uint16_t((status & 0xF) << 12 | (length & IUSB_ISO_LENGTH_MASK));
}

// A packet's status: the host controller's condition codes.
enum IUSBIsoCondition : uint8_t {
  IUSB_ISO_OK = 0,
  IUSB_ISO_CRC = 1,
  IUSB_ISO_BIT_STUFFING = 2,
  IUSB_ISO_TOGGLE_MISMATCH = 3,
  IUSB_ISO_STALL = 4,
  IUSB_ISO_NOT_RESPONDING = 5,
  IUSB_ISO_PID_CHECK = 6,
  IUSB_ISO_UNEXPECTED_PID = 7,
  IUSB_ISO_DATA_OVERRUN = 8,
  IUSB_ISO_DATA_UNDERRUN = 9,  // a short packet: usual for isochronous data
  IUSB_ISO_BUFFER_OVERRUN = 12,
  IUSB_ISO_BUFFER_UNDERRUN = 13,
  IUSB_ISO_NOT_ACCESSED = 14,
};

// The result: a device handle (open), a byte count (transfers), 0 (notifications, close), or an
// error.
typedef int32_t (*IUSBCallback)(int32_t result, void* context);

int32_t IUSB_OpenLib();
// Drops every device handle and waiting request without calling back.
int32_t IUSB_CloseLib();
// One-shot: calls back once, with 0, when a device of these ids is plugged in (at once when one is
// there that no notification has announced yet). Register again for the next one.
int32_t IUSB_DeviceInsertionNotifyAsync(const char* controller, uint16_t vendor, uint16_t product,
                                        IUSBCallback callback, void* context);
// Opens a plugged-in device of these ids that is not open; the callback gets its handle.
int32_t IUSB_OpenDeviceIdsAsync(const char* controller, uint16_t vendor, uint16_t product, IUSBCallback callback,
                                void* context);
// One-shot: calls back with 0 when the device is pulled out (at once when it already is). Closing
// the device drops the notification.
int32_t IUSB_DeviceRemovalNotifyAsync(int32_t device, IUSBCallback callback, void* context);
int32_t IUSB_CloseDevice(int32_t device);
int32_t IUSB_CloseDeviceAsync(int32_t device, IUSBCallback callback, void* context);
// Control transfers; the callback gets the bytes moved.
int32_t IUSB_ReadCtrlMsgAsync(int32_t device, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                              uint16_t length, void* buffer, IUSBCallback callback, void* context);
int32_t IUSB_WriteCtrlMsgAsync(int32_t device, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                               uint16_t length, void* buffer, IUSBCallback callback, void* context);
// Synchronous: the bytes written or an error.
int32_t IUSB_WriteCtrlMsg(int32_t device, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                          uint16_t length, void* buffer);
// An isochronous IN transfer of `packets` packets (at most IUSB_MAX_ISO_PACKETS) into buffer, each
// packet's place following the one before at the length its entry asks. The entries are rewritten
// on completion; the callback gets the total length received.
int32_t IUSB_IsoMsgAsync(int32_t device, uint8_t endpoint, uint8_t packets, uint16_t* entries, void* buffer,
                         IUSBCallback callback, void* context);

// ---- Host side --------------------------------------------------------------------------------

// Told of what a client asks of a device, on the client's thread with no lock of the library held.
class USBHostListener {
 public:
  virtual ~USBHostListener() {}
  // The endpoint's sampling rate is set; false refuses the request.
  virtual bool OnSampleRate(int device, uint32_t rate) { return true; }
  // The client closed the device.
  virtual void OnClosed(int device) {}
};

// A class-compliant microphone: its ids, its configuration descriptor (with every descriptor after
// it) and the numbers its audio function answers class requests on. The descriptor is given as it
// is, true or not; the function answers by the numbers here.
struct USBHostMic {
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool anyIds = false;  // stands for whatever kind a notification or an open asks for
  std::vector<uint8_t> configuration;
  uint8_t controlInterface = 0;
  uint8_t featureUnit = 0;  // 0: no volume or mute
  uint8_t endpoint = 0x81;
  int16_t volumeMin = -5632;  // 1/256 dB
  int16_t volumeMax = 0;
  int16_t volumeRes = 256;
  USBHostListener* listener = nullptr;
};

// A device plugged in; its host id (never 0).
int USBHostAttach(const USBHostMic& mic);
// Pulled out: its waiting transfers fail (no device) at the next delivery, then its removal
// notification fires. A client's handle stays valid until closed.
void USBHostDetach(int id);
// Completes what is due (insertion notifications first), on the calling thread.
void USBHostDeliver();

// A packet received: its status, the length reported (only the low twelve bits reach the entry,
// whatever the packet's place holds), and the bytes put into its place (cut to the length asked).
struct USBHostPacket {
  uint8_t status = IUSB_ISO_OK;
  uint16_t length = 0;
  const uint8_t* data = nullptr;
  uint16_t bytes = 0;
};
// Completes the device's oldest waiting isochronous transfer with these packets (the rest are not
// accessed); false when none waits.
bool USBHostCompleteIso(int id, const USBHostPacket* packets, int count);
// Completes it with an error in place of data.
bool USBHostFailIso(int id, int32_t error);

// Faults: after `after` requests of a kind have passed, the next `times` fail with `error`.
enum class USBHostFault {
  kInsertionNotify,  // registering for an insertion
  kOpen,             // starting an open
  kOpenDone,         // an open's completion
  kRemovalNotify,    // registering for a removal
  kControl,          // starting an asynchronous control transfer
  kControlDone,      // a control transfer's completion
  kControlSync,      // a synchronous control transfer
  kIso,              // starting an isochronous transfer
};
void USBHostFail(USBHostFault fault, int32_t error, int times = 1, int after = 0);

// A control request a device received.
struct USBHostControl {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  std::vector<uint8_t> data;  // what was written
  bool sync = false;
};
std::vector<USBHostControl> USBHostControls(int id);
int USBHostPendingIso(int id);
uint32_t USBHostSampleRate(int id);  // 0 until set
int16_t USBHostVolume(int id);
bool USBHostMuted(int id);
// Samples as a microphone's function sends them: at its volume (nothing when muted), in the bus's
// little-endian order; `out` holds 2 * count bytes.
void USBHostMicEncode(int id, const int16_t* samples, int count, uint8_t* out);
int USBHostAltSetting(int id);  // -1 until an interface is selected
bool USBHostPlugged(int id);
bool USBHostIsOpen(int id);  // a client holds a handle on it
bool USBHostLibOpen();
// Device handles open, and requests and notifications waiting, over all devices: what a client
// that let go of everything leaves is 0 and 0.
int USBHostOpenHandles();
int USBHostWaiting();
// Back to nothing plugged in, the library closed, no faults.
void USBHostReset();
