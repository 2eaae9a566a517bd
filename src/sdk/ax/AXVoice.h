// The library's own part of a voice, shared by the voice calls, the decoders and the mixer.
#pragma once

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
  uint32_t mFrac = 0;        // position between input samples, in 1/2^32
  float mHistory[4] = {};    // the last four input samples, oldest first, full scale 1.0
};

// Decodes `count` samples from the voice's current address into out (full scale 1.0), looping
// at the end address or stopping there; a voice that stops gets the stopped state and silence
// for the rest. Reads nothing outside the address block's memory.
void AXDecode(AXVoice& voice, float* out, int count);
