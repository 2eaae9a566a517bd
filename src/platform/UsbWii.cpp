// UsbWii: the USB instrument records, their request states and their reports.
#include "platform/UsbWii.h"

#include <cstring>

#include "platform/Debug.h"
#include "sdk/os/OS.h"
#include "util/MemMgr.h"

// Reads up to four USB instruments through asynchronous library requests, one record per device.
// OnAttach claims a record, Poll asks for the report protocol, and once OnProtocol confirms it
// Poll requests the first report. From then on OnReport stores each report and asks for the next,
// while ReadInstrument hands the latest values to the caller. The callbacks share the records with
// the polling side and find the reader through sInstance.
bool UsbWii::mDiscError = false;
UsbWii* UsbWii::sInstance = nullptr;

namespace {
constexpr int kProtocolReport = 0;
// Tries of a busy library before the reader gives up opening it.
constexpr int kMaxOpenTries = 1000;
}  // namespace

bool UsbParseReport(const uint8_t* data, uint32_t length, UsbReport& out) {
  if (!data || length < kUsbReportMinBytes) return false;
  uint32_t hat = data[2];
  if (hat & 8) {
    hat = 0;  // centred
  } else {
    // The hat counts eighths clockwise from up; the d-pad bits are 1 up, 2 down, 4 left, 8 right.
    static const uint8_t kHatBits[8] = {1, 1 | 8, 8, 8 | 2, 2, 2 | 4, 4, 4 | 1};
    // A hat of 1 is up and right: 1 | 8 = 9, which lands in buttons as 0x90000.
    if (hat < 8) hat = kHatBits[hat];
  }
  out.buttons = uint32_t(data[0]) | uint32_t(data[1]) << 8 | hat << 16;
  for (int i = 0; i < 4; i++) {
    out.analog[i] = data[3 + i];
    out.pressures[i] = data[11 + i];
  }
  return true;
}

int UsbInstrumentKind(uint16_t vid, uint16_t pid, uint16_t instrumentVendor) {
  if (vid != instrumentVendor) return 0;
  if (pid == 4 || (pid >= 0x3000 && pid <= 0x300F)) return 1;
  if (pid >= 0x3010 && pid <= 0x30FF) return 2;
  if (pid == 5 || (pid >= 0x3100 && pid <= 0x310F)) return 3;
  if (pid >= 0x3110 && pid <= 0x31FF) return 4;
  return 0;
}

UsbWii::UsbWii(uint16_t instrumentVendor) : mClient{}, mMemory(nullptr), mVendor(instrumentVendor), mOpened(false) {
  for (Record& r : mRecords) Clear(r);
  // Set before the client is registered, because OnAttach does nothing while there is no instance.
  sInstance = this;
  MemPushHeap(MemFindHeap("main"));
  mMemory = MemAlloc(int(HID_WORK_MEMORY), 32);
  MemPopHeap();
  // The open callback writes through a pointer to this local, so once the open is accepted the
  // constructor must wait for it before returning.
  bool done = false;
  int32_t result = HID_ERR_BUSY;
  for (int i = 0; i < kMaxOpenTries && result == HID_ERR_BUSY; i++) {
    result = HIDOpenAsync(mMemory, HID_WORK_MEMORY, [](int32_t, void* ctx) { *static_cast<bool*>(ctx) = true; }, &done);
  }
  if (result != HID_ERR_NONE) {
    TheDebug.Notify(kNoticeJoypad, "the USB device library did not open (%d): no USB instruments", int(result));
    return;
  }
  while (!done) OSYieldThread();
  mOpened = HIDRegisterClient(&mClient, OnAttach) == HID_ERR_NONE;
}

UsbWii::~UsbWii() {
  if (mOpened) {
    bool done = false;
    if (HIDUnregisterClientAsync(&mClient, [](int32_t, void* ctx) { *static_cast<bool*>(ctx) = true; }, &done) ==
        HID_ERR_NONE) {
      while (!done) OSYieldThread();
    }
  }
  HIDCloseAsync(nullptr, nullptr);
  MemFree(mMemory);
  // A reader constructed later has already put itself here, and its pointer must survive this
  // one's end.
  if (sInstance == this) sInstance = nullptr;
}

// Zeroing the handle marks the record free and the state as 0. The lights and the mode need
// defaults other than zero, because 0 is a real pad.
void UsbWii::Clear(Record& r) {
  std::memset(&r, 0, sizeof(r));
  r.led = -1;
  r.mode = 1;
}

// Returns 1 when a record takes the device, and 0 for a detach, an unrecognised device or a full
// table.
int32_t UsbWii::OnAttach(HIDClient* client, HIDDevice* device, uint32_t attach) {
  UsbWii* self = sInstance;
  if (!self || mDiscError || !device) return 0;
  if (attach == HID_DEVICE_DETACH) {
    for (Record& r : self->mRecords) {
      if (r.device == device->handle) self->Clear(r);
    }
    return 0;
  }
  int kind = UsbInstrumentKind(device->vid, device->pid, self->mVendor);
  if (!kind) return 0;
  // Known handles are looked for before a free record, otherwise one device could occupy two.
  for (Record& r : self->mRecords) {
    if (r.device == device->handle) {
      r.state = 0;  // attached again: start over
      return 1;
    }
  }
  for (Record& r : self->mRecords) {
    if (!r.device) {
      self->Clear(r);
      r.device = device->handle;
      r.kind = kind;
      return 1;
    }
  }
  return 0;
}

