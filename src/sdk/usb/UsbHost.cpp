// UsbHost: the plugged-in microphones, their audio functions' answers to class requests, and the
// requests and notifications waiting for a delivery. Every piece of state is under one lock;
// callbacks and listeners are called with it released.
#include "sdk/usb/UsbHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "sdk/usb/UsbCapture.h"

namespace {
// Standard requests, and the audio class's requests and control selectors, that the function
// answers.
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kSetInterface = 11;
constexpr uint8_t kDescConfiguration = 2;
constexpr uint8_t kSetCur = 0x01;
constexpr uint8_t kGetCur = 0x81;
constexpr uint8_t kGetMin = 0x82;
constexpr uint8_t kGetMax = 0x83;
constexpr uint8_t kGetRes = 0x84;
constexpr uint8_t kMuteControl = 1;
constexpr uint8_t kVolumeControl = 2;
constexpr uint8_t kSamplingFreqControl = 1;

// One isochronous transfer waiting for data. The entries and buffer pointers belong to the client
// and are not copied, so both must stay valid until the transfer completes or is cancelled.
struct Iso {
  int32_t handle;
  uint8_t count;
  uint16_t* entries;
  uint8_t* buffer;
  IUSBCallback callback;
  void* context;
};

// A callback that is due, with the result it will be given. It waits in gDone until USBHostDeliver
// takes it or Unhook pulls it out by its handle.
struct Done {
  int32_t handle;  // -1: not tied to a device handle
  IUSBCallback callback;
  void* context;
  int32_t result;
  bool removal;  // a removal notification: dropped, not cancelled, when the device closes
};

// A one-shot request for an insertion notification; USBHostDeliver erases it when a matching
// device turns up.
struct Watch {
  uint16_t vendor;
  uint16_t product;
  IUSBCallback callback;
  void* context;
};

// One attached microphone and what the client has done to it. Outside a reset, the record goes
// only when it is both unplugged and without a handle, so a client holding a handle to a
// pulled-out device still gets sensible errors.
struct Device {
  int id = 0;
  USBHostMic mic;
  bool plugged = true;
  // Set once an insertion notification has fired for this device, so that a later watch does not
  // report it again. Closing the library clears it.
  bool announced = false;
  int32_t handle = -1;
  uint32_t rate = 0;
  int16_t volume = 0;
  bool muted = false;
  int alt = -1;
  // Each control request sent to the device, in order, refused ones included.
  std::vector<USBHostControl> controls;
  bool removalArmed = false;
  IUSBCallback removalCallback = nullptr;
  void* removalContext = nullptr;
  std::deque<Iso> iso;
};

// The fault arrays are indexed by the enumerator's value, so kIso must stay the last one, or this
// must name the new last one.
constexpr int kFaults = int(USBHostFault::kIso) + 1;

// Not recursive: a function that takes it must not call another that does while holding it. The
// helpers that take or return a Device expect the caller to hold it.
std::mutex gLock;
bool gOpen = false;
int gNextId = 1;
// Counts up with each open and is not wound back by closing, so a stale handle does not come to
// name a device opened later; only a reset starts it again.
int32_t gNextHandle = 1;
// Held by pointer so that a Device keeps its address while the vector grows or shrinks. A raw
// Device* is still good only while the lock is held, since another thread may erase the record.
std::vector<std::unique_ptr<Device>> gDevices;
std::vector<Watch> gWatches;
std::deque<Done> gDone;
int gFaultTimes[kFaults] = {};
int gFaultAfter[kFaults] = {};
int32_t gFaultError[kFaults] = {};

Device* ById(int id) {
  for (auto& d : gDevices) {
    if (d->id == id) return d.get();
  }
  return nullptr;
}

Device* ByHandle(int32_t handle) {
  // Unopened devices all carry -1, so without this check a negative handle would find the first of
  // them.
  if (handle < 0) return nullptr;
  for (auto& d : gDevices) {
    if (d->handle == handle) return d.get();
  }
  return nullptr;
}

void Erase(Device* d) {
  gDevices.erase(std::find_if(gDevices.begin(), gDevices.end(), [&](const auto& p) { return p.get() == d; }));
}

// True, with the error, when an injected fault takes this request.
bool Faulted(USBHostFault fault, int32_t& error) {
  int f = int(fault);
  if (gFaultTimes[f] <= 0) return false;
  // With times 1 and after 2, the first two requests count `after` down to 0 and pass, the third
  // fails and uses up `times`, and the fourth passes. `error` is written only on failure, so
  // callers can pass in a result they want kept otherwise.
  if (gFaultAfter[f] > 0) {
    gFaultAfter[f]--;
    return false;
  }
  gFaultTimes[f]--;
  error = gFaultError[f];
  return true;
}

bool Matches(const Device& d, uint16_t vendor, uint16_t product) {
  return d.mic.anyIds || (d.mic.vendor == vendor && d.mic.product == product);
}

// A device that stands for any ids takes the ones asked for, but anyIds stays set, so a later
// request with other ids still matches and replaces them.
void Adopt(Device& d, uint16_t vendor, uint16_t product) {
  if (!d.mic.anyIds) return;
  d.mic.vendor = vendor;
  d.mic.product = product;
}

// Lowest byte first: a rate of 48000 (0xBB80) in 3 bytes becomes 80 BB 00. GetLE reads it back.
void PutLE(uint8_t* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLE(const uint8_t* in, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(in[i]) << (8 * i);
  return v;
}

// Copies an answer of `bytes` into the client's buffer, cut to the length asked.
int32_t Answer(uint8_t* buffer, uint16_t length, const uint8_t* data, uint32_t bytes) {
  // Asking 9 bytes of a 100-byte descriptor copies and reports 9; asking 255 reports 100. This
  // lets a client read the header first and then the whole.
  uint32_t n = std::min<uint32_t>(length, bytes);
  if (n && buffer) std::memcpy(buffer, data, n);
  return int32_t(n);
}

// The function's answer to a control request: the bytes moved, or a stall. A sampling rate to be
// confirmed by the listener comes back in `rate` (the request then waits for that).
int32_t Control(Device& d, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                uint8_t* buffer, uint32_t& rate) {
  const USBHostMic& m = d.mic;
  // The high byte of value names the control, or the descriptor type in a descriptor request. For
  // a unit, index holds the unit in its high byte and the interface in its low byte: 0x0200 is
  // unit 2 on interface 0.
  uint8_t selector = uint8_t(value >> 8);
  bool toUnit = m.featureUnit != 0 && (index >> 8) == m.featureUnit && (index & 0xFF) == m.controlInterface;
  bool toEndpoint = (index & 0xFF) == m.endpoint;
  uint8_t answer[4];
  // The type byte carries direction in bit 7, then the kind of request, then the recipient: 0x80
  // is a standard read from the device, 0xA1 and 0x21 a class read and write on an interface, 0xA2
  // and 0x22 the same on an endpoint.
  if (type == 0x80 && request == kGetDescriptor && selector == kDescConfiguration && (value & 0xFF) == 0) {
    return Answer(buffer, length, m.configuration.data(), uint32_t(m.configuration.size()));
  }
  if (type == 0x01 && request == kSetInterface) {
    d.alt = value;
    return 0;
  }
  if (type == 0xA1 && toUnit && selector == kVolumeControl) {
    int16_t v;
    switch (request) {
      case kGetCur: v = d.volume; break;
      case kGetMin: v = m.volumeMin; break;
      case kGetMax: v = m.volumeMax; break;
      case kGetRes: v = m.volumeRes; break;
      default: return IUSB_ERR_STALL;
    }
    // The volume is signed and travels as two's complement: -5632 is 0xEA00, sent as 00 EA.
    PutLE(answer, uint16_t(v), 2);
    return Answer(buffer, length, answer, 2);
  }
  if (type == 0xA1 && toUnit && selector == kMuteControl && request == kGetCur) {
    answer[0] = d.muted ? 1 : 0;
    return Answer(buffer, length, answer, 1);
  }
  // A write reports the size of the control itself, 2 or 1, even if length was larger. One that is
  // too short, or names another control, stalls.
  if (type == 0x21 && toUnit && request == kSetCur && buffer) {
    if (selector == kVolumeControl && length >= 2) {
      d.volume = int16_t(GetLE(buffer, 2));
      return 2;
    }
    if (selector == kMuteControl && length >= 1) {
      d.muted = buffer[0] != 0;
      return 1;
    }
    return IUSB_ERR_STALL;
  }
  if (type == 0x22 && toEndpoint && request == kSetCur && selector == kSamplingFreqControl && length >= 3 && buffer) {
    // The rate is only handed out here; Transfer stores it in the device once the listener has
    // agreed.
    rate = GetLE(buffer, 3);
    // Zero is refused because Transfer reads a zero `rate` as nothing to confirm.
    return rate ? 3 : IUSB_ERR_STALL;
  }
  if (type == 0xA2 && toEndpoint && request == kGetCur && selector == kSamplingFreqControl) {
    PutLE(answer, d.rate, 3);
    return Answer(buffer, length, answer, 3);
  }
  return IUSB_ERR_STALL;
}

// A control transfer on a device, the lock held on entry and on return; a sampling rate is put to
// the listener with the lock released.
int32_t Transfer(std::unique_lock<std::mutex>& lock, int32_t handle, uint8_t type, uint8_t request, uint16_t value,
                 uint16_t index, uint16_t length, void* buffer, bool sync) {
  Device* d = ByHandle(handle);
  if (!d) return IUSB_ERR_INVALID;
  if (!d->plugged) return IUSB_ERR_NO_DEVICE;
  USBHostControl record;
  record.requestType = type;
  record.request = request;
  record.value = value;
  record.index = index;
  record.length = length;
  record.sync = sync;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // Bit 7 clear means the data goes to the device, so the bytes are copied for the record; for a
  // read the buffer holds nothing yet.
  if (!(type & 0x80) && bytes) record.data.assign(bytes, bytes + length);
  // Recorded before the function answers, so stalled requests show up in USBHostControls too.
  d->controls.push_back(record);
  uint32_t rate = 0;
  int32_t result = Control(*d, type, request, value, index, length, bytes, rate);
  if (rate) {
    // Copied out while the lock is held, because the device may be detached, closed or erased as
    // soon as it is released.
    int id = d->id;
    USBHostListener* listener = d->mic.listener;
    lock.unlock();
    bool taken = !listener || listener->OnSampleRate(id, rate);
    lock.lock();
    // The old pointer may dangle after the unlocked call, so the device is looked up again by id,
    // which is not reused short of a reset.
    d = ById(id);
    if (!d || !d->plugged) return IUSB_ERR_NO_DEVICE;
    // A refused rate leaves the earlier one in force.
    if (!taken) return IUSB_ERR_STALL;
    d->rate = rate;
  }
  return result;
}

bool StartCheck(int32_t& error) {
  if (!gOpen) {
    error = IUSB_ERR_NOT_OPEN;
    return false;
  }
  return true;
}

// Takes a closing device's requests out of the library: the transfers still waiting and the
// completions not yet delivered come back to be cancelled; its removal notification is dropped.
std::vector<Done> Unhook(Device& d) {
  std::vector<Done> cancelled;
  for (const Iso& t : d.iso) cancelled.push_back({d.handle, t.callback, t.context, IUSB_ERR_CANCELLED, false});
  d.iso.clear();
  for (auto it = gDone.begin(); it != gDone.end();) {
    // Entries with handle -1, such as insertion, open and close completions, do not match and stay
    // queued. The device's handle must therefore still be set during this loop and is cleared only
    // afterwards.
    if (it->handle == d.handle) {
      if (!it->removal) cancelled.push_back({it->handle, it->callback, it->context, IUSB_ERR_CANCELLED, false});
      it = gDone.erase(it);
    } else {
      ++it;
    }
  }
  d.removalArmed = false;
  d.handle = -1;
  return cancelled;
}

// Must run without gLock: a callback may call back into the library, which would lock the same
// mutex again and deadlock.
void Call(const std::vector<Done>& done) {
  for (const Done& c : done) {
    if (c.callback) c.callback(c.result, c.context);
  }
}
}  // namespace

int32_t IUSB_OpenLib() {
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (gOpen) return IUSB_ERR_BUSY;
    gOpen = true;
  }
  // Started with gLock released, since host-side calls such as USBHostAttach take it.
  USBCaptureStart();
  return IUSB_OK;
}

