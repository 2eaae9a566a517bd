// PitchDetector: the sung pitch of blocks of 16-bit mono samples, as a MIDI note number (69.0 is
// 440 Hz, 0 when there is no voice), with a level, by autocorrelation of a low-passed history.
#pragma once

#include <vector>

#include "audio/vocal/IIR4PoleFilter.h"

class PitchDetector {
 public:
  explicit PitchDetector(int sampleRate);
  PitchDetector(const PitchDetector&) = delete;
  PitchDetector& operator=(const PitchDetector&) = delete;

  // Rates below kMinRate cannot be decimated: the detector then hears nothing.
  static constexpr int kMinRate = 6000;
  // Discards the history when the rate changes.
  void SetSampleRate(int rate);
  void AnalyzeBlock(const short* samples, int count, float& pitch, float& level);

  int SampleRate() const { return mSampleRate; }
  int BufferLength() const { return mBufLen; }
  int Decimation() const { return mDecimation; }
  int MinPeriod() const { return mMinPeriod; }
  float LastPitch() const { return mPitch; }
  float LastPeriod() const { return mPeriod; }
  float LastLevel() const { return mLevel; }

 private:
  void Allocate(int rate);
  void AddSamples(const short* samples, int count);
  void Autocorrelate();
  int FindCCPeak() const;
  float RefinePeriod2(int p) const;

  IIR4PoleFilter mFilter;
  int mSampleRate = 0;
  int mBufLen = 0;      // N: two periods of the lowest pitch, in decimated samples
  int mDecimation = 0;  // D
  int mMinPeriod = 0;   // P: the period of the highest pitch, in decimated samples
  int mPhase = 0;       // where the next block stands in the decimation, 0 to D - 1
  std::vector<float> mHistory;      // X: the newest N filtered, decimated samples, oldest first
  std::vector<float> mEnergy;       // E[i] = X[0]² + ... + X[i]²
  std::vector<float> mCorrelation;  // C[L] over the first half window; lags from N/2 stay 0
  float mPitch = 0;
  float mPeriod = 0;
  float mLevel = 0;
};
