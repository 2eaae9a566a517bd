// VI: the console's video interface on the host: the render mode, the frame buffer shown, blanking
// and the retraces at the TV rate, with their callbacks. Host-only calls are in sdk/vi/VIHost.h.
#pragma once

#include <cstdint>

#include "sdk/gx/GXStruct.h"

void VIInit();
// Takes the mode (copied) at the next VIFlush.
void VIConfigure(const GXRenderModeObj* mode);
// The registers set since the last flush take effect at the next retrace.
void VIFlush();
void VISetNextFrameBuffer(void* fb);
void* VIGetNextFrameBuffer();
void* VIGetCurrentFrameBuffer();
void VISetBlack(bool black);
// Waits for the next vertical retrace; returns at once when unpaced (headless on the pump output).
void VIWaitForRetrace();
void VISetPaced(bool paced);
bool VIHostPaced();
// Blacks the screen out for that many retraces, then shows it again.
void VIBlankForRetraces(int retraces);
unsigned VIGetRetraceCount();
// The screen is blanked (host only: the setting last made).
bool VIHostBlack();

typedef void (*VIRetraceCallback)(uint32_t retraceCount);
// Run at each retrace under the interrupt lock; each returns the callback it replaces.
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb);

// The screen dims by itself after a while without input, when dimming is on.
void VIEnableDimming(bool on);
bool VIHostDimming();
// The retraces without input before the screen dims; 0 never.
void VISetTimeToDimming(uint32_t retraces);
// Input keeps the screen from dimming: the count of inputs so far.
void VIResetDimmingCount();
unsigned VIGetDimmingResets();

// The TV format and scan mode the console reports. The host's console is NTSC at 60 Hz, with
// interlaced scan; tests choose others.
enum : unsigned { VI_NTSC = 0, VI_PAL = 1, VI_MPAL = 2, VI_DEBUG = 3, VI_DEBUG_PAL = 4, VI_EURGB60 = 5 };
enum : unsigned { VI_INTERLACE = 0, VI_NON_INTERLACE = 1, VI_PROGRESSIVE = 2 };
unsigned VIGetTvFormat();
unsigned VIGetScanMode();
void VISetTvFormat(unsigned format);
void VISetScanMode(unsigned mode);

// TV modes of the render mode: the format times four plus the scan mode.
constexpr uint32_t VI_TVMODE(unsigned format, unsigned mode) { return format * 4 + mode; }
enum : uint32_t {
  VI_TVMODE_NTSC_INT = VI_TVMODE(VI_NTSC, VI_INTERLACE),
  VI_TVMODE_NTSC_DS = VI_TVMODE(VI_NTSC, VI_NON_INTERLACE),
  VI_TVMODE_NTSC_PROG = VI_TVMODE(VI_NTSC, VI_PROGRESSIVE),
  VI_TVMODE_PAL_INT = VI_TVMODE(VI_PAL, VI_INTERLACE),
  VI_TVMODE_PAL_DS = VI_TVMODE(VI_PAL, VI_NON_INTERLACE),
  VI_TVMODE_EURGB60_INT = VI_TVMODE(VI_EURGB60, VI_INTERLACE),
  VI_TVMODE_EURGB60_PROG = VI_TVMODE(VI_EURGB60, VI_PROGRESSIVE),
  VI_TVMODE_MPAL_INT = VI_TVMODE(VI_MPAL, VI_INTERLACE)
};
enum : uint32_t { VI_XFBMODE_SF = 0, VI_XFBMODE_DF = 1 };
