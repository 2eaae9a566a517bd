// VI: the console's video interface on the host: blanking and frame pacing at the TV rate.
#pragma once

void VISetBlack(bool black);
void VIFlush();
// Waits for the next vertical retrace; returns at once when unpaced (headless on the pump output).
void VIWaitForRetrace();
void VISetPaced(bool paced);
bool VIHostPaced();
// Blacks the screen out for that many retraces, then shows it again.
void VIBlankForRetraces(int retraces);
unsigned VIGetRetraceCount();
// The screen is blanked (host only: the setting last made).
bool VIHostBlack();

// The screen dims by itself after a while without input, when dimming is on.
void VIEnableDimming(bool on);
bool VIHostDimming();
// Input keeps the screen from dimming: the count of inputs so far.
void VIResetDimmingCount();
unsigned VIGetDimmingResets();

// The TV format and scan mode the console reports. The host's console is NTSC at 60 Hz, with
// interlaced scan; tests choose others.
enum : unsigned { VI_NTSC = 0, VI_PAL = 1, VI_MPAL = 2, VI_EURGB60 = 5 };
enum : unsigned { VI_INTERLACE = 0, VI_NON_INTERLACE = 1, VI_PROGRESSIVE = 2 };
unsigned VIGetTvFormat();
unsigned VIGetScanMode();
void VISetTvFormat(unsigned format);
void VISetScanMode(unsigned mode);
