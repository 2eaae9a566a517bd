// UsbCapture: SDL's capture devices behind the USB host. The source's thread owns the device
// list: it reads SDL's hot-plug events (and looks again every second, in case another reader took
// them), plugs in and pulls out the microphones, moves captured samples into the transfers that
// wait, and delivers the library's callbacks. SDL devices are opened and closed under the
// source's lock, which is never held while the library calls back.
#include "sdk/usb/UsbCapture.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/HostNotice.h"
#include "sdk/usb/UsbHost.h"
#include "sdk/usb/UsbMicDescriptor.h"

namespace {
constexpr int kPackets = 8;
constexpr int kMaxPacketSamples = 48;  // the descriptor's 96-byte packets

struct Source {
  std::string name;
  int device = 0;
  SDL_AudioDeviceID sdl = 0;
  uint32_t rate = 0;
  bool paused = true;
  uint32_t carry = 0;  // thousandths of a sample owed to the next packet
};

std::mutex gSettingLock;
std::string gFilter = "none";

std::mutex gLock;
std::vector<Source> gSources;
std::thread gThread;
std::atomic<bool> gStop{false};
std::condition_variable gWake;
std::mutex gWakeLock;
bool gRunning = false;
std::string gActive;

Source* FindSource(int device) {
  for (Source& s : gSources) {
    if (s.device == device) return &s;
  }
  return nullptr;
}

void CloseSdl(Source& s) {
  if (s.sdl) SDL_CloseAudioDevice(s.sdl);
  s.sdl = 0;
  s.rate = 0;
  s.paused = true;
  s.carry = 0;
}

class Capture : public USBHostListener {
 public:
  bool OnSampleRate(int device, uint32_t rate) override {
    std::lock_guard<std::mutex> lock(gLock);
    Source* s = FindSource(device);
    if (!s) return false;
    if (s->sdl && s->rate == rate) return true;
    CloseSdl(*s);
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;  // the bus's order
    want.channels = 1;
    want.samples = 256;
    SDL_AudioSpec have;
    s->sdl = SDL_OpenAudioDevice(s->name.c_str(), 1, &want, &have, 0);
    if (!s->sdl) return false;
    s->rate = rate;
    return true;
  }
  void OnClosed(int device) override {
    std::lock_guard<std::mutex> lock(gLock);
    if (Source* s = FindSource(device)) CloseSdl(*s);
  }
};
Capture gCapture;

void Unplug(Source& s) {
  CloseSdl(s);
  USBHostDetach(s.device);
}

// The capture devices the filter counts, against the microphones plugged in: the missing are
// pulled out, the new plugged in (names may repeat).
void Rescan() {
  std::vector<std::string> names;
  int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n; i++) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name && USBCaptureCounts(gActive.c_str(), name)) names.push_back(name);
  }
  std::lock_guard<std::mutex> lock(gLock);
  for (auto it = gSources.begin(); it != gSources.end();) {
    auto found = std::find(names.begin(), names.end(), it->name);
    if (found != names.end()) {
      names.erase(found);
      ++it;
    } else {
      Unplug(*it);
      it = gSources.erase(it);
    }
  }
  for (const std::string& name : names) {
    USBHostMic mic = USBMicDevice(USBMicLayout(), 0, 0);
    mic.anyIds = true;
    mic.volumeMin = -12 * 256;
    mic.volumeMax = 12 * 256;
    mic.listener = &gCapture;
    Source s;
    s.name = name;
    s.device = USBHostAttach(mic);
    gSources.push_back(s);
  }
}

// Whether a hot-plug event came for a capture device; a capture device SDL had open and lost is
// pulled out at once.
bool HotPlugs() {
  bool changed = false;
  SDL_Event events[16];
  int n;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED)) > 0) {
    for (int i = 0; i < n; i++) {
      const SDL_AudioDeviceEvent& e = events[i].adevice;
      if (!e.iscapture) continue;
      changed = true;
      if (e.type != SDL_AUDIODEVICEREMOVED) continue;
      std::lock_guard<std::mutex> lock(gLock);
      for (auto it = gSources.begin(); it != gSources.end(); ++it) {
        if (it->sdl == e.which) {
          Unplug(*it);
          gSources.erase(it);
          break;
        }
      }
    }
  }
  return changed;
}

