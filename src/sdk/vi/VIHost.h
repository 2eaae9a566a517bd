// VI host calls: where the retraces come from, the window that shows the scanned-out frame, and
// the scanned-out frame itself.
#pragma once

#include "sdk/gx/GXHost.h"

// Retraces come from a clock thread at the TV rate while a window shows the frames on the host's
// own clock; otherwise whoever waits for one runs it when it is due (at once when unpaced, and
// on the manual clock by advancing it). Tests use the virtual clock: retraces happen only
// through VIHostRetrace, apart from VIWaitForRetrace, which runs one itself.
enum VIHostRetraceMode { kVIRetraceAuto = 0, kVIRetraceVirtual = 1 };
void VIHostSetRetraceMode(VIHostRetraceMode mode);
// One retrace now, on the calling thread: the pre-retrace callback, the flushed registers taking
// effect, the post-retrace callback.
void VIHostRetrace();
// The graphics thread, halted at a breakpoint: runs a retrace when nobody else will; false when
// the retraces come by themselves (or only from a test).
bool VIHostRetraceForHalt();
// Whether VIHostRetraceForHalt runs one: on the manual clock, the graphics thread then moves it.
bool VIHostHaltsRetrace();

// Whether VIInit opens a window (the host's option; headless runs have none). A window only a
// test sees (SDL's off-screen driver) opens only with `unseenToo`.
void VIHostSetWindowed(bool windowed, bool unseenToo = false);
// Closes the window and stops the retrace clock it started.
void VIHostCloseWindow();
// The window's close as the desktop asks for it, for tests (VIHostPoll takes it).
void VIHostPushWindowClose();
// A window is open on a display that someone can see.
bool VIHostWindowShown();
// The window's events (closing it presses the power button) and the newest frame presented;
// only on the thread that opened it, where it does nothing else.
void VIHostPoll();

// The frame buffer being shown, and whether the screen is blanked.
const void* VIHostShownFrameBuffer();
// The scanned-out frame: the shown frame buffer, black while blanked or before any. Waits first
// until what was recorded has run and been shown.
bool VIHostScanout(GXHostImage& out);
// The same frame as things stand, without waiting: false when a frame buffer is shown whose
// pixels the executor does not have (the image is black then).
bool VIHostShownFrame(GXHostImage& out);
bool VIHostWriteScanout(const char* path);
