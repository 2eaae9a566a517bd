// VI: the registers that take effect at the next retrace, the retraces with their callbacks, and
// where the retraces come from.
//
// A retrace runs under the interrupt lock: the pre-retrace callback, then the registers flushed
// since the last retrace take effect (so a frame buffer the pre-retrace callback flushes is the
// one shown from this retrace on), then the post-retrace callback. With a clock thread running
// (a window on the host's clock) retraces come at the TV rate whoever waits; otherwise the first
// thread that needs one runs it once it is due, and the others wait for it.
#include "sdk/vi/VI.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/gx/GX.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "sdk/vi/VIWindow.h"

namespace {

struct Regs {
  void* fb = nullptr;
  bool black = false;
  GXRenderModeObj mode = {};
  bool hasMode = false;
};

std::mutex gRegsLock;
Regs gPending, gFlushed, gShown;
bool gFlushWaiting = false;

std::atomic<bool> gPaced{true};
std::atomic<bool> gBlackSet{false};
std::atomic<bool> gDimming{false};
std::atomic<uint32_t> gTimeToDimming{0};
std::atomic<unsigned> gDimmingResets{0};
std::atomic<unsigned> gTvFormat{VI_NTSC};
std::atomic<unsigned> gScanMode{VI_INTERLACE};
std::atomic<VIRetraceCallback> gPre{nullptr};
std::atomic<VIRetraceCallback> gPost{nullptr};
std::atomic<int> gMode{kVIRetraceAuto};

// The retraces: their count, who runs the next, when it is due.
std::mutex gClockLock;
std::condition_variable gRetraced;
std::atomic<uint32_t> gCount{0};
bool gRunning = false;
OSTime gNextRetrace = 0;
std::thread gClock;
std::atomic<bool> gClockStop{false};

OSTime Period() {
  unsigned f = gTvFormat.load();
  bool fifty = (f == VI_PAL || f == VI_DEBUG_PAL) && gScanMode.load() != VI_PROGRESSIVE;
  return fifty ? OS_TIMER_CLOCK / 50 : OS_TIMER_CLOCK / 60;
}

void RunRetrace() {
  bool level = OSDisableInterrupts();
  uint32_t n = ++gCount;
  if (VIRetraceCallback pre = gPre.load()) pre(n);
  {
    std::lock_guard<std::mutex> lk(gRegsLock);
    if (gFlushWaiting) {
      gShown = gFlushed;
      gFlushWaiting = false;
    }
  }
  if (VIRetraceCallback post = gPost.load()) post(n);
  OSRestoreInterrupts(level);
  std::lock_guard<std::mutex> lk(gClockLock);
  gRetraced.notify_all();
}

// Runs the next retrace when it is due, unless another thread runs one meanwhile.
void RetraceWhenDue() {
  std::unique_lock<std::mutex> lk(gClockLock);
  uint32_t seen = gCount.load();
  while (gRunning) {
    gRetraced.wait(lk);
    if (gCount.load() != seen) return;
  }
  gRunning = true;
  lk.unlock();
  if (gPaced) {
    OSTime now = OSGetTime(), period = Period();
    // A retrace never lies more than one period ahead (the clock may have been set back).
    if (gNextRetrace <= now || gNextRetrace > now + period) gNextRetrace = now + period;
    OSSleepTicks(gNextRetrace - now);
    gNextRetrace += period;
  }
  RunRetrace();
  lk.lock();
  gRunning = false;
  gRetraced.notify_all();
}

bool ClockRunning() { return gClock.joinable() && !gClockStop.load(); }

void ClockLoop() {
  auto next = std::chrono::steady_clock::now();
  while (!gClockStop.load()) {
    next += std::chrono::nanoseconds(int64_t(__int128(Period()) * 1000000000 / OS_TIMER_CLOCK));
    std::this_thread::sleep_until(next);
    auto now = std::chrono::steady_clock::now();
    if (now - next > std::chrono::milliseconds(100)) next = now;  // never catch up a long stall
    if (gMode.load() != kVIRetraceVirtual) RunRetrace();
  }
}

void StopClock() {
  if (!gClock.joinable()) return;
  gClockStop = true;
  gClock.join();
  gClockStop = false;
}

}  // namespace

void VIHostStartClock() {
  static bool sExitHook = false;
  if (gClock.joinable() || !gPaced || OSManualClock()) return;
  gClock = std::thread(ClockLoop);
  if (!sExitHook) std::atexit(StopClock);
  sExitHook = true;
}

void VIHostStopClock() { StopClock(); }

