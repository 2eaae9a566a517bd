// Hid: attached devices, the clients told about them, and the requests waiting for a delivery.
#include "sdk/usb/Hid.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Simulates a USB input library with queues: reads, protocol changes and output reports are only
// recorded when asked for, and HIDHostDeliver later runs their callbacks. Host calls plug devices
// in and out, set their reports and inject faults, while the client calls see those devices only
// by handle. Each delivery handles attach events first, then completions, then reads, and looks
// devices up again by handle because a callback may have changed the list. Closing drops the
// clients and queues but keeps the devices, so they attach again to a client registered after
// reopening.
struct Device {
  HIDDevice info;
  uint8_t report[HID_MAX_REPORT];
  uint32_t reportLength = 0;
  int32_t readError = 0;
  uint8_t output[8];
  uint8_t outputType = 0;
  bool hasOutput = false;
  int protocol = -1;
};

struct Read {
  uint32_t handle;
  uint8_t* buffer;
  uint32_t length;
  HIDCallback callback;
  void* context;
};

struct Completion {
  uint32_t handle;
  int32_t error;
  HIDCallback callback;
  void* context;
};

// Holds a copy of the device, so a detach handler still gets its ids after the device has left
// gDevices.
struct AttachEvent {
  HIDDevice device;
  uint32_t attach;
};

bool gOpen = false;
uint32_t gNextHandle = 1;
// How many coming requests still answer busy; each such answer takes one off.
int gBusy = 0;
std::vector<Device> gDevices;
std::vector<HIDClient*> gClients;
std::vector<Read> gReads;
std::vector<Completion> gCompletions;
std::vector<AttachEvent> gAttachEvents;

// The pointer leads into gDevices, so it holds only until a device is added or removed.
Device* Find(uint32_t handle) {
  for (Device& d : gDevices) {
    if (d.info.handle == handle) return &d;
  }
  return nullptr;
}

// A request that the library turns away: not open, busy, or no such device.
int32_t Refuse(uint32_t handle) {
  if (!gOpen) return HID_ERR_NOT_OPEN;
  if (gBusy > 0) {
    gBusy--;
    return HID_ERR_BUSY;
  }
  if (!Find(handle)) return HID_ERR_NO_DEVICE;
  return HID_ERR_NONE;
}

void QueueAttach(const HIDDevice& device, uint32_t attach) { gAttachEvents.push_back({device, attach}); }
}  // namespace

int32_t HIDOpenAsync(void* memory, uint32_t size, HIDClientCallback callback, void* context) {
  if (!memory || size < HID_WORK_MEMORY) return HID_ERR_NO_MEMORY;
  // Opening uses up injected busy answers too, as the requests that go through Refuse do.
  if (gBusy > 0) {
    gBusy--;
    return HID_ERR_BUSY;
  }
  gOpen = true;
  if (callback) callback(HID_ERR_NONE, context);
  return HID_ERR_NONE;
}

int32_t HIDCloseAsync(HIDClientCallback callback, void* context) {
  if (!gOpen) return HID_ERR_NOT_OPEN;
  gOpen = false;
  // Requests still waiting are dropped without their callbacks being run.
  gClients.clear();
  gReads.clear();
  gCompletions.clear();
  gAttachEvents.clear();
  if (callback) callback(HID_ERR_NONE, context);
  return HID_ERR_NONE;
}

int32_t HIDRegisterClient(HIDClient* client, HIDAttachCallback callback) {
  if (!gOpen) return HID_ERR_NOT_OPEN;
  if (!client || !callback) return HID_ERR_INVALID;
  client->attachCallback = callback;
  client->next = nullptr;
  gClients.push_back(client);
  // The devices already there attach to the new client at the next delivery.
  for (const Device& d : gDevices) QueueAttach(d.info, HID_DEVICE_ATTACH);
  return HID_ERR_NONE;
}

int32_t HIDUnregisterClientAsync(HIDClient* client, HIDClientCallback callback, void* context) {
  if (!gOpen) return HID_ERR_NOT_OPEN;
  auto it = std::find(gClients.begin(), gClients.end(), client);
  if (it == gClients.end()) return HID_ERR_INVALID;
  gClients.erase(it);
  if (callback) callback(HID_ERR_NONE, context);
  return HID_ERR_NONE;
}

int32_t HIDSetProtocolAsync(uint32_t handle, uint8_t interfaceIndex, uint8_t protocol, HIDCallback callback,
                            void* context) {
  // HID_ERR_NONE is 0, so any other answer ends the call here with nothing queued.
  if (int32_t r = Refuse(handle)) return r;
  Find(handle)->protocol = protocol;
  gCompletions.push_back({handle, HID_ERR_NONE, callback, context});
  return HID_ERR_NONE;
}

int32_t HIDGetReportIntAsync(uint32_t handle, uint8_t* buffer, uint32_t length, HIDCallback callback,
                             void* context) {
  if (!buffer || length == 0) return HID_ERR_INVALID;
  // Looked at before Refuse, so a second read for the same device does not use up an injected busy
  // answer.
  for (const Read& r : gReads) {
    if (r.handle == handle) return HID_ERR_BUSY;
  }
  if (int32_t r = Refuse(handle)) return r;
  gReads.push_back({handle, buffer, length, callback, context});
  return HID_ERR_NONE;
}

