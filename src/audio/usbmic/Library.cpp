// Library: microphones coming and going. An insertion takes a free slot and opens the device; its
// descriptors are read and analysed, its volume range asked, its streaming setting selected, and
// 500 ms later the slot is offered. Only one device goes through this at a time: the next
// insertion is registered for when the sequence ends, however it ends. A removal, or a failed
// open, frees the slot once no request of the device is left.
#include "audio/usbmic/UsbMicDriver.h"

namespace usbmic {
namespace {
constexpr uint8_t kStandardIn = 0x80;
constexpr uint8_t kStandardInterfaceOut = 0x01;
constexpr uint8_t kClassInterfaceIn = 0xA1;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kSetInterface = 11;
constexpr uint16_t kConfigurationDescriptor = 0x0200;
constexpr uint8_t kGetMin = 0x82;
constexpr uint8_t kGetMax = 0x83;
constexpr uint16_t kLibraryVolumeControl = 0x0200;
constexpr uint32_t kHeaderBytes = 9;

int16_t LibraryLE16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

bool Attaching(Mic* m) { return gDriver.initialised && m->deviceState == kDeviceAttaching; }

void RegisterInsertionDPC(Mic*) { Library_RegisterInsertion(); }

int32_t Library_OnControlDone(int32_t result, void* context);
int32_t Library_OnSetInterfaceDone(int32_t result, void* context);

// The attach sequence's next request; false when it could not be started.
bool Request(Mic* m, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
             IUSBCallback done) {
  m->outstanding++;
  int32_t r = type & 0x80 ? IUSB_ReadCtrlMsgAsync(m->usbHandle, type, request, value, index, length,
                                                  gDriver.descriptor, done, m)
                          : IUSB_WriteCtrlMsgAsync(m->usbHandle, type, request, value, index, length, nullptr, done, m);
  if (r >= 0) return true;
  Mic_DecOutstandingRequests(m);
  return false;
}

bool ReadDescriptor(Mic* m, uint16_t length) {
  return Request(m, kStandardIn, kGetDescriptor, kConfigurationDescriptor, 0, length, Library_OnControlDone);
}

bool AskVolume(Mic* m, uint8_t request) {
  const MicFunction& f = m->function;
  return Request(m, kClassInterfaceIn, request, uint16_t(kLibraryVolumeControl | f.volumeChannel),
                 uint16_t(f.featureUnit << 8 | f.controlInterface), 2, Library_OnControlDone);
}

bool SelectInterface(Mic* m) {
  const MicFunction& f = m->function;
  return Request(m, kStandardInterfaceOut, kSetInterface, f.alternateSetting, f.streamingInterface, 0,
                 Library_OnSetInterfaceDone);
}

// One step of the descriptor requests; false when the sequence ends without a ready device.
bool Library_Step(Mic* m, int32_t result) {
  uint8_t* d = gDriver.descriptor;
  switch (gDriver.step) {
    case 0: {
      if (result < int32_t(kHeaderBytes)) return false;
      uint32_t total = uint16_t(LibraryLE16(d + 2));
      if (total > kDescriptorBytes || total < kHeaderBytes) return false;
      gDriver.step = 1;
      return ReadDescriptor(m, uint16_t(total));
    }
    case 1: {
      if (result < int32_t(kHeaderBytes)) return false;
      MicFunction f;
      if (!Library_AnalyzeDescriptor(d, uint32_t(result), f)) return false;
      m->function = f;
      if (f.volumeChannel == kNoControl) return SelectInterface(m);
      gDriver.step = 2;
      return AskVolume(m, kGetMin);
    }
    case 2:
      if (result < 2) return false;
      m->volumeMin = LibraryLE16(d);
      gDriver.step = 3;
      return AskVolume(m, kGetMax);
    case 3:
      if (result < 2) return false;
      m->volumeMax = LibraryLE16(d);
      return SelectInterface(m);
    default:
      return false;
  }
}

int32_t Library_OnControlDone(int32_t result, void* context) {
  Mic* m = static_cast<Mic*>(context);
  // The device's own request is dropped only after the next is on its way, so that the count
  // cannot touch 0 between them.
  if (!Attaching(m) || !Library_Step(m, result)) Library_RegisterInsertion();
  Mic_DecOutstandingRequests(m);
  return 0;
}

int32_t Library_OnSetInterfaceDone(int32_t result, void* context) {
  Mic* m = static_cast<Mic*>(context);
  if (Attaching(m)) {
    m->settle = kSettleMs;
    m->settleTick = OSGetTick();
    m->deviceState = kDeviceReady;
  }
  Library_RegisterInsertion();
  Mic_DecOutstandingRequests(m);
  return 0;
}

int32_t Library_OnRemove(int32_t result, void* context) {
  Mic* m = static_cast<Mic*>(context);
  m->deviceState = kDeviceRemoving;
  Mic_DecOutstandingRequests(m);
  return 0;
}

// The open has failed, or the device went before it could be watched: the slot goes once its
// count is down.
void Library_Abandon(Mic* m) {
  m->deviceState = kDeviceRemoving;
  Mic_DecOutstandingRequests(m);
}

int32_t Library_OnOpenDone(int32_t result, void* context) {
  Mic* m = static_cast<Mic*>(context);
  if (!Attaching(m)) {
    // The driver went down meanwhile.
    if (result >= 0) IUSB_CloseDeviceAsync(result, nullptr, nullptr);
    return 0;
  }
  if (result < 0) {
    Library_Abandon(m);
    Library_RegisterInsertion();
    return 0;
  }
  m->usbHandle = result;
  if (IUSB_DeviceRemovalNotifyAsync(result, Library_OnRemove, m) < 0) {
    Library_Abandon(m);
    Library_RegisterInsertion();
    return 0;
  }
  gDriver.step = 0;
  if (!ReadDescriptor(m, kHeaderBytes)) Library_RegisterInsertion();
  return 0;
}

// A device beyond the four slots is held open only to be closed when it goes.
int32_t Library_OnIgnoredRemoved(int32_t result, void* context) {
  IUSB_CloseDeviceAsync(int32_t(reinterpret_cast<intptr_t>(context)), nullptr, nullptr);
  return 0;
}

int32_t Library_OnIgnoredOpenDone(int32_t result, void* context) {
  if (result >= 0 &&
      IUSB_DeviceRemovalNotifyAsync(result, Library_OnIgnoredRemoved, reinterpret_cast<void*>(intptr_t(result))) < 0) {
    IUSB_CloseDeviceAsync(result, nullptr, nullptr);
  }
  if (gDriver.initialised) Library_RegisterInsertion();
  return 0;
}

int32_t Library_OnAttach(int32_t result, void* context) {
  if (!gDriver.initialised) return 0;
  Mic* m = nullptr;
  for (Mic& s : gDriver.slots) {
    if (s.deviceState == kDeviceFree) {
      m = &s;
      break;
    }
  }
  if (!m) {
    if (IUSB_OpenDeviceIdsAsync(IUSB_HOST_CONTROLLER, kVendorId, kProductId, Library_OnIgnoredOpenDone, nullptr) < 0) {
      DPC_Queue(RegisterInsertionDPC, nullptr);
    }
    return 0;
  }
  Mic_Initialize(m);
  m->deviceState = kDeviceAttaching;
  if (IUSB_OpenDeviceIdsAsync(IUSB_HOST_CONTROLLER, kVendorId, kProductId, Library_OnOpenDone, m) < 0) {
    Mic_Initialize(m);
    m->deviceState = kDeviceFree;
    DPC_Queue(RegisterInsertionDPC, nullptr);
  }
  return 0;
}
}  // namespace

void Library_RegisterInsertion() {
  IUSB_DeviceInsertionNotifyAsync(IUSB_HOST_CONTROLLER, kVendorId, kProductId, Library_OnAttach, nullptr);
}

void Library_QueueForRemoval(Mic* m) {
  if (m->deviceState != kDeviceRemoving || m->outstanding > 0) return;
  Mic_Close(m);
  if (m->usbHandle >= 0) IUSB_CloseDevice(m->usbHandle);
  Mic_DeInitialize(m);
  m->deviceState = kDeviceFree;
}

Mic* Library_LookupMicByIndex(int slot) {
  if (slot < 0 || slot >= kMicSlots) return nullptr;
  Mic* m = &gDriver.slots[slot];
  if (m->deviceState != kDeviceReady) return nullptr;
  if (m->settle != 0) {
    constexpr OSTick kTicksPerMs = OS_BUS_CLOCK / 4000;
    OSTick now = OSGetTick();
    uint32_t ms = (now - m->settleTick) / kTicksPerMs;
    // What is left of a millisecond counts towards the next lookup.
    m->settleTick += ms * kTicksPerMs;
    m->settle = ms >= m->settle ? 0 : uint16_t(m->settle - ms);
    return nullptr;
  }
  return m;
}

}  // namespace usbmic
