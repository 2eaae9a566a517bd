// The driver's own state and functions, shared by its files.
//
// Two sides meet here. The USB library's callbacks (sdk/usb) run on the library's thread; they
// change counters and flags with interrupts disabled, write received samples into a slot's ring,
// and queue deferred calls (DPCs). Everything else (the ring's read side, the DPCs, opening and
// closing) runs in the interface calls under the driver's mutex. Fields that both sides touch are
// atomics; what the attach sequence learns of a device is written before its device state turns
// ready and read only after that. Memory a transfer may still write into is freed only once no
// transfer is in flight.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/usbmic/Descriptor.h"
#include "audio/usbmic/UsbMic.h"
#include "sdk/os/OS.h"
#include "sdk/usb/UsbHost.h"

namespace usbmic {

// The one kind of microphone the driver takes.
constexpr uint16_t kVendorId = 0x046D;
constexpr uint16_t kProductId = 0x0A03;

constexpr int kPackets = 8;
constexpr int kTransfers = 2;
constexpr int kSettleMs = 500;
constexpr uint32_t kDescriptorBytes = 512;

enum DeviceState { kDeviceFree = 0, kDeviceAttaching = 1, kDeviceReady = 2, kDeviceRemoving = 3 };
enum StreamState { kStreamClosed = 0, kStreamOpening = 1, kStreamRecording = 2, kStreamClosing = 3 };

struct Mic;

// Copies whole samples of the device's little-endian order into the machine's.
typedef void (*CopyFunc)(uint8_t* dst, const uint8_t* src, uint32_t bytes);

struct RingBuffer {
  CopyFunc copy = nullptr;
  uint8_t* storage = nullptr;
  uint32_t size = 0;
  uint32_t write = 0;  // the callbacks' side
  uint32_t read = 0;   // the interface's side
  std::atomic<uint32_t> fill{0};
  uint32_t bytesPerSample = 0;
  uint32_t channels = 0;
  uint32_t bytesPerFrame = 0;
};

// One isochronous transfer, kept in the 64-byte area after its buffer.
struct IsoTransfer {
  uint8_t* buffer;  // null while idle
  Mic* owner;
  uint16_t entries[kPackets];
};

// Two transfer buffers of 8 packets, each followed by its transfer's area, and an area for the
// control requests' values: one allocation, made at open.
struct UsbRequest {
  uint8_t* memory = nullptr;
  uint32_t bufferBytes = 0;  // 8 packets, rounded up to 32
  uint32_t stride = 0;       // a buffer and its area
  uint16_t packetSize = 0;
  std::atomic<int> inFlight{0};
  std::atomic<bool> running{false};
  Mic* owner = nullptr;

  IsoTransfer* Transfer(int i) const { return reinterpret_cast<IsoTransfer*>(memory + i * stride + bufferBytes); }
  uint8_t* Buffer(int i) const { return memory + i * stride; }
  uint8_t* VolumeArea() const { return memory ? memory + kTransfers * stride : nullptr; }
  uint8_t* MuteArea() const { return memory ? memory + kTransfers * stride + 32 : nullptr; }
};

// One slot.
struct Mic {
  int index = 0;
  std::atomic<int> deviceState{kDeviceFree};
  std::atomic<int> streamState{kStreamClosed};
  std::atomic<int32_t> usbHandle{-1};
  int32_t openHandle = -1;
  // 1 while the device is attached, plus one per request in flight; at 0 the slot is removed.
  std::atomic<int> outstanding{0};
  uint16_t settle = 0;  // ms still to wait before the device is offered
  OSTick settleTick = 0;
  UsbRequest request;
  RingBuffer ring;
  MicFunction function;  // from the descriptors
  int16_t volumeMin = 0;
  int16_t volumeMax = 0;
  std::atomic<bool> volumeBusy{false};
  std::atomic<bool> muteBusy{false};
};

typedef void (*DPCFunc)(Mic* m);
struct DPCEntry {
  DPCFunc func;
  Mic* mic;
};
// Enough for every distinct call that can be waiting at once (two per slot, and the insertion);
// a call already waiting is not queued twice.
constexpr int kDPCEntries = 16;
struct DPCContext {
  DPCEntry entries[kDPCEntries];
  int read = 0;
  int write = 0;
  int count = 0;
};

struct Driver {
  std::atomic<bool> initialised{false};
  OSMutex mutex;
  micAllocFunc alloc = nullptr;
  micFreeFunc release = nullptr;
  Mic slots[kMicSlots];
  DPCContext dpc;
  uint8_t* descriptor = nullptr;
  int step = 0;  // of the attach sequence's descriptor requests
  uint32_t openCount = 0;
};
extern Driver gDriver;

// Deferred calls.
void DPC_Init(DPCContext& c);
void DPC_Queue(DPCFunc func, Mic* m);
void DPC_Process();

// The USB library's side: attach, descriptors, removal, lookups.
void Library_RegisterInsertion();
void Library_QueueForRemoval(Mic* m);
Mic* Library_LookupMicByIndex(int slot);

// Slots and their streams.
void Mic_Initialize(Mic* m);
void Mic_DeInitialize(Mic* m);
void Mic_DecOutstandingRequests(Mic* m);
int Mic_Open(Mic* m, const micOpenParam* p);
int Mic_Close(Mic* m);
void Mic_CloseFinalize(Mic* m);
int Mic_Read(Mic* m, void* dst, unsigned long* bytes);
int Mic_SetVolume(Mic* m, unsigned short volume);
int Mic_SetMute(Mic* m, bool mute);

// The ring.
int rbInit(RingBuffer& rb, const micOpenParam& p);
void rbFree(RingBuffer& rb);
bool rbPutIsoTransfer(Mic* m, const IsoTransfer* t);
void rbGetBlockUpto(RingBuffer& rb, uint8_t* dst, unsigned long* bytes);

// The transfers.
int urInit(UsbRequest& r, Mic* owner, uint16_t packetSize);
void urDelete(UsbRequest& r);
int urStartRecording(Mic* m);

// Driver memory through the hooks.
void* Alloc(uint32_t size);
void Free(void* p);

}  // namespace usbmic