int32_t IUSB_CloseLib() {
  // The capture source's thread delivers; it stops before the library's state goes.
  USBCaptureStop();
  std::lock_guard<std::mutex> lock(gLock);
  if (!gOpen) return IUSB_ERR_NOT_OPEN;
  gOpen = false;
  gWatches.clear();
  gDone.clear();
  // Devices still plugged in are kept but made fresh, so the next open of the library can announce
  // and open them again. Those pulled out were kept only for their handles and go now.
  for (auto it = gDevices.begin(); it != gDevices.end();) {
    Device& d = **it;
    d.iso.clear();
    d.removalArmed = false;
    d.handle = -1;
    d.announced = false;
    if (!d.plugged) {
      it = gDevices.erase(it);
    } else {
      ++it;
    }
  }
  return IUSB_OK;
}

int32_t IUSB_DeviceInsertionNotifyAsync(const char* controller, uint16_t vendor, uint16_t product,
                                        IUSBCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t error;
  // The open check comes first, so a request made while the library is closed does not use up an
  // injected fault.
  if (!StartCheck(error) || Faulted(USBHostFault::kInsertionNotify, error)) return error;
  if (!controller || std::strcmp(controller, IUSB_HOST_CONTROLLER) != 0) return IUSB_ERR_NO_DEVICE;
  // Nothing is matched here; USBHostDeliver looks for a device, including one plugged in earlier.
  gWatches.push_back({vendor, product, callback, context});
  return IUSB_OK;
}

