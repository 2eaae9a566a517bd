// WiiFX: the effects' fixed settings.
#include "audio/console/WiiFX.h"

#include "platform/System.h"
#include "sdk/ax/AX.h"

// Writes each effect's settings into its block before the matching init call, which takes them
// from there; the destructor shuts the four down in the same order.
WiiFX::WiiFX() {
  mReverb.mColoration = 0.5f;
  mReverb.mMix = 0.5f;
  mReverb.mTime = 3.0f;
  mReverb.mDamping = 0.5f;
  mReverb.mPreDelay = 0.1f;
  mReverb.mCrosstalk = 0.3f;
  AXFXReverbHiInit(&mReverb);
  for (int i = 0; i < 3; i++) {
    mDelay.mDelay[i] = 500;
    mDelay.mFeedback[i] = 50;
    mDelay.mOutput[i] = 100;
  }
  AXFXDelayInit(&mDelay);
  mChorus.mBaseDelay = 15;
  mChorus.mVariation = 0;
  mChorus.mPeriod = 500;
  AXFXChorusInit(&mChorus);
  mChorusExp.mDelayTime = 0.3f;
  mChorusExp.mDepth = 0.9f;
  mChorusExp.mRate = 2.0f;
  mChorusExp.mFeedback = 0.8f;
  mChorusExp.mBusIn = nullptr;
  mChorusExp.mBusOut = nullptr;
  mChorusExp.mOutGain = 1.0f;
  mChorusExp.mSendGain = 0.0f;
  AXFXChorusExpInit(&mChorusExp);
}

// Both callbacks are cleared first, so no audio frame can call into an effect already shut down.
WiiFX::~WiiFX() {
  AXRegisterAuxACallback(nullptr, nullptr);
  AXRegisterAuxBCallback(nullptr, nullptr);
  AXFXReverbHiShutdown(&mReverb);
  AXFXDelayShutdown(&mDelay);
  AXFXChorusShutdown(&mChorus);
  AXFXChorusExpShutdown(&mChorusExp);
}

void WiiFX::Init() { mConfig = SystemConfig("synth", "fx"); }

// Built during static initialisation, ahead of any start-up code, so the config stays null until
// Init runs.
WiiFX& TheWiiFX = *new WiiFX;
