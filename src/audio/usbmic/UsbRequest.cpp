// UsbRequest: a slot's two isochronous transfers, kept in flight while the stream records. A
// completed transfer goes into the ring and straight back to the device; a transfer the ring
// refuses, or one that fails, is released, and the stream records again at the next read.
#include <cstring>
#include <new>

#include "audio/usbmic/UsbMicDriver.h"

namespace usbmic {
namespace {
constexpr uint32_t kAreaBytes = 64;
static_assert(sizeof(IsoTransfer) <= kAreaBytes, "a transfer's record fits its area");

int32_t urOnRecordIsochDone(int32_t result, void* context);

// Hands the transfer to the USB library, every packet asking for a full packet.
bool Submit(Mic* m, IsoTransfer* t) {
  for (uint16_t& e : t->entries) e = m->request.packetSize;
  return IUSB_IsoMsgAsync(m->usbHandle, m->function.endpoint, kPackets, t->entries, t->buffer, urOnRecordIsochDone,
                          t) >= 0;
}

int32_t urOnRecordIsochDone(int32_t result, void* context) {
  IsoTransfer* t = static_cast<IsoTransfer*>(context);
  Mic* m = t->owner;
  UsbRequest& r = m->request;
  if (m->deviceState == kDeviceReady && m->streamState == kStreamRecording && result >= 0 &&
      rbPutIsoTransfer(m, t) && r.running && Submit(m, t)) {
    return 0;
  }
  bool level = OSDisableInterrupts();
  t->buffer = nullptr;
  int left = --r.inFlight;
  if (left == 0 && m->streamState == kStreamClosing) DPC_Queue(Mic_CloseFinalize, m);
  OSRestoreInterrupts(level);
  Mic_DecOutstandingRequests(m);
  return 0;
}
}  // namespace

int urInit(UsbRequest& r, Mic* owner, uint16_t packetSize) {
  r.bufferBytes = (uint32_t(packetSize) * kPackets + 31) & ~31u;
  r.stride = r.bufferBytes + kAreaBytes;
  r.memory = static_cast<uint8_t*>(Alloc(kTransfers * r.stride + kAreaBytes));
  if (!r.memory) return kMicErrNoMemory;
  std::memset(r.memory, 0, kTransfers * r.stride + kAreaBytes);
  r.packetSize = packetSize;
  r.inFlight = 0;
  r.running = false;
  r.owner = owner;
  for (int i = 0; i < kTransfers; i++) new (r.Transfer(i)) IsoTransfer{nullptr, owner, {}};
  return 0;
}

void urDelete(UsbRequest& r) {
  if (!r.memory) return;
  // A transfer still in flight may yet write into its buffer.
  while (r.inFlight > 0) OSSleepTicks(OSMillisecondsToTicks(1));
  Free(r.memory);
  r.memory = nullptr;
  r.running = false;
}

int urStartRecording(Mic* m) {
  if (m->deviceState != kDeviceReady) return kMicErrNoDevice;
  if (m->streamState == kStreamOpening) return 0;
  if (m->streamState != kStreamRecording) return kMicErrNoDevice;
  UsbRequest& r = m->request;
  int result = 0;
  if (r.inFlight < kTransfers) {
    r.running = true;
    bool level = OSDisableInterrupts();
    for (int i = 0; i < kTransfers; i++) {
      IsoTransfer* t = r.Transfer(i);
      if (t->buffer) continue;
      t->buffer = r.Buffer(i);
      r.inFlight++;
      m->outstanding++;
      if (!Submit(m, t)) {
        t->buffer = nullptr;
        r.inFlight--;
        Mic_DecOutstandingRequests(m);
        result = kMicErrUsb;
        break;
      }
    }
    OSRestoreInterrupts(level);
  }
  return result;
}

}  // namespace usbmic