int32_t IUSB_OpenDeviceIdsAsync(const char* controller, uint16_t vendor, uint16_t product, IUSBCallback callback,
                                void* context) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t error;
  if (!StartCheck(error) || Faulted(USBHostFault::kOpen, error)) return error;
  if (!controller || std::strcmp(controller, IUSB_HOST_CONTROLLER) != 0) return IUSB_ERR_NO_DEVICE;
  // An announced device first: the one the insertion notification spoke of.
  Device* found = nullptr;
  for (auto& d : gDevices) {
    if (!d->plugged || d->handle >= 0 || !Matches(*d, vendor, product)) continue;
    // The first free match is taken and gives way only to an announced one: with two free devices
    // and only the second announced, the second is opened.
    if (!found || (d->announced && !found->announced)) found = d.get();
  }
  int32_t result = IUSB_ERR_NO_DEVICE;
  // A failure from here on reaches the client through the callback, while the call itself still
  // returns IUSB_OK.
  if (found && !Faulted(USBHostFault::kOpenDone, result)) {
    Adopt(*found, vendor, product);
    // The device counts as open from this moment, before the callback has told the client its
    // handle, so a second open cannot take it as well.
    found->handle = gNextHandle++;
    result = found->handle;
  }
  gDone.push_back({-1, callback, context, result, false});
  return IUSB_OK;
}