void UsbWii::OnProtocol(uint32_t handle, int32_t error, uint8_t*, uint32_t, void* context) {
  Record* r = static_cast<Record*>(context);
  // The context is a record that may have been cleared or reused since the request, so an answer
  // for another handle or state is dropped.
  if (r->device != handle || r->state != 1) return;
  // On an error the record returns to 0 and the next Poll sends the protocol request again.
  r->state = error == HID_ERR_NONE ? 2 : 0;
}

// busyState decides who retries a request that was not accepted: 2 leaves it to Poll, 4 to the
// next ReadInstrument.
void UsbWii::RequestReport(Record& r, int busyState) {
  int32_t result = HIDGetReportIntAsync(r.device, r.input, HID_MAX_REPORT, OnReport, &r);
  if (result == HID_ERR_NONE) r.state = 3;
  else if (result == HID_ERR_NO_DEVICE) Clear(r);
  else r.state = busyState;
}

void UsbWii::OnReport(uint32_t handle, int32_t error, uint8_t* buffer, uint32_t bytes, void* context) {
  Record* r = static_cast<Record*>(context);
  UsbWii* self = sInstance;
  if (!self || r->device != handle) return;
  if (error == HID_ERR_NO_DEVICE) {
    self->Clear(*r);
    return;
  }
  if (error != HID_ERR_NONE) {
    r->state = 2;  // asked again at the next poll, with the last values kept
    return;
  }
  UsbReport report;
  // A refused report leaves the previous values in place, and the next one is still requested
  // below.
  if (UsbParseReport(buffer, bytes, report)) {
    r->buttons = report.buttons;
    std::memcpy(r->analog, report.analog, sizeof(r->analog));
    std::memcpy(r->pressures, report.pressures, sizeof(r->pressures));
  } else if (!r->refusedShort) {
    r->refusedShort = true;
    TheDebug.Notify(kNoticeJoypad, "a USB instrument sent a report of %d bytes, shorter than its %d: refused",
                               int(bytes), int(kUsbReportMinBytes));
  }
  // State 4 goes to 3 if the new request is accepted. Both count as active, so the instrument
  // stays readable.
  r->state = 4;
  self->RequestReport(*r, 4);
}

void UsbWii::OnOutput(uint32_t, int32_t, uint8_t*, uint32_t, void*) {}

void UsbWii::Poll() {
  for (Record& r : mRecords) {
    if (!r.device) continue;
    if (r.state == 0) {
      int32_t result = HIDSetProtocolAsync(r.device, 0, kProtocolReport, OnProtocol, &r);
      if (result == HID_ERR_NONE) r.state = 1;
      else if (result == HID_ERR_NO_DEVICE) Clear(r);
      continue;
    }
    // State 1 still waits for OnProtocol, so pending light and mode changes are held until then.
    if (r.state < 2) continue;
    if (r.ledPending || r.modePending) {
      bool level = OSDisableInterrupts();
      r.output[0] = 1;
      r.output[1] = 8;
      // One bit per pad: pad 2 gives 4. A pad of -1, or 8 and above, gives 0.
      r.output[2] = r.led >= 0 && r.led < 8 ? uint8_t(1u << r.led) : 0;
      r.output[3] = uint8_t(r.mode);
      std::memset(r.output + 4, 0, 4);
      // A busy library keeps the change for the next poll.
      if (HIDSetReportAsync(r.device, HID_REPORT_OUTPUT, r.output, sizeof(r.output), OnOutput, &r) != HID_ERR_BUSY) {
        // One report carries both the lights and the mode, so both flags are cleared together.
        r.ledPending = false;
        r.modePending = false;
      }
      OSRestoreInterrupts(level);
    }
    if (r.state == 2) RequestReport(r, 2);
  }
}

bool UsbWii::Active(int slot) const {
  return Valid(slot) && mRecords[slot].kind != 0 && mRecords[slot].state >= 2;
}

// The device kinds 1 to 4 become consecutive joypad types: kind 3 gives kJoypadUsbKind1 + 2.
JoypadType UsbWii::Kind(int slot) const { return Active(slot) ? kJoypadUsbKind1 + mRecords[slot].kind - 1 : 0; }

// The four stick pointers must not be null, while buttons and pressures may be.
JoypadType UsbWii::ReadInstrument(int slot, uint32_t* buttons, char* lx, char* ly, char* rx, char* ry,
                                  uint8_t pressures[4]) {
  if (!Active(slot)) return 0;
  Record& r = mRecords[slot];
  uint8_t analog[4];
  std::memcpy(analog, r.analog, sizeof(analog));
  // The whammy bar at rest reads 127: taken as fully released.
  if (analog[2] == 127) analog[2] = 0;
  char* sticks[4] = {lx, ly, rx, ry};
  for (int i = 0; i < 4; i++) {
    // Centres the byte on 127: 0 gives -127, 127 gives 0, and 255 gives 128, which is clamped to
    // 127.
    int v = int(analog[i]) - 127;
    *sticks[i] = char(v < -127 ? -127 : v > 127 ? 127 : v);
  }
  if (buttons) *buttons = r.buttons;
  if (pressures) std::memcpy(pressures, r.pressures, 4);
  if (r.state == 4) RequestReport(r, 4);
  // Looked up again because the request above clears the record when the device has gone, and the
  // result is then 0.
  return Kind(slot);
}

// Only stores the pad; Poll sends it, so of several calls between two polls the last one counts.
void UsbWii::SetLED(int slot, int pad) {
  if (!Active(slot)) return;
  mRecords[slot].led = pad;
  mRecords[slot].ledPending = true;
}

void UsbWii::SetQuorvin(int slot, int value) {
  if (!Active(slot)) return;
  mRecords[slot].mode = value == 1 || value == 64 || value == 255 ? value : 1;
  mRecords[slot].modePending = true;
}
