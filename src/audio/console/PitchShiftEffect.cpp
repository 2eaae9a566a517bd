// PitchShiftEffect: the processor's settings and the priming count.
#include "audio/console/PitchShiftEffect.h"

#include "sdk/os/OSCache.h"

// Pitch changes given to SetParameter wait in mPitch until the next Process call, which compares
// them with the factor last applied, feeds the shifter and holds its output back until enough
// blocks have gone in. Going back to 1.0 empties the shifter and restarts that count, so a later
// shift primes afresh.
PitchShiftEffect::PitchShiftEffect() {
  mShifter.SetSampleRate(32000);
  mShifter.SetSetting(PitchShifter::kUseAAFilter, 1);
  mShifter.SetSetting(PitchShifter::kAAFilterLength, 32);
  mShifter.SetSetting(PitchShifter::kSequenceMs, 82);
  mShifter.SetSetting(PitchShifter::kSeekWindowMs, 14);
  mShifter.SetSetting(PitchShifter::kOverlapMs, 12);
  mShifter.SetSetting(PitchShifter::kUseQuickSeek, 0);
}

void PitchShiftEffect::SetParameter(int id, float value) {
  if (id == kPitch) {
    mPitch = value;
  } else if (id == kSampleRate) {
    mShifter.SetSampleRate(value > 0 ? unsigned(value) : 0u);
  }
}

void PitchShiftEffect::Reset() {
  mBlocks = 0;
  mShifter.Clear();
  mPrimed = false;
}

bool PitchShiftEffect::Process(short* in, int inSamples, short* out, int outSamples, int channels) {
  mShifter.SetChannels(channels);
  if (mPitch != mAppliedPitch) {
    mAppliedPitch = mPitch;
    if (mPitch != 1.0f) {
      mShifter.SetPitch(mPitch);
    } else {
      mShifter.Flush();
      Reset();
    }
  }
  // Returns before anything is fed, so no dry samples sit in the shifter when a shift begins.
  if (mPitch == 1.0f) return false;
  bool result = false;
  mShifter.PutSamples(in, inSamples);
  if (mBlocks < kPrimingBlocks) {
    mBlocks++;
  } else {
    mPrimed = true;
    result = true;
  }
  if (mPrimed) mShifter.ReceiveSamples(out, outSamples);
  DCFlushRange(out, uint32_t(outSamples * channels * 2));
  return result;
}
