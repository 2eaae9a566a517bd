// Fuzz target: USB instrument reports of any length and content, delivered one after another to
// the instrument reader and read back as a pad's buttons, sticks and pressures.
#include <cstddef>
#include <cstdint>

#include "platform/UsbWii.h"
#include "support/FuzzEnv.h"
#include "sdk/usb/Hid.h"

namespace {
constexpr uint16_t kVendor = 0x7A6F;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  UsbReport parsed;
  UsbParseReport(data, uint32_t(size), parsed);
  if (size < 1) return 0;
  HIDHostReset();
  {
    UsbWii usb(kVendor);
    // The first byte picks the instrument; then each report is a length byte and its bytes.
    static const uint16_t kProducts[] = {0x3000, 0x3010, 0x3100, 0x3110};
    uint32_t device = HIDHostAttach(kVendor, kProducts[data[0] & 3]);
    size_t at = 1;
    for (int round = 0; round < 64; round++) {
      if (at < size) {
        uint32_t length = data[at++] % (HID_MAX_REPORT + 1);
        if (length > size - at) length = uint32_t(size - at);
        HIDHostSetReport(device, data + at, length);
        at += length;
      }
      HIDHostDeliver();
      usb.Poll();
      uint32_t buttons = 0;
      char sticks[4];
      uint8_t pressures[4];
      usb.ReadInstrument(0, &buttons, &sticks[0], &sticks[1], &sticks[2], &sticks[3], pressures);
      if (round == 32) usb.SetLED(0, data[0] >> 4);
    }
    HIDHostDetach(device);
    HIDHostDeliver();
  }
  HIDHostReset();
  return 0;
}
