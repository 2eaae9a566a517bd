// AXFX: the console's effects library on the host. Effects are set up and shut down with their
// parameters kept, but nothing is processed: the auxiliary buses they would run on are not
// mixed here (sdk/ax/AX.h).
#pragma once

#include <cstdint>

struct AXFX_REVERBHI {
  float mColoration = 0, mMix = 0, mTime = 0, mDamping = 0, mPreDelay = 0, mCrosstalk = 0;
  bool mActive = false;
};

struct AXFX_DELAY {
  uint32_t mDelay[3] = {};     // ms, per channel
  uint32_t mFeedback[3] = {};  // percent
  uint32_t mOutput[3] = {};    // percent
  bool mActive = false;
};

struct AXFX_CHORUS {
  uint32_t mBaseDelay = 0, mVariation = 0, mPeriod = 0;  // ms
  bool mActive = false;
};

struct AXFX_CHORUS_EXP {
  float mDelayTime = 0, mDepth = 0, mRate = 0, mFeedback = 0;
  void* mBusIn = nullptr;
  void* mBusOut = nullptr;
  float mOutGain = 0, mSendGain = 0;
  bool mActive = false;
};

bool AXFXReverbHiInit(AXFX_REVERBHI* fx);
bool AXFXReverbHiSettings(AXFX_REVERBHI* fx);
bool AXFXReverbHiShutdown(AXFX_REVERBHI* fx);
bool AXFXDelayInit(AXFX_DELAY* fx);
bool AXFXDelaySettings(AXFX_DELAY* fx);
bool AXFXDelayShutdown(AXFX_DELAY* fx);
bool AXFXChorusInit(AXFX_CHORUS* fx);
bool AXFXChorusSettings(AXFX_CHORUS* fx);
bool AXFXChorusShutdown(AXFX_CHORUS* fx);
bool AXFXChorusExpInit(AXFX_CHORUS_EXP* fx);
bool AXFXChorusExpSettings(AXFX_CHORUS_EXP* fx);
bool AXFXChorusExpShutdown(AXFX_CHORUS_EXP* fx);
