// UsbCapture: the host's audio capture devices (through SDL2) as microphones on the USB host.
// Each capture device the filter counts is plugged in as a class-compliant microphone of whatever
// kind the game watches for; SDL's hot-plug events plug them in and pull them out. Setting the
// endpoint's sampling rate opens the device at that rate, mono 16-bit (SDL converts); while
// transfers wait, a thread of its own fills them with what was captured, one packet a millisecond,
// with the function's volume and mute applied, and delivers the library's callbacks.
#pragma once

// Which capture devices count, from the next IUSB_OpenLib: "none" (or empty), "all", or parts of
// device names separated by commas, case ignored (the host option "host_mics").
void USBHostSetCapture(const char* filter);
const char* USBHostCapture();
// Whether the filter counts a device of this name.
bool USBCaptureCounts(const char* filter, const char* name);

// From the library's open and close: start and stop the source (nothing with "none").
void USBCaptureStart();
void USBCaptureStop();
