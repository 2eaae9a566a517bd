// RingBuffer: received samples, written by the transfers' callbacks and read by micRead. Only the
// callbacks move the write position and only the reader the read position; the fill between them
// changes with interrupts disabled, after the bytes it covers were copied in, and before the bytes
// it gives up may be overwritten.
#include <bit>
#include <cstring>

#include "audio/usbmic/UsbMicDriver.h"

namespace usbmic {
namespace {
// Little-endian units into the machine's order.
template <int N>
void CopySwapped(uint8_t* dst, const uint8_t* src, uint32_t bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, bytes);
  } else {
    for (uint32_t at = 0; at + N <= bytes; at += N) {
      for (int i = 0; i < N; i++) dst[at + i] = src[at + N - 1 - i];
    }
  }
}

void CopyBytes(uint8_t* dst, const uint8_t* src, uint32_t bytes) { std::memcpy(dst, src, bytes); }

CopyFunc CopyFor(uint32_t bits) {
  if (bits <= 8) return CopyBytes;
  if (bits <= 16) return CopySwapped<2>;
  if (bits <= 24) return CopySwapped<3>;
  return CopySwapped<4>;
}

// Copies `bytes` into the ring at the write position, wrapping at its end.
void Put(RingBuffer& rb, const uint8_t* src, uint32_t bytes) {
  uint32_t first = rb.size - rb.write < bytes ? rb.size - rb.write : bytes;
  rb.copy(rb.storage + rb.write, src, first);
  if (bytes > first) rb.copy(rb.storage, src + first, bytes - first);
  rb.write = (rb.write + bytes) % rb.size;
  bool level = OSDisableInterrupts();
  rb.fill += bytes;
  OSRestoreInterrupts(level);
}

bool Accepted(uint8_t status) {
  return status == IUSB_ISO_OK || status == IUSB_ISO_DATA_OVERRUN || status == IUSB_ISO_DATA_UNDERRUN;
}
}  // namespace

int rbInit(RingBuffer& rb, const micOpenParam& p) {
  rb.copy = CopyFor(p.bitsPerSample);
  rb.bytesPerSample = (p.bitsPerSample + 7u) / 8u;
  rb.channels = p.channels;
  rb.bytesPerFrame = rb.bytesPerSample * rb.channels;
  uint64_t perSecond = uint64_t(rb.bytesPerFrame) * p.sampleRate;
  uint64_t size = perSecond * p.bufferingMs / 1000 + perSecond * 8 / 1000;
  size = (size + 31) & ~uint64_t(31);
  // Whole frames only, so that no frame is split at the wrap.
  while (rb.bytesPerFrame && size % rb.bytesPerFrame) size += 32;
  if (size == 0 || size > 0xFFFFFFFFu) return kMicErrNoMemory;
  rb.storage = static_cast<uint8_t*>(Alloc(uint32_t(size)));
  if (!rb.storage) return kMicErrNoMemory;
  std::memset(rb.storage, 0, size_t(size));
  rb.size = uint32_t(size);
  rb.write = 0;
  rb.read = 0;
  rb.fill = 0;
  return 0;
}

void rbFree(RingBuffer& rb) {
  Free(rb.storage);
  rb.storage = nullptr;
  rb.size = 0;
  rb.write = 0;
  rb.read = 0;
  rb.fill = 0;
}

bool rbPutIsoTransfer(Mic* m, const IsoTransfer* t) {
  RingBuffer& rb = m->ring;
  if (!rb.storage) return false;
  uint32_t packetSize = m->request.packetSize;
  // A packet never gives more than its place holds, and only whole frames.
  uint32_t lengths[kPackets];
  uint32_t total = 0;
  for (int i = 0; i < kPackets; i++) {
    uint32_t n = IUSBIsoLength(t->entries[i]);
    if (n > packetSize) n = packetSize;
    lengths[i] = n - n % rb.bytesPerFrame;
    total += lengths[i];
  }
  if (total > rb.size - rb.fill) return false;
  bool refused = false;
  for (int i = 0; i < kPackets; i++) {
    uint8_t status = IUSBIsoStatus(t->entries[i]);
    if (status == IUSB_ISO_NOT_RESPONDING) {
      refused = true;
    } else if (Accepted(status) && lengths[i]) {
      Put(rb, t->buffer + i * packetSize, lengths[i]);
    }
  }
  return !refused;
}

void rbGetBlockUpto(RingBuffer& rb, uint8_t* dst, unsigned long* bytes) {
  uint32_t frame = rb.bytesPerFrame;
  bool level = OSDisableInterrupts();
  uint32_t fill = rb.fill;
  OSRestoreInterrupts(level);
  unsigned long want = *bytes - *bytes % frame;
  uint32_t n = fill - fill % frame;
  if (want < n) n = uint32_t(want);
  uint32_t first = rb.size - rb.read < n ? rb.size - rb.read : n;
  std::memcpy(dst, rb.storage + rb.read, first);
  if (n > first) std::memcpy(dst + first, rb.storage, n - first);
  rb.read = (rb.read + n) % rb.size;
  level = OSDisableInterrupts();
  rb.fill -= n;
  OSRestoreInterrupts(level);
  *bytes = n;
}

}  // namespace usbmic
