// SimulatedMics: the host reset around the test and the clock made manual.
#include "support/SimulatedMics.h"

#include "sdk/os/OS.h"

SimulatedMics::SimulatedMics() {
  USBHostReset();
  OSSetManualClock(true);
}

SimulatedMics::~SimulatedMics() {
  OSSetManualClock(false);
  USBHostReset();
}

int SimulatedMics::Plug(const USBMicLayout& layout) { return USBHostAttach(USBMicDevice(layout, kVendor, kProduct)); }

void SimulatedMics::Deliver(int times) {
  for (int i = 0; i < times; i++) USBHostDeliver();
}

// The clock is manual, so a test's time moves on only by such steps, not while it runs.
void SimulatedMics::Wait(int ms) { OSAdvanceClock(OSMillisecondsToTicks(ms)); }

void SimulatedMics::Settle() {
  Deliver();
  Wait(500);
}

bool SimulatedMics::Complete(int device, const std::vector<SimPacket>& packets) {
  // These entries point into the caller's packets rather than copying them. The claimed length and
  // the bytes present are set apart, so the two may disagree.
  std::vector<USBHostPacket> p(packets.size());
  for (size_t i = 0; i < packets.size(); i++) {
    p[i].status = packets[i].status;
    p[i].length = packets[i].length;
    p[i].data = packets[i].data.data();
    p[i].bytes = uint16_t(packets[i].data.size());
  }
  // When the host does not take the completion, nothing is delivered either.
  if (!USBHostCompleteIso(device, p.data(), int(p.size()))) return false;
  USBHostDeliver();
  return true;
}

bool SimulatedMics::CompleteRun(int device, int first, int perPacket) {
  std::vector<SimPacket> p;
  // Two bytes a sample: from first 100 with 16 a packet, the packets start at 100, 116 and so on
  // to 212, each 32 bytes long.
  for (int i = 0; i < 8; i++) p.push_back({IUSB_ISO_OK, uint16_t(2 * perPacket), Bytes(first + i * perPacket, perPacket)});
  return Complete(device, p);
}

// Keeps the low 16 bits, low byte first: 258 becomes 02 01. Sequence wraps the same way, so both
// agree past 32767.
std::vector<uint8_t> SimulatedMics::Bytes(int first, int count) {
  std::vector<uint8_t> b;
  for (int i = 0; i < count; i++) {
    b.push_back(uint8_t(first + i));
    b.push_back(uint8_t((first + i) >> 8));
  }
  return b;
}

std::vector<int16_t> SimulatedMics::Sequence(int first, int count) {
  std::vector<int16_t> s;
  for (int i = 0; i < count; i++) s.push_back(int16_t(first + i));
  return s;
}
