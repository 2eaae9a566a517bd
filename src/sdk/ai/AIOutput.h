// The outputs behind AI: the WAV file and the SDL device (SDL's headers stay in AISdl.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

// A 48 kHz stereo 16-bit WAV file written as the mix arrives; its sizes are brought up to date
// every second and at Close, so a run that ends abruptly still leaves a readable file.
class AIWavFile {
 public:
  bool Open(const char* path);
  void Write(const float* frames, int count);
  void Close();
  bool IsOpen() const { return mFile != nullptr; }

 private:
  void WriteSizes();
  FILE* mFile = nullptr;
  uint32_t mFrames = 0;
  uint32_t mUnsynced = 0;
};

// The audio device: false with SDL's reason in `why` when none opens.
bool AISdlOpen(const char** why);
void AISdlClose();
// Frames queued to the device and not yet played.
int AISdlQueuedFrames();
// Frames of the device's own buffer, which it fills from the queue and plays out.
int AISdlDeviceFrames();
void AISdlQueue(const float* frames, int count);
