// VI: the console's video interface on the host: blanking and frame pacing at the TV rate.
#pragma once

void VISetBlack(bool black);
void VIFlush();
// Waits for the next vertical retrace; returns at once when unpaced (headless).
void VIWaitForRetrace();
void VISetPaced(bool paced);
// Blacks the screen out for that many retraces, then shows it again.
void VIBlankForRetraces(int retraces);
unsigned VIGetRetraceCount();
// The screen is blanked (host only: the setting last made).
bool VIHostBlack();

// The console's video format: 0 NTSC, 1 PAL, 2 MPAL, 5 EURGB60. The host's console is NTSC.
enum : int { VI_TVFORMAT_NTSC = 0, VI_TVFORMAT_PAL = 1, VI_TVFORMAT_MPAL = 2, VI_TVFORMAT_EURGB60 = 5 };
int VIGetTvFormat();
void VIHostSetTvFormat(int format);

// The screen dims by itself after a while without input, when dimming is on.
void VIEnableDimming(bool on);
bool VIHostDimming();