void VIInit() { VIHostOpenWindowIfWanted(); }

void VIConfigure(const GXRenderModeObj* mode) {
  if (!mode) return;
  std::lock_guard<std::mutex> lk(gRegsLock);
  gPending.mode = *mode;
  gPending.hasMode = true;
}

void VIFlush() {
  std::lock_guard<std::mutex> lk(gRegsLock);
  gFlushed = gPending;
  gFlushWaiting = true;
}

void VISetNextFrameBuffer(void* fb) {
  std::lock_guard<std::mutex> lk(gRegsLock);
  gPending.fb = fb;
}

void* VIGetNextFrameBuffer() {
  std::lock_guard<std::mutex> lk(gRegsLock);
  return gPending.fb;
}

void* VIGetCurrentFrameBuffer() {
  std::lock_guard<std::mutex> lk(gRegsLock);
  return gShown.fb;
}

void VISetBlack(bool black) {
  gBlackSet = black;
  std::lock_guard<std::mutex> lk(gRegsLock);
  gPending.black = black;
}

void VIWaitForRetrace() {
  VIHostPoll();
  if (gMode.load() == kVIRetraceVirtual) {
    RunRetrace();
    return;
  }
  if (ClockRunning()) {
    std::unique_lock<std::mutex> lk(gClockLock);
    uint32_t seen = gCount.load();
    gRetraced.wait(lk, [&] { return gCount.load() != seen || !ClockRunning(); });
    return;
  }
  RetraceWhenDue();
}

void VISetPaced(bool paced) { gPaced = paced; }

bool VIHostPaced() { return gPaced; }

void VIBlankForRetraces(int retraces) {
  VISetBlack(true);
  VIFlush();
  for (int i = 0; i < retraces; i++) VIWaitForRetrace();
  VISetBlack(false);
  VIFlush();
}

unsigned VIGetRetraceCount() { return gCount.load(); }

bool VIHostBlack() { return gBlackSet; }

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb) { return gPre.exchange(cb); }

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb) { return gPost.exchange(cb); }

void VIEnableDimming(bool on) { gDimming = on; }

bool VIHostDimming() { return gDimming; }

void VISetTimeToDimming(uint32_t retraces) { gTimeToDimming = retraces; }

void VIResetDimmingCount() { gDimmingResets++; }

unsigned VIGetDimmingResets() { return gDimmingResets; }

unsigned VIGetTvFormat() { return gTvFormat; }

unsigned VIGetScanMode() { return gScanMode; }

void VISetTvFormat(unsigned format) { gTvFormat = format; }

void VISetScanMode(unsigned mode) { gScanMode = mode; }

// ---- Host ---------------------------------------------------------------------------------------

void VIHostSetRetraceMode(VIHostRetraceMode mode) { gMode = mode; }

void VIHostRetrace() { RunRetrace(); }

bool VIHostHaltsRetrace() { return gMode.load() != kVIRetraceVirtual && !ClockRunning(); }

bool VIHostRetraceForHalt() {
  if (!VIHostHaltsRetrace()) return false;
  RetraceWhenDue();
  return true;
}

const void* VIHostShownFrameBuffer() {
  std::lock_guard<std::mutex> lk(gRegsLock);
  return gShown.black ? nullptr : gShown.fb;
}

bool VIHostShownMode(GXRenderModeObj& mode) {
  std::lock_guard<std::mutex> lk(gRegsLock);
  mode = gShown.mode;
  return gShown.hasMode;
}

bool VIHostScanout(GXHostImage& out) {
  // What was recorded runs and reaches the screen: the graphics processor may wait at a
  // breakpoint for the display to flip, and a finished frame is shown at the retrace after it.
  for (int i = 0; i < 2; i++) {
    GXDrawDone();
    if (gMode.load() == kVIRetraceVirtual) RunRetrace();
    else VIWaitForRetrace();
  }
  GXDrawDone();
  return VIHostShownFrame(out);
}

bool VIHostShownFrame(GXHostImage& out) {
  const void* fb = VIHostShownFrameBuffer();
  if (fb && GXHostReadXfb(fb, out)) return true;
  GXRenderModeObj mode;
  bool hasMode = VIHostShownMode(mode);
  out.width = hasMode ? mode.fbWidth : 640;
  out.height = hasMode ? mode.xfbHeight : 480;
  out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return fb == nullptr;
}

bool VIHostWriteScanout(const char* path) {
  GXHostImage image;
  bool drawn = VIHostScanout(image);
  return GXHostWritePng(path, image) && drawn;
}