// One packet a millisecond: the samples of each of the next eight packets.
void PacketSizes(const Source& s, int sizes[kPackets], uint32_t& carry) {
  carry = s.carry;
  for (int i = 0; i < kPackets; i++) {
    uint32_t owed = carry + s.rate;
    sizes[i] = int(owed / 1000);
    if (sizes[i] > kMaxPacketSamples) sizes[i] = kMaxPacketSamples;
    carry = owed % 1000;
  }
}

// Captured samples into the transfers that wait, at the function's volume.
void Fill(Source& s) {
  int waiting = USBHostPendingIso(s.device);
  if (waiting == 0) {
    // Nothing asks: what SDL captures meanwhile is not kept, as on the bus.
    if (!s.paused) SDL_PauseAudioDevice(s.sdl, 1);
    s.paused = true;
    SDL_ClearQueuedAudio(s.sdl);
    return;
  }
  if (s.paused) SDL_PauseAudioDevice(s.sdl, 0);
  s.paused = false;
  for (; waiting > 0; waiting--) {
    int sizes[kPackets];
    uint32_t carry;
    PacketSizes(s, sizes, carry);
    int total = 0;
    for (int n : sizes) total += n;
    if (SDL_GetQueuedAudioSize(s.sdl) < Uint32(total * 2)) return;
    uint8_t data[kPackets * kMaxPacketSamples * 2];
    SDL_DequeueAudio(s.sdl, data, Uint32(total * 2));
    int16_t samples[kPackets * kMaxPacketSamples];
    for (int i = 0; i < total; i++) samples[i] = int16_t(data[2 * i] | data[2 * i + 1] << 8);
    USBHostMicEncode(s.device, samples, total, data);
    USBHostPacket packets[kPackets];
    int at = 0;
    for (int i = 0; i < kPackets; i++) {
      packets[i].status = IUSB_ISO_OK;
      packets[i].length = uint16_t(sizes[i] * 2);
      packets[i].data = data + at;
      packets[i].bytes = uint16_t(sizes[i] * 2);
      at += sizes[i] * 2;
    }
    if (!USBHostCompleteIso(s.device, packets, kPackets)) return;
    s.carry = carry;
  }
}

void Run() {
  auto lastScan = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  while (!gStop) {
    auto now = std::chrono::steady_clock::now();
    if (HotPlugs() || now - lastScan >= std::chrono::seconds(1)) {
      Rescan();
      lastScan = now;
    }
    {
      std::lock_guard<std::mutex> lock(gLock);
      for (Source& s : gSources) {
        if (s.sdl) Fill(s);
      }
    }
    USBHostDeliver();
    std::unique_lock<std::mutex> wait(gWakeLock);
    gWake.wait_for(wait, std::chrono::milliseconds(2), [] { return gStop.load(); });
  }
}
}  // namespace

void USBHostSetCapture(const char* filter) {
  std::lock_guard<std::mutex> lock(gSettingLock);
  gFilter = filter ? filter : "";
}

const char* USBHostCapture() {
  std::lock_guard<std::mutex> lock(gSettingLock);
  return gFilter.c_str();
}

bool USBCaptureCounts(const char* filter, const char* name) {
  std::string f = filter ? filter : "";
  if (f == "all") return true;
  if (f.empty() || f == "none" || !name) return false;
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string n = lower(name);
  size_t at = 0;
  while (at <= f.size()) {
    size_t comma = f.find(',', at);
    if (comma == std::string::npos) comma = f.size();
    std::string part = f.substr(at, comma - at);
    size_t b = part.find_first_not_of(' ');
    size_t e = part.find_last_not_of(' ');
    if (b != std::string::npos && n.find(lower(part.substr(b, e - b + 1))) != std::string::npos) return true;
    at = comma + 1;
  }
  return false;
}

void USBCaptureStart() {
  if (gRunning) return;
  {
    std::lock_guard<std::mutex> lock(gSettingLock);
    gActive = gFilter;
  }
  if (gActive.empty() || gActive == "none") return;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    HostNotice("usb: the host's capture devices cannot be read: %s", SDL_GetError());
    return;
  }
  gStop = false;
  gRunning = true;
  gThread = std::thread(Run);
}

void USBCaptureStop() {
  if (!gRunning) return;
  gStop = true;
  gWake.notify_all();
  gThread.join();
  {
    std::lock_guard<std::mutex> lock(gLock);
    for (Source& s : gSources) Unplug(s);
    gSources.clear();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
  gRunning = false;
}