int32_t IUSB_DeviceRemovalNotifyAsync(int32_t device, IUSBCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t error;
  if (!StartCheck(error) || Faulted(USBHostFault::kRemovalNotify, error)) return error;
  Device* d = ByHandle(device);
  if (!d) return IUSB_ERR_INVALID;
  // A device has room for one removal notification at a time.
  if (d->removalArmed) return IUSB_ERR_BUSY;
  // Already pulled out, so USBHostDetach will not run for it again; the notification is queued
  // directly for the next delivery.
  if (!d->plugged) {
    gDone.push_back({device, callback, context, IUSB_OK, true});
    return IUSB_OK;
  }
  d->removalArmed = true;
  d->removalCallback = callback;
  d->removalContext = context;
  return IUSB_OK;
}

namespace {
// Closes a device: what still waits is cancelled inside the call, or, closing asynchronously,
// queued before the close's own completion.
int32_t Close(int32_t device, bool async, IUSBCallback callback, void* context) {
  std::vector<Done> cancelled;
  USBHostListener* listener = nullptr;
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(gLock);
    int32_t error;
    if (!StartCheck(error)) return error;
    Device* d = ByHandle(device);
    if (!d) return IUSB_ERR_INVALID;
    cancelled = Unhook(*d);
    if (async) {
      // The cancellations are queued ahead of the close's completion, so when that callback runs
      // the client has heard about each of them. Clearing the list keeps the Call below from
      // making them twice.
      for (const Done& c : cancelled) gDone.push_back(c);
      gDone.push_back({-1, callback, context, IUSB_OK, false});
      cancelled.clear();
    }
    listener = d->mic.listener;
    id = d->id;
    // A device pulled out while open was kept for its handle; with that gone nothing refers to it.
    // The listener and id were copied above because this destroys the record.
    if (!d->plugged) Erase(d);
  }
  if (listener) listener->OnClosed(id);
  Call(cancelled);
  return IUSB_OK;
}
}  // namespace

