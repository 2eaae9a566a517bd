// Fuzz target: a microphone's configuration descriptor of any length and content, analysed on its
// own and then offered by a device on the simulated USB host, which the driver attaches, records
// from with packets of lying statuses and lengths taken from the same bytes, and loses mid-transfer.
// The first byte is the plan: bit 0 records, bit 1 sets volume and mute, bit 2 closes the stream
// before the device goes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/usbmic/Descriptor.h"
#include "audio/usbmic/UsbMic.h"
#include "sdk/os/OS.h"
#include "sdk/usb/UsbHost.h"
#include "support/FuzzEnv.h"

namespace {
void* Alloc(unsigned long size, unsigned long align) { return std::aligned_alloc(align, (size + align - 1) / align * align); }
void Free(void* p) { std::free(p); }

void Deliver(int times) {
  for (int i = 0; i < times; i++) USBHostDeliver();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 2) return 0;
  uint8_t plan = data[0];
  const uint8_t* bytes = data + 1;
  size_t n = size - 1;
  usbmic::MicFunction f;
  usbmic::Library_AnalyzeDescriptor(bytes, uint32_t(n), f);

  USBHostReset();
  OSSetManualClock(true);
  USBHostMic mic;
  mic.vendor = 0x046D;
  mic.product = 0x0A03;
  mic.configuration.assign(bytes, bytes + n);
  mic.featureUnit = f.featureUnit;
  mic.controlInterface = f.controlInterface;
  mic.endpoint = f.endpoint;
  int device = USBHostAttach(mic);
  micInit(Alloc, Free);
  Deliver(16);
  OSAdvanceClock(OSMillisecondsToTicks(500));
  micDesc desc;
  micProbe(0, &desc);
  micOpenParam params{1, 16, 100, 11025};
  int h = (plan & 1) ? micOpen(0, &params) : -1;
  if (h >= 0) {
    if (plan & 2) {
      micSetVolume(h, bytes[0]);
      micSetMute(h, bytes[n - 1] & 1);
    }
    for (int round = 0; round < 4; round++) {
      USBHostPacket packets[8];
      for (int i = 0; i < 8; i++) {
        packets[i].status = uint8_t(bytes[(round * 8 + i) % n] >> 4);
        packets[i].length = uint16_t(bytes[(round * 8 + i * 7) % n] * 17);
        packets[i].data = bytes;
        packets[i].bytes = uint16_t(n < 0xFFFF ? n : 0xFFFF);
      }
      USBHostCompleteIso(device, packets, 8);
      USBHostDeliver();
      std::vector<uint8_t> out(bytes[round % n] * 9 + 1);
      unsigned long want = out.size();
      micRead(h, out.data(), &want);
    }
    if (plan & 4) micClose(h);
  }
  USBHostDetach(device);
  Deliver(4);
  micProbe(0, &desc);
  micShutdown();
  OSSetManualClock(false);
  USBHostReset();
  return 0;
}
