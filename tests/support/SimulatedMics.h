// SimulatedMics: microphones on the simulated USB host for a test's lifetime, on the manual
// clock: plugged in and pulled out, their callbacks delivered, and their transfers completed with
// chosen packets of samples.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/usb/UsbHost.h"
#include "sdk/usb/UsbMicDescriptor.h"

// A packet as a test gives it: its status, the length it claims, and the bytes in its place.
struct SimPacket {
  uint8_t status = IUSB_ISO_OK;
  uint16_t length = 0;
  std::vector<uint8_t> data;
};

class SimulatedMics {
 public:
  // The kind of microphone the driver takes.
  static constexpr uint16_t kVendor = 0x046D;
  static constexpr uint16_t kProduct = 0x0A03;

  SimulatedMics();
  ~SimulatedMics();
  SimulatedMics(const SimulatedMics&) = delete;
  SimulatedMics& operator=(const SimulatedMics&) = delete;

  // A microphone plugged in; its host id.
  int Plug(const USBMicLayout& layout = USBMicLayout());
  void Pull(int device) { USBHostDetach(device); }
  // Enough deliveries for every device plugged in to finish attaching.
  void Deliver(int times = 64);
  void Wait(int ms);
  // Delivered, and the settle time waited: the driver's next lookup of each slot ends it.
  void Settle();
  // Completes the device's oldest waiting transfer with these packets and delivers it.
  bool Complete(int device, const std::vector<SimPacket>& packets);
  // Eight full packets of consecutive samples from `first`, `perPacket` a packet.
  bool CompleteRun(int device, int first, int perPacket);

  // Little-endian bytes of the samples first, first + 1, ...
  static std::vector<uint8_t> Bytes(int first, int count);
  static std::vector<int16_t> Sequence(int first, int count);
};