int32_t IUSB_CloseDevice(int32_t device) { return Close(device, false, nullptr, nullptr); }

int32_t IUSB_CloseDeviceAsync(int32_t device, IUSBCallback callback, void* context) {
  return Close(device, true, callback, context);
}

namespace {
int32_t ControlAsync(int32_t device, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                     void* buffer, IUSBCallback callback, void* context) {
  std::unique_lock<std::mutex> lock(gLock);
  int32_t error;
  if (!StartCheck(error) || Faulted(USBHostFault::kControl, error)) return error;
  if (length && !buffer) return IUSB_ERR_INVALID;
  // The transfer is carried out now, and only its callback waits for a delivery, so a read's
  // buffer is already filled when this returns.
  int32_t result = Transfer(lock, device, type, request, value, index, length, buffer, false);
  // A bad handle or missing device is reported by the return value alone, with no callback; a
  // stall goes on to the callback as its result.
  if (result == IUSB_ERR_INVALID || result == IUSB_ERR_NO_DEVICE) return result;
  // Replaces the result if a fault is due and leaves it alone otherwise. The device has already
  // acted on the request by then.
  Faulted(USBHostFault::kControlDone, result);
  gDone.push_back({device, callback, context, result, false});
  return IUSB_OK;
}
}  // namespace

int32_t IUSB_ReadCtrlMsgAsync(int32_t device, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                              uint16_t length, void* buffer, IUSBCallback callback, void* context) {
  return ControlAsync(device, requestType, request, value, index, length, buffer, callback, context);
}

// Takes the same path as the read: the direction comes from requestType, not from which function
// was called.
int32_t IUSB_WriteCtrlMsgAsync(int32_t device, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                               uint16_t length, void* buffer, IUSBCallback callback, void* context) {
  return ControlAsync(device, requestType, request, value, index, length, buffer, callback, context);
}

int32_t IUSB_WriteCtrlMsg(int32_t device, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                          uint16_t length, void* buffer) {
  std::unique_lock<std::mutex> lock(gLock);
  int32_t error;
  if (!StartCheck(error) || Faulted(USBHostFault::kControlSync, error)) return error;
  if (length && !buffer) return IUSB_ERR_INVALID;
  // The result comes back directly and nothing is queued, so no delivery is needed.
  return Transfer(lock, device, requestType, request, value, index, length, buffer, true);
}

int32_t IUSB_IsoMsgAsync(int32_t device, uint8_t endpoint, uint8_t packets, uint16_t* entries, void* buffer,
                         IUSBCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t error;
  if (!StartCheck(error) || Faulted(USBHostFault::kIso, error)) return error;
  if (packets == 0 || packets > IUSB_MAX_ISO_PACKETS || !entries || !buffer) return IUSB_ERR_INVALID;
  Device* d = ByHandle(device);
  if (!d) return IUSB_ERR_INVALID;
  if (!d->plugged) return IUSB_ERR_NO_DEVICE;
  if (endpoint != d->mic.endpoint) return IUSB_ERR_STALL;
  // Waits at the back of the device's queue until the host side completes or fails it, oldest
  // first, or the device is detached or closed.
  d->iso.push_back({device, packets, entries, static_cast<uint8_t*>(buffer), callback, context});
  return IUSB_OK;
}

