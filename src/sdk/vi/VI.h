// VI: the console's video interface on the host: blanking and frame pacing at the TV rate.
#pragma once

void VISetBlack(bool black);
void VIFlush();
// Waits for the next vertical retrace; returns at once when unpaced (headless).
void VIWaitForRetrace();
void VISetPaced(bool paced);
unsigned VIGetRetraceCount();
// Input keeps the screen from dimming: the count of inputs so far.
void VIResetDimmingCount();
unsigned VIGetDimmingResets();
