// AI: the console's audio interface on the host: the output the mix goes to and the thread that
// drives it. The mix itself comes from the voice library (sdk/ax), which installs it at its
// start-up.
#pragma once

#include <cstdint>

constexpr int AI_HOST_RATE = 48000;        // frames per second of the mix, stereo float
constexpr int AI_HOST_BLOCK_FRAMES = 256;  // frames per audio frame (one frame callback)

enum AIHostOutputKind {
  kAIOutputNull,  // paced by the clock, the mix discarded
  kAIOutputSdl,   // the machine's audio device
  kAIOutputWav,   // paced like null, the mix written to a WAV file
  kAIOutputPump,  // no thread: the frames asked for are mixed at once (and written to a WAV file
                  // when one is named), as fast as the machine allows
};

// Chooses the output the next AIInit opens: "sdl", "null", "wav:PATH", "pump" or "pump:PATH"
// (the host option "host_audio"). An unknown choice gives a notice and null; returns whether it was known.
bool AIHostSetOutput(const char* spec);
// The output AIInit opened (null after a fallback); before AIInit, the one chosen.
AIHostOutputKind AIHostOutput();

// Opens the chosen output and, unless pumped, starts the mixing thread. A device or file that
// does not open gives a notice and the null output.
void AIInit(void* stack);
// Stops the thread and closes the output (a WAV file gets its final sizes). It waits for the
// thread's last block, so never with interrupts disabled.
void AIReset();
bool AICheckInit();

// Mixes `frames` interleaved stereo frames into out (overwriting it).
typedef void (*AIHostMixFunc)(float* out, int frames);
void AIHostSetMix(AIHostMixFunc mix);

// Pump output only: mixes exactly `frames` frames on the calling thread into out (interleaved
// stereo, 2 × frames floats; null discards them). False when the pump output is not open.
bool AIHostPump(int frames, float* out);
// Frames mixed and not yet heard: on the device, its queue and its own buffer; none on the
// other outputs, which are heard (or written) as they are mixed.
int AIHostOutputDelayFrames();
// Frames mixed since AIInit, on any output.
int64_t AIHostFramesMixed();
// The frames the clock has reached since AIInit on a paced output (null, WAV), which its thread
// mixes as soon as it runs; the frames mixed on the others.
int64_t AIHostFramesDue();