int32_t HIDSetReportAsync(uint32_t handle, uint8_t reportType, uint8_t* buffer, uint32_t length,
                          HIDCallback callback, void* context) {
  if (!buffer) return HID_ERR_INVALID;
  if (int32_t r = Refuse(handle)) return r;
  Device* d = Find(handle);
  if (!d) return HID_ERR_NO_DEVICE;
  // Keeps the first 8 bytes and zeroes the rest: a 3-byte report leaves bytes 3 to 7 at 0, with
  // nothing left over from the report before.
  std::memset(d->output, 0, sizeof(d->output));
  std::memcpy(d->output, buffer, std::min<uint32_t>(length, sizeof(d->output)));
  d->outputType = reportType;
  d->hasOutput = true;
  gCompletions.push_back({handle, HID_ERR_NONE, callback, context});
  return HID_ERR_NONE;
}

// ---- Host side --------------------------------------------------------------------------------

uint32_t HIDHostAttach(uint16_t vid, uint16_t pid) {
  Device d;
  d.info = {gNextHandle++, vid, pid, 0, HID_MAX_REPORT};
  std::memset(d.report, 0, sizeof(d.report));
  std::memset(d.output, 0, sizeof(d.output));
  gDevices.push_back(d);
  // While the library is closed no event is queued; HIDRegisterClient announces the devices
  // already present.
  if (gOpen) QueueAttach(d.info, HID_DEVICE_ATTACH);
  return d.info.handle;
}

// Requests pending for the device stay queued and end with HID_ERR_NO_DEVICE at the next delivery.
void HIDHostDetach(uint32_t handle) {
  auto it = std::find_if(gDevices.begin(), gDevices.end(), [&](const Device& d) { return d.info.handle == handle; });
  if (it == gDevices.end()) return;
  if (gOpen) QueueAttach(it->info, HID_DEVICE_DETACH);
  gDevices.erase(it);
}

void HIDHostSetReport(uint32_t handle, const uint8_t* data, uint32_t length) {
  Device* d = Find(handle);
  if (!d) return;
  // A length of 0 leaves the device with no report, so reads go on waiting.
  d->reportLength = std::min<uint32_t>(length, HID_MAX_REPORT);
  std::memcpy(d->report, data, d->reportLength);
}

void HIDHostDeliver() {
  if (!gOpen) return;
  std::vector<AttachEvent> events;
  // Swapping the queue out first lets handlers attach or detach devices; the events they cause
  // wait for the next delivery.
  events.swap(gAttachEvents);
  for (AttachEvent& e : events) {
    // A copy, because a handler may register or unregister clients while this loop runs.
    const std::vector<HIDClient*> clients = gClients;
    for (HIDClient* c : clients) c->attachCallback(c, &e.device, e.attach);
  }
  std::vector<Completion> done;
  // Taken after the attach handlers have run, so a protocol change asked for in a handler
  // completes in this same delivery.
  done.swap(gCompletions);
  for (const Completion& c : done) {
    if (c.callback) c.callback(c.handle, Find(c.handle) ? c.error : HID_ERR_NO_DEVICE, nullptr, 0, c.context);
  }
  // Only the reads pending now complete: a callback that asks for the next report waits for the
  // next delivery.
  std::vector<Read> reads;
  // Reads asked for by the attach handlers and completions above are included, and are served at
  // once if a report is there.
  reads.swap(gReads);
  for (const Read& r : reads) {
    Device* d = Find(r.handle);
    if (!d) {
      if (r.callback) r.callback(r.handle, HID_ERR_NO_DEVICE, r.buffer, 0, r.context);
      continue;
    }
    if (d->readError) {
      int32_t error = d->readError;
      // Cleared before the callback, so the error strikes one read only and d is not touched after
      // a callback that may change gDevices.
      d->readError = 0;
      if (r.callback) r.callback(r.handle, error, r.buffer, 0, r.context);
      continue;
    }
    if (d->reportLength == 0) {
      gReads.push_back(r);  // nothing sent yet: still waiting
      continue;
    }
    // A short buffer gets the start of the report. The report stays set, so the next read gets the
    // same bytes until HIDHostSetReport changes them.
    uint32_t n = std::min(r.length, d->reportLength);
    std::memcpy(r.buffer, d->report, n);
    if (r.callback) r.callback(r.handle, HID_ERR_NONE, r.buffer, n, r.context);
  }
}

void HIDHostInjectBusy(int n) { gBusy = n; }

// The error waits on the device until a read is delivered; setting 0 withdraws it.
void HIDHostInjectReadError(uint32_t handle, int32_t error) {
  if (Device* d = Find(handle)) d->readError = error;
}

bool HIDHostLastOutput(uint32_t handle, uint8_t out[8], uint8_t* reportType) {
  Device* d = Find(handle);
  if (!d || !d->hasOutput) return false;
  std::memcpy(out, d->output, sizeof(d->output));
  if (reportType) *reportType = d->outputType;
  return true;
}

int HIDHostProtocol(uint32_t handle) {
  Device* d = Find(handle);
  return d ? d->protocol : -1;
}

bool HIDHostOpen() { return gOpen; }

bool HIDHostAttached(uint32_t handle) { return Find(handle) != nullptr; }

// No callbacks run, and gNextHandle keeps counting, so a handle from before the reset never
// matches a device attached soon after.
void HIDHostReset() {
  gOpen = false;
  gBusy = 0;
  gDevices.clear();
  gClients.clear();
  gReads.clear();
  gCompletions.clear();
  gAttachEvents.clear();
}
