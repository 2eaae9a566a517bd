// The device output: SDL's audio device fed from the mixing thread through its queue. SDL
// converts the 48 kHz stereo float mix to whatever the device takes.
#include <SDL.h>

#include "sdk/ai/AI.h"
#include "sdk/ai/AIOutput.h"

namespace {
SDL_AudioDeviceID gDevice = 0;
constexpr int kFrameBytes = 2 * sizeof(float);
// The device's own buffer, in frames of the mix.
int gDeviceFrames = 0;
}  // namespace

bool AISdlOpen(const char** why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want = {};
  want.freq = AI_HOST_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = AI_HOST_BLOCK_FRAMES;
  SDL_AudioSpec have = {};
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (gDevice == 0) {
    *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  gDeviceFrames = have.freq > 0 ? int(int64_t(have.samples) * AI_HOST_RATE / have.freq) : 0;
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void AISdlClose() {
  if (gDevice == 0) return;
  SDL_CloseAudioDevice(gDevice);
  gDevice = 0;
  gDeviceFrames = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AISdlQueuedFrames() { return gDevice ? int(SDL_GetQueuedAudioSize(gDevice) / kFrameBytes) : 0; }

int AISdlDeviceFrames() { return gDevice ? gDeviceFrames : 0; }

void AISdlQueue(const float* frames, int count) {
  if (gDevice) SDL_QueueAudio(gDevice, frames, Uint32(count * kFrameBytes));
}
