// UsbWii: the reader of the USB instruments: four device records, each taken through the report
// protocol request and then one interrupt report request outstanding at a time, re-armed as each
// report arrives; and the output report that shows a pad on the device's lights.
//
// A record's state: 0 attached, 1 protocol request pending, 2 ready to read, 3 read pending,
// 4 report arrived. The library's callbacks write the record that the main thread reads; output
// reports are sent with interrupts disabled so that no callback interleaves.
#pragma once

#include <cstdint>

#include "platform/Joypad.h"
#include "sdk/usb/Hid.h"

// What one interrupt report carries: bytes 0 and 1 the buttons, byte 2 the hat, bytes 3 to 6
// the analog values, bytes 11 to 14 the pressures.
struct UsbReport {
  uint32_t buttons;  // 24 bits: byte 0, byte 1, then the hat as d-pad bits (1 up, 2 down, 4 left, 8 right)
  uint8_t analog[4];
  uint8_t pressures[4];
};
// A report shorter than its layout is refused.
constexpr uint32_t kUsbReportMinBytes = 15;
bool UsbParseReport(const uint8_t* data, uint32_t length, UsbReport& out);

// The instrument kind (1 to 4) of a device, 0 when it is not one of the band instruments.
int UsbInstrumentKind(uint16_t vid, uint16_t pid, uint16_t instrumentVendor);

class UsbWii {
 public:
  static constexpr int kNumDevices = 4;

  struct Record {
    uint8_t input[HID_MAX_REPORT];
    uint8_t output[8];
    uint32_t device;  // the library's handle, 0 when empty
    int kind;         // 1 to 4, 0 when empty
    int state;
    bool ledPending;
    int led;  // the pad on the lights, -1 for none
    bool modePending;
    int mode;
    uint32_t buttons;
    uint8_t analog[4];
    uint8_t pressures[4];
    bool refusedShort;  // a short report was refused (told once)
  };

  // Opens the library (work memory from the heap "main") and registers for attached devices of
  // the instrument maker's vendor id.
  explicit UsbWii(uint16_t instrumentVendor);
  ~UsbWii();

  void Poll();
  // An active record (a kind and state 2 or more): the raw buttons, the stick bytes (left x, y,
  // right x, y), the raw pressures, and the kind 24 to 27; 0 for any other record.
  JoypadType ReadInstrument(int slot, uint32_t* buttons, char* lx, char* ly, char* rx, char* ry,
                            uint8_t pressures[4]);
  bool Active(int slot) const;
  // The kind (24 to 27) of an active record, else 0.
  JoypadType Kind(int slot) const;
  void SetLED(int slot, int pad);
  // 1, 64 or 255; any other value is sent as 1.
  void SetQuorvin(int slot, int value);
  uint32_t Device(int slot) const { return Valid(slot) ? mRecords[slot].device : 0; }
  const Record& GetRecord(int slot) const { return mRecords[slot]; }
  bool Opened() const { return mOpened; }

  // While the disc-error screen shows, attach and detach are ignored.
  static bool mDiscError;

 private:
  static bool Valid(int slot) { return slot >= 0 && slot < kNumDevices; }
  static int32_t OnAttach(HIDClient* client, HIDDevice* device, uint32_t attach);
  static void OnProtocol(uint32_t handle, int32_t error, uint8_t* buffer, uint32_t bytes, void* context);
  static void OnReport(uint32_t handle, int32_t error, uint8_t* buffer, uint32_t bytes, void* context);
  static void OnOutput(uint32_t handle, int32_t error, uint8_t* buffer, uint32_t bytes, void* context);
  void Clear(Record& r);
  void RequestReport(Record& r, int busyState);

  Record mRecords[kNumDevices];
  HIDClient mClient;
  void* mMemory;
  uint16_t mVendor;
  bool mOpened;
  static UsbWii* sInstance;
};