// ---- Host side --------------------------------------------------------------------------------

int USBHostAttach(const USBHostMic& mic) {
  // Attaching calls nobody; a waiting insertion notification fires at the next USBHostDeliver.
  std::lock_guard<std::mutex> lock(gLock);
  auto d = std::make_unique<Device>();
  d->id = gNextId++;
  d->mic = mic;
  int id = d->id;
  gDevices.push_back(std::move(d));
  return id;
}

void USBHostDetach(int id) {
  std::lock_guard<std::mutex> lock(gLock);
  Device* d = ById(id);
  if (!d || !d->plugged) return;
  d->plugged = false;
  // Queued before the removal notification, so the client sees its transfers fail first. They keep
  // their handle, so closing the device before the delivery turns them into cancellations.
  for (const Iso& t : d->iso) gDone.push_back({t.handle, t.callback, t.context, IUSB_ERR_NO_DEVICE, false});
  d->iso.clear();
  if (d->removalArmed) {
    gDone.push_back({d->handle, d->removalCallback, d->removalContext, IUSB_OK, true});
    d->removalArmed = false;
  }
  // With a handle still open the record stays, so that requests on it answer IUSB_ERR_NO_DEVICE
  // until Close erases it.
  if (d->handle < 0) Erase(d);
}

void USBHostDeliver() {
  std::vector<Done> due;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gOpen) return;
    for (auto w = gWatches.begin(); w != gWatches.end();) {
      Device* found = nullptr;
      for (auto& d : gDevices) {
        if (d->plugged && !d->announced && Matches(*d, w->vendor, w->product)) {
          found = d.get();
          break;
        }
      }
      if (!found) {
        ++w;
        continue;
      }
      // Marked at once so that the next watch in this loop passes it over: two watches for the
      // same ids and one new device fire one callback, and the other keeps waiting.
      found->announced = true;
      Adopt(*found, w->vendor, w->product);
      gDone.push_back({-1, w->callback, w->context, IUSB_OK, false});
      w = gWatches.erase(w);
    }
    // The queue is moved aside under the lock and run after it is released. Requests made by the
    // callbacks land in the emptied gDone and wait for the next delivery, so this cannot loop
    // forever.
    due.assign(gDone.begin(), gDone.end());
    gDone.clear();
  }
  Call(due);
}

bool USBHostCompleteIso(int id, const USBHostPacket* packets, int count) {
  // Held while the client's buffer and entries are written, so a close on another thread cannot
  // cancel the transfer and return halfway through.
  std::lock_guard<std::mutex> lock(gLock);
  Device* d = ById(id);
  if (!d || d->iso.empty()) return false;
  Iso t = d->iso.front();
  d->iso.pop_front();
  uint32_t offset = 0;
  int32_t total = 0;
  for (int i = 0; i < t.count; i++) {
    // Read before the entry is overwritten below, because the same 16 bits hold the length asked
    // and then the outcome.
    uint16_t asked = IUSBIsoLength(t.entries[i]);
    if (i < count && packets) {
      const USBHostPacket& p = packets[i];
      uint16_t n = std::min(p.bytes, asked);
      if (n && p.data) std::memcpy(t.buffer + offset, p.data, n);
      t.entries[i] = IUSBIsoEntry(p.status, p.length);
      // Adds up the lengths reported in the entries, which may differ from the bytes copied.
      total += IUSBIsoLength(t.entries[i]);
    } else {
      t.entries[i] = IUSBIsoEntry(IUSB_ISO_NOT_ACCESSED, 0);
    }
    // Moves on by the length asked, not received: with 96 asked for each packet and 90 received in
    // the first, the second still starts at byte 96.
    offset += asked;
  }
  gDone.push_back({t.handle, t.callback, t.context, total, false});
  return true;
}

bool USBHostFailIso(int id, int32_t error) {
  std::lock_guard<std::mutex> lock(gLock);
  Device* d = ById(id);
  if (!d || d->iso.empty()) return false;
  Iso t = d->iso.front();
  d->iso.pop_front();
  // The client's entries and buffer are left untouched; only the callback's result tells of the
  // error.
  gDone.push_back({t.handle, t.callback, t.context, error, false});
  return true;
}

