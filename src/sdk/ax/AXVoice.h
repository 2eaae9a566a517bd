// The library's own part of a voice, shared by the voice calls, the decoders and the mixer.
#pragma once

#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"

struct AXVoice : AXVPB {
  bool mAcquired = false;
  uint32_t mPriority = 0;
  AXVoiceCallback mCallback = nullptr;
  uint64_t mAge = 0;  // when it was acquired: the oldest of equal priority is taken first
  uint16_t mType = AX_PB_TYPE_NORMAL;
  uint16_t mState = AX_PB_STATE_STOP;
  AXPBADDR mAddr;
  AXPBADPCM mAdpcm;  // the decoder's state moves on as the voice plays
  AXPBADPCMLOOP mLoop;
  uint32_t mSrcType = AX_SRC_TYPE_LINEAR;
  uint32_t mRatio = 1 << 16;
  uint32_t mFrac = 0;        // position between input samples, in 1/AX_SRC_FRAC_UNITS
  float mHistory[4] = {};    // the last four input samples, oldest first, full scale 1.0
  int mTail = 0;             // after a one-shot's end: silent input samples still to convert
  uint64_t mPlayed = 0;      // input samples read since the address block was set, laps and all
};

// The converter's position counts in units of 1/(65536 × 3) of an input sample: a 16.16 ratio
// then moves it by a whole number of units every 48 kHz frame (2 × the ratio), so the position
// never drifts from the ratio.
constexpr uint32_t AX_SRC_FRAC_UNITS = 65536 * 3;
constexpr uint32_t AX_SRC_UNITS_PER_RATIO = 2;
static_assert(uint64_t(AX_SRC_FRAC_UNITS) * AX_SRC_NOMINAL_RATE == uint64_t(65536) * AX_SRC_UNITS_PER_RATIO * AI_HOST_RATE);

// Decodes `count` samples from the voice's current address into out (full scale 1.0), looping
// at the end address or stopping there; a voice that stops gets the stopped state and silence
// for the rest. Reads nothing outside the address block's memory.
void AXDecode(AXVoice& voice, float* out, int count);
