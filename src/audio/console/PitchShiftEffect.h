// PitchShiftEffect: the pitch shift of a mono 16-bit sample stream, as the console voices use it
// for the microphone voice effect and for streamed voices played at another speed.
#pragma once

#include "sdk/pitch/PitchShifter.h"

class PitchShiftEffect {
 public:
  enum Param { kPitch = 0, kSampleRate = 1 };

  // 32000 samples a second, its anti-alias filter on.
  PitchShiftEffect();
  PitchShiftEffect(const PitchShiftEffect&) = delete;
  PitchShiftEffect& operator=(const PitchShiftEffect&) = delete;

  // kPitch: the factor (1.0 leaves the pitch); kSampleRate: the rate. Other ids do nothing.
  void SetParameter(int id, float value);
  void Reset();
  // Feeds a block and takes up to outSamples shifted samples into out. False (out untouched)
  // at pitch 1.0, where the caller keeps its dry signal, and for the first six blocks after a
  // reset, while the processor fills.
  bool Process(short* in, int inSamples, short* out, int outSamples, int channels);

  float Pitch() const { return mPitch; }

 private:
  static constexpr int kPrimingBlocks = 6;

  PitchShifter mShifter;
  bool mPrimed = false;
  float mPitch = 1.0f;
  float mAppliedPitch = 1.0f;
  int mBlocks = 0;
};
