// The ten effect kinds of effect sends: chorus, flanger, guitar feedback, reverb, delay,
// distortion, compressor, equaliser, pitch shift and wah. Each holds its effect's parameters as
// properties and saves them with its own revisions; writing a parameter calls
// OnParametersChanged. Scene files name them by class.
#pragma once

#include "audio/FxSend.h"

// What every kind overrides; its parameters are one value, so a copy takes them whole.
#define FX_SEND_KIND(cls)                                   \
  OBJ_CLASS(cls)                                            \
  void Save(BinStream& s) override;                         \
  void Load(BinStream& s) override;                         \
  void Copy(const Cvn::Object* from, CopyType type) override;

// Starts with dry and wet both at -3 dB, an amplitude ratio of about 0.71 each, in place of the
// base's -96 and 0. Load gives the same pair to files of revision 1.
class FxSendChorus : public FxSend {
  FX_SEND_KIND(FxSendChorus)
  FxSendChorus() { SetGains(-3.0f, -3.0f); }

  // The defaults matter beyond construction: a parameter that an older file does not store keeps
  // the value it has here. A new field also needs a row in kChorus to be saved and to be reachable
  // as a property.
  struct Params {
    float mDelayMs = 50.0f;
    float mRate = 1.0f;
    float mDepth = 10.0f;
    int mFeedbackPct = 30;
    int mOffsetPct = 20;
    bool mTempoSync = false;
    Symbol mSyncType = "quarter";
    float mTempo = 120.0f;
  } mParams;
};

// Its starting gains equal the pair that Load forces on files up to revision 4.
class FxSendFlanger : public FxSend {
  FX_SEND_KIND(FxSendFlanger)
  FxSendFlanger() { SetGains(-3.0f, -3.0f); }

  struct Params {
    float mDelayMs = 2.0f;
    float mRate = 0.5f;
    int mDepthPct = 50;
    int mFeedbackPct = 50;
    int mOffsetPct = 10;
    bool mTempoSync = false;
    Symbol mSyncType = "quarter";
    float mTempo = 120.0f;
  } mParams;
};

// With no constructor of its own it keeps the base gains, -96 dB dry and 0 dB wet, so the dry
// signal is set to almost nothing. The delay, distortion, compressor, equaliser, pitch shift and
// wah do the same.
class FxSendFeedback : public FxSend {
  FX_SEND_KIND(FxSendFeedback)

  struct Params {
    float mBendRange = 5.0f;
    float mBendAmount = 0.0f;
    float mNote = 64.0f;
    float mFeedbackDb = -22.0f;
    float mSpaceDepth = 1.5f;
    float mSpaceRate = 0.3f;
    float mOtherNote = -12.0f;
    float mFinePitch = 0.0f;
    float mExcitation = 0.15f;
    float mAutoBend = 0.0f;
  } mParams;
};

// The dry gain of 0 dB is a ratio of 1, and the wet gain of -6 dB about one half.
class FxSendReverb : public FxSend {
  FX_SEND_KIND(FxSendReverb)
  FxSendReverb() { SetGains(0.0f, -6.0f); }

  struct Params {
    Symbol mEnvironment = "generic";
    float mPreDelayMs = 50.0f;
    float mHighCut = 5000.0f;
    float mLowCut = 100.0f;
    float mRoomSize = 0.5f;
    float mDamping = 0.5f;
    float mDiffusion = 0.5f;
    float mEarlyLate = 0.5f;
  } mParams;
};

class FxSendDelay : public FxSend {
  FX_SEND_KIND(FxSendDelay)

  struct Params {
    float mDelayTime = 0.2f;
    float mFeedback = -6.0f;
    bool mTempoSync = false;
    Symbol mSyncType = "eighth";
    float mTempo = 120.0f;
    // A float, where the percents of the chorus and flanger are ints; the table's percent flag
    // works for both.
    float mPingPongPct = 0.0f;
  } mParams;
};

class FxSendDistortion : public FxSend {
  FX_SEND_KIND(FxSendDistortion)

  struct Params {
    float mDrive = 0.0f;
  } mParams;
};

class FxSendCompress : public FxSend {
  FX_SEND_KIND(FxSendCompress)

  struct Params {
    float mThreshold = -12.0f;
    float mCompRatio = 3.0f;
    // Load also puts this value back for revision 1 files, whose stored level is not used.
    float mOutputLevel = 0.0f;
    float mAttack = 0.005f;
    float mRelease = 0.12f;
    float mExpRatio = 1.0f;
    float mExpAttack = 0.12f;
    float mExpRelease = 0.005f;
  } mParams;
};

class FxSendEQ : public FxSend {
  FX_SEND_KIND(FxSendEQ)

  struct Params {
    float mHighFrequency = 12000.0f;
    float mHighGain = 0.0f;
    float mMidFrequency = 8000.0f;
    float mMidBandwidth = 1000.0f;
    float mMidGain = 0.0f;
    float mLowFrequency = 2000.0f;
    float mLowGain = 0.0f;
  } mParams;
};

class FxSendPitchShift : public FxSend {
  FX_SEND_KIND(FxSendPitchShift)

  // Gameplay's guitar player sets it.
  void SetPitchShift(float ratio);

  struct Params {
    float mPitchRatio = 1.0f;
  } mParams;
};

// The order of the fields here can change freely, since the file follows the rows of kWah and a
// copy assigns the struct whole.
class FxSendWah : public FxSend {
  FX_SEND_KIND(FxSendWah)

  struct Params {
    float mResonance = 7.0f;
    float mUpperFreq = 5000.0f;
    float mLowerFreq = 1000.0f;
    float mLfoFreq = 1.35f;
    float mMagic = 0.3f;
    bool mTempoSync = false;
    Symbol mSyncType = "quarter";
    float mTempo = 120.0f;
    float mDistAmount = 0.5f;
    bool mAutoWah = false;
    float mFrequency = 0.5f;
  } mParams;
  // Neither saved nor copied.
  float mBeatFrac = 0.0f;
};

#undef FX_SEND_KIND
