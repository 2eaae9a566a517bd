// UsbMic: the driver's interface calls. Each takes the driver's mutex and first runs the deferred
// calls the USB callbacks queued.
#include "audio/usbmic/UsbMic.h"

#include "audio/usbmic/UsbMicDriver.h"

namespace usbmic {
Driver gDriver;

void* Alloc(uint32_t size) { return gDriver.alloc(size, 32); }

// Null is skipped, so rbFree can be called on a ring that has no storage.
void Free(void* p) {
  if (p) gDriver.release(p);
}

namespace {
// The driver's mutex for one interface call, with the deferred calls run first.
class Call {
 public:
  // Running the deferred calls first means that a slot whose removal is waiting is freed before
  // the call looks at it.
  Call() {
    OSLockMutex(&gDriver.mutex);
    DPC_Process();
  }
  ~Call() { OSUnlockMutex(&gDriver.mutex); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

// The slot whose current stream a handle names: open, or still closing.
Mic* StreamOf(int handle) {
  if (handle < 0) return nullptr;
  // The low byte of a handle is the slot, and 256 is a multiple of the four slots, so the
  // remainder finds it: 770 % 4 = 2.
  Mic* m = &gDriver.slots[handle % kMicSlots];
  // Mic_Close leaves openHandle as it was, so the state has to be checked as well as the handle.
  if (m->streamState == kStreamClosed || m->openHandle != handle) return nullptr;
  return m;
}
}  // namespace
}  // namespace usbmic

using namespace usbmic;

int micInit(micAllocFunc alloc, micFreeFunc free) {
  if (gDriver.initialised) return kMicErrInitialized;
  OSReport("%s, built on %s at %s\n", "usbmic V1.02.000", __DATE__, __TIME__);
  if (!alloc || !free) return kMicErrBadArgument;
  gDriver.alloc = alloc;
  gDriver.release = free;
  gDriver.step = 0;
  gDriver.openCount = 0;
  gDriver.descriptor = static_cast<uint8_t*>(Alloc(kDescriptorBytes));
  if (!gDriver.descriptor) return kMicErrNoMemory;
  for (int i = 0; i < kMicSlots; i++) {
    Mic& m = gDriver.slots[i];
    m.index = i;
    Mic_Initialize(&m);
    // Mic_Initialize counts a device as present; no slot has one yet.
    m.outstanding = 0;
    m.deviceState = kDeviceFree;
  }
  DPC_Init(gDriver.dpc);
  OSInitMutex(&gDriver.mutex);
  if (IUSB_OpenLib() < 0) {
    Free(gDriver.descriptor);
    gDriver.descriptor = nullptr;
    return kMicErrUsb;
  }
  // Set before the insertion is registered, because Library_OnAttach returns without registering
  // again while this is false.
  gDriver.initialised = true;
  Library_RegisterInsertion();
  return 0;
}

int micShutdown() {
  // Checked before locking, as the mutex is set up only by micInit.
  if (!gDriver.initialised) return kMicErrNotInitialized;
  OSLockMutex(&gDriver.mutex);
  // Cleared first, so that attach callbacks arriving from here on stop instead of carrying their
  // sequence further.
  gDriver.initialised = false;
  for (Mic& m : gDriver.slots) {
    Mic_Close(&m);
    if (m.usbHandle >= 0) IUSB_CloseDevice(m.usbHandle);
    Mic_DeInitialize(&m);
    m.deviceState = kDeviceFree;
  }
  // A removal queued earlier finds its slot already free and returns.
  DPC_Process();
  IUSB_CloseLib();
  Free(gDriver.descriptor);
  gDriver.descriptor = nullptr;
  OSUnlockMutex(&gDriver.mutex);
  return 0;
}

int micProbe(int slot, micDesc* out) {
  if (!gDriver.initialised) return kMicErrNotInitialized;
  Call call;
  if (!out) return kMicErrBadArgument;
  // The lookup also counts down the settling time, and the lookup that brings it to 0 still finds
  // no device; the next one succeeds.
  if (!Library_LookupMicByIndex(slot)) return kMicErrNoDevice;
  *out = micDesc();
  // The answer is the same for every device, because Library_AnalyzeDescriptor accepts only 16-bit
  // mono at all the listed rates.
  out->numFormats = 1;
  out->channels = 1;
  out->bitsPerSample = 16;
  out->numSampleRates = kRates;
  for (int i = 0; i < kRates; i++) out->sampleRates[i] = kRateList[i];
  return 0;
}

int micOpen(int slot, micOpenParam* params) {
  if (!gDriver.initialised) return kMicErrNotInitialized;
  Call call;
  Mic* m = Library_LookupMicByIndex(slot);
  if (!m) return kMicErrNoDevice;
  // A stream still closing counts as not closed, so a slot cannot be reopened until its last
  // transfer is back.
  if (m->streamState != kStreamClosed) return kMicErrNotClosed;
  return Mic_Open(m, params);
}

int micClose(int handle) {
  if (!gDriver.initialised) return kMicErrNotInitialized;
  Call call;
  Mic* m = StreamOf(handle);
  // Closing again while transfers are still out returns 0; once the stream is gone, the handle
  // gives this error.
  if (!m) return kMicErrNoDevice;
  return Mic_Close(m);
}

int micRead(int handle, void* dst, unsigned long* bytes) {
  if (!gDriver.initialised) {
    if (bytes) *bytes = 0;
    return kMicErrNotInitialized;
  }
  Call call;
  Mic* m = StreamOf(handle);
  if (!m) {
    // The count is zeroed on failure too, so a caller that looks only at it takes no stale data.
    if (bytes) *bytes = 0;
    return kMicErrNoDevice;
  }
  return Mic_Read(m, dst, bytes);
}

int micSetVolume(int handle, unsigned short volume) {
  if (!gDriver.initialised) return kMicErrNotInitialized;
  Call call;
  Mic* m = StreamOf(handle);
  if (!m) return kMicErrNoDevice;
  // A device without a volume control gives 0 as well, so success does not prove that the level
  // changed.
  return Mic_SetVolume(m, volume);
}

int micSetMute(int handle, bool mute) {
  if (!gDriver.initialised) return kMicErrNotInitialized;
  Call call;
  Mic* m = StreamOf(handle);
  if (!m) return kMicErrNoDevice;
  // As with the volume, 0 is also returned when the device has no mute control.
  return Mic_SetMute(m, mute);
}
