// AX: the console's voice library on the host: 96 voices acquired by priority, each playing
// PCM16 or DSP-ADPCM sample memory through the sample-rate converter into the 48 kHz stereo mix
// (its levels and pan come from the voice's mixer channel, sdk/mix). Every call takes the audio
// lock (sdk/os/OSInterrupt.h), under which the mixer runs the frame callback and mixes a block.
#pragma once

#include <cstdint>

constexpr int AX_MAX_VOICES = 96;
// The converter's nominal rate: a ratio of 1.0 plays this many samples a second.
constexpr int AX_SRC_NOMINAL_RATE = 32000;
// The highest ratio the converter takes (a larger one is held at this).
constexpr uint32_t AX_SRC_RATIO_MAX = 8 << 16;

// A request takes a voice of lower priority when none is free; a voice at AX_PRIORITY_NODROP
// is never taken.
constexpr uint32_t AX_PRIORITY_LOWEST = 1;
constexpr uint32_t AX_PRIORITY_NODROP = 31;

enum : uint16_t { AX_PB_STATE_STOP = 0, AX_PB_STATE_RUN = 1 };
enum : uint16_t { AX_PB_TYPE_NORMAL = 0 };
// The hardware format codes, as the DSP-ADPCM header's format field holds them.
enum : uint16_t { AX_PB_FORMAT_ADPCM = 0x00, AX_PB_FORMAT_PCM16 = 0x0A };
enum : uint16_t { AX_PB_LOOP_OFF = 0, AX_PB_LOOP_ON = 1 };
enum : uint32_t { AX_SRC_TYPE_LINEAR = 1, AX_SRC_TYPE_4TAP = 2 };

// The address block. Addresses are in sample units: 16-bit words for PCM16 (in the host's byte
// order), 4-bit nibbles for DSP-ADPCM. The host has no physical addresses: address 0 is the
// first byte of mMemory, and nothing outside its mMemoryBytes is ever read (past it the voice
// reads silence).
struct AXPBADDR {
  uint16_t mLoopFlag = AX_PB_LOOP_OFF;
  uint16_t mFormat = AX_PB_FORMAT_PCM16;
  uint32_t mLoopAddress = 0;
  uint32_t mEndAddress = 0;  // the last sample played: the voice loops or stops after it
  uint32_t mCurrentAddress = 0;
  const void* mMemory = nullptr;
  uint32_t mMemoryBytes = 0;
};

// The DSP-ADPCM decoder: eight predictor pairs (coefficients in 1/2048), the predictor and
// scale in use (predictor in bits 4-6, scale exponent in bits 0-3) and the last two samples.
// The gain is kept but not applied.
struct AXPBADPCM {
  int16_t mCoefs[16] = {};
  uint16_t mGain = 0;
  uint16_t mPredScale = 0;
  int16_t mYn1 = 0;
  int16_t mYn2 = 0;
};

// What a looping DSP-ADPCM voice starts again from at its loop address.
struct AXPBADPCMLOOP {
  uint16_t mLoopPredScale = 0;
  int16_t mLoopYn1 = 0;
  int16_t mLoopYn2 = 0;
};

// The converter: the ratio in 16.16 fixed point against the nominal rate, the position between
// two input samples in 1/65536 and the last four input samples.
struct AXPBSRC {
  uint32_t mRatio = 1 << 16;
  uint16_t mCurrentAddressFrac = 0;
  int16_t mLastSamples[4] = {};
};

// A voice: its index (0 to 95) names it; the rest of it lives inside the library.
struct AXVPB {
  int mIndex = -1;
};

// Called when the library takes the voice back for a request of higher priority; the voice is
// freed once it returns. Runs under the audio lock.
typedef void (*AXVoiceCallback)(AXVPB* voice);
// The frame callback: once at the start of every block of the mix, under the audio lock.
typedef void (*AXUserCallback)();
typedef void (*AXAuxCallback)(void* data, void* context);

// Starts the library with up to AX_MAX_VOICES voices and gives AI its mix.
void AXInitSpecifyMem(uint32_t voices, void* mem);
void AXQuit();
bool AXIsInit();
// Returns the callback it replaces.
AXUserCallback AXRegisterCallback(AXUserCallback callback);
// The console's output limiter is not modelled; the setting is kept.
void AXSetCompressor(uint32_t on);
// The auxiliary buses are not mixed on the host: their callbacks are kept, never called.
void AXRegisterAuxACallback(AXAuxCallback callback, void* context);
void AXRegisterAuxBCallback(AXAuxCallback callback, void* context);

// A free voice, else the lowest-priority voice below `priority` (the longest held among equals,
// its callback called first); null when neither exists. The voice starts stopped, with an empty
// address block, the linear converter at ratio 1.0 and a silent channel.
AXVPB* AXAcquireVoice(uint32_t priority, AXVoiceCallback callback);
void AXFreeVoice(AXVPB* voice);
uint32_t AXGetVoicePriority(const AXVPB* voice);

void AXSetVoiceType(AXVPB* voice, uint16_t type);
void AXSetVoiceState(AXVPB* voice, uint16_t state);
// AX_PB_STATE_RUN until stopped, or until a voice without a loop has played its end address.
uint16_t AXGetVoiceState(const AXVPB* voice);
void AXSetVoiceAddr(AXVPB* voice, const AXPBADDR* addr);
// The block as programmed, with the current address the mixer has reached.
void AXGetVoiceAddr(const AXVPB* voice, AXPBADDR* addr);
// The address of the next sample the voice reads.
uint32_t AXGetVoiceCurrentAddr(const AXVPB* voice);
// Host only: the samples the voice has read since its address block was set, however many times
// it looped, so that a voice left to play for longer than its memory lasts is still followed.
uint64_t AXHostGetVoicePlayed(const AXVPB* voice);
void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm);
void AXGetVoiceAdpcm(const AXVPB* voice, AXPBADPCM* adpcm);
void AXSetVoiceAdpcmLoop(AXVPB* voice, const AXPBADPCMLOOP* loop);
void AXGetVoiceAdpcmLoop(const AXVPB* voice, AXPBADPCMLOOP* loop);
// Sets the ratio, the position and the history.
void AXSetVoiceSrc(AXVPB* voice, const AXPBSRC* src);
void AXGetVoiceSrc(const AXVPB* voice, AXPBSRC* src);
// Sets the ratio alone (65536 × ratio, truncated); position and history go on.
void AXSetVoiceSrcRatio(AXVPB* voice, float ratio);
void AXSetVoiceSrcType(AXVPB* voice, uint32_t type);
uint32_t AXGetVoiceSrcType(const AXVPB* voice);