void USBHostFail(USBHostFault fault, int32_t error, int times, int after) {
  // Replaces whatever was set for this kind before; the counts do not add up.
  std::lock_guard<std::mutex> lock(gLock);
  gFaultTimes[int(fault)] = times;
  gFaultAfter[int(fault)] = after;
  gFaultError[int(fault)] = error;
}

namespace {
// What a device's record says, or `none` without such a device.
template <typename T, typename F>
T Ask(int id, T none, F answer) {
  std::lock_guard<std::mutex> lock(gLock);
  Device* d = ById(id);
  // Runs under the lock and returns by value, so the caller's copy is unaffected by later changes.
  return d ? answer(*d) : none;
}
}  // namespace

std::vector<USBHostControl> USBHostControls(int id) {
  return Ask(id, std::vector<USBHostControl>(), [](Device& d) { return d.controls; });
}
int USBHostPendingIso(int id) {
  return Ask(id, 0, [](Device& d) { return int(d.iso.size()); });
}
uint32_t USBHostSampleRate(int id) {
  return Ask(id, 0u, [](Device& d) { return d.rate; });
}
int16_t USBHostVolume(int id) {
  return Ask(id, int16_t(0), [](Device& d) { return d.volume; });
}
bool USBHostMuted(int id) {
  return Ask(id, false, [](Device& d) { return d.muted; });
}

void USBHostMicEncode(int id, const int16_t* samples, int count, uint8_t* out) {
  constexpr int16_t kSilence = -32768;  // the volume that silences
  int16_t volume = USBHostVolume(id);
  // Volume is in 1/256 dB, and 20 dB is a factor of ten in amplitude: -1536 is -6 dB, a gain of
  // about 0.501, so a sample of 10000 becomes 5012. An unknown id reads as volume 0 and not muted,
  // which leaves samples unchanged.
  float gain = USBHostMuted(id) || volume == kSilence ? 0.0f : std::pow(10.0f, volume / 256.0f / 20.0f);
  for (int i = 0; i < count; i++) {
    float v = float(samples[i]) * gain;
    // A volume above 0 dB can push a sample out of range, so it is clamped before narrowing;
    // otherwise loud peaks would wrap round to the opposite sign.
    int16_t s = int16_t(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
    out[2 * i] = uint8_t(s);
    out[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
  }
}
int USBHostAltSetting(int id) {
  return Ask(id, -1, [](Device& d) { return d.alt; });
}
bool USBHostPlugged(int id) {
  return Ask(id, false, [](Device& d) { return d.plugged; });
}
bool USBHostIsOpen(int id) {
  return Ask(id, false, [](Device& d) { return d.handle >= 0; });
}

bool USBHostLibOpen() {
  std::lock_guard<std::mutex> lock(gLock);
  return gOpen;
}

int USBHostOpenHandles() {
  std::lock_guard<std::mutex> lock(gLock);
  int n = 0;
  // Includes devices pulled out but not yet closed, since their handles are still held.
  for (auto& d : gDevices) n += d->handle >= 0;
  return n;
}

int USBHostWaiting() {
  std::lock_guard<std::mutex> lock(gLock);
  // Counts queued completions as well as waiting requests, so a finished transfer still counts
  // until it is delivered.
  int n = int(gWatches.size() + gDone.size());
  for (auto& d : gDevices) n += int(d->iso.size()) + (d->removalArmed ? 1 : 0);
  return n;
}

void USBHostReset() {
  // Comes before the lock is taken, as in IUSB_CloseLib.
  USBCaptureStop();
  std::lock_guard<std::mutex> lock(gLock);
  gOpen = false;
  gDevices.clear();
  gWatches.clear();
  gDone.clear();
  // Zero times is enough to switch off a fault, since Faulted checks that before looking at the
  // other two arrays.
  std::fill(std::begin(gFaultTimes), std::end(gFaultTimes), 0);
  // Numbering starts over, so ids and handles kept from before a reset may name new devices and
  // must be dropped.
  gNextId = 1;
  gNextHandle = 1;
}
