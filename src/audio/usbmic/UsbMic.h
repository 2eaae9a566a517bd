// usbmic: the driver for USB audio-class microphones on the console's USB host library: up to
// four microphones in four slots, each recorded through isochronous transfers into a ring of
// samples in the machine's byte order, with the device's volume and mute. The console
// microphones (MicWii) are its only user.
//
// Every call returns 0 or more on success, else one of the codes below. Every call but micInit
// answers kMicErrNotInitialized while the driver is down, and otherwise first runs the work the
// USB callbacks left for it, under the driver's lock.
#pragma once

#include <cstdint>

enum {
  kMicErrNoDevice = -1,        // no such device or handle, or recording not possible
  kMicErrBadArgument = -2,     // a bad argument or an unsupported format
  kMicErrNoMemory = -3,
  kMicErrInitialized = -4,     // already up
  kMicErrNotInitialized = -5,
  kMicErrUsb = -6,             // the USB library or an isochronous transfer could not be started
  kMicErrNotClosed = -7,       // the slot's stream is open, or still closing
  kMicErrControl = -8,         // a control request failed
};

constexpr int kMicSlots = 4;

// What micOpen asks for: 1 channel of 16 bits at one of the rates micProbe lists.
struct micOpenParam {
  uint8_t channels;
  uint8_t bitsPerSample;
  uint16_t bufferingMs;  // how much the ring holds (8 ms more are added)
  uint32_t sampleRate;
};

// What a ready slot offers.
struct micDesc {
  uint32_t numFormats;  // 1
  uint8_t channels;     // 1
  uint8_t bitsPerSample;  // 16
  uint16_t reserved0;
  uint32_t numSampleRates;  // 5
  uint32_t sampleRates[5];  // 8000, 11025, 22050, 44100, 48000
  uint32_t reserved[3];
};

typedef void* (*micAllocFunc)(unsigned long size, unsigned long align);
typedef void (*micFreeFunc)(void* p);

// Brings the driver up: memory comes from the hooks; the USB library is opened and microphones
// are watched for.
int micInit(micAllocFunc alloc, micFreeFunc free);
// Closes every stream and device and the USB library; gives back all memory.
int micShutdown();
// 0, with out filled, when the slot holds a microphone that is ready: one that has been there
// 500 ms (the lookups that see it settle count that time down and answer no device).
int micProbe(int slot, micDesc* out);
// Opens the slot's stream and starts recording: the open handle (its slot is handle mod 4).
int micOpen(int slot, micOpenParam* params);
// Stops the stream; it is closed once its last transfer has come back.
int micClose(int handle);
// Moves up to *bytes of whole samples captured into dst and sets *bytes to what it moved
// (0 when refused); restarts recording if it had stopped, and answers how that went.
int micRead(int handle, void* dst, unsigned long* bytes);
// 0 silences; 1 to 255 spread over the device's range. Nothing without such a control.
int micSetVolume(int handle, unsigned short volume);
int micSetMute(int handle, bool mute);
