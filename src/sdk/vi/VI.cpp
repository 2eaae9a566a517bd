// VI: retraces at 60 Hz on the time base; headless runs are unpaced.
#include "sdk/vi/VI.h"

#include <atomic>

#include "sdk/os/OS.h"

namespace {
std::atomic<bool> gPaced{true};
std::atomic<bool> gBlack{false};
std::atomic<bool> gDimming{false};
unsigned gRetraces = 0;
std::atomic<unsigned> gDimmingResets{0};
OSTime gNextRetrace = 0;
std::atomic<unsigned> gTvFormat{VI_NTSC};
std::atomic<unsigned> gScanMode{VI_INTERLACE};
constexpr OSTime kRetraceTicks = OS_TIMER_CLOCK / 60;
}  // namespace

void VISetBlack(bool black) { gBlack = black; }

void VIFlush() {}

void VIWaitForRetrace() {
  gRetraces++;
  if (!gPaced) return;
  OSTime now = OSGetTime();
  // A retrace never lies more than one period ahead (the clock may have been set back).
  if (gNextRetrace <= now || gNextRetrace > now + kRetraceTicks) gNextRetrace = now + kRetraceTicks;
  OSSleepTicks(gNextRetrace - now);
  gNextRetrace += kRetraceTicks;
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

unsigned VIGetRetraceCount() { return gRetraces; }

bool VIHostBlack() { return gBlack; }

void VIEnableDimming(bool on) { gDimming = on; }

bool VIHostDimming() { return gDimming; }

void VIResetDimmingCount() { gDimmingResets++; }

unsigned VIGetDimmingResets() { return gDimmingResets; }

unsigned VIGetTvFormat() { return gTvFormat; }

unsigned VIGetScanMode() { return gScanMode; }

void VISetTvFormat(unsigned format) { gTvFormat = format; }

void VISetScanMode(unsigned mode) { gScanMode = mode; }
