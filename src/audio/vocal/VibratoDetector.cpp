// VibratoDetector: extrema of the smoothed pitch, and the test that five in a row are vibrato.
#include "audio/vocal/VibratoDetector.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kSmoothing = 0.3f;
constexpr int kMinGap = 3;  // frames between neighbouring extrema
constexpr int kMaxGap = 8;
constexpr int kGapSpread = 2;  // frames a gap may stray from the mean gap
constexpr float kMinSwing = 0.1f;  // semitones between neighbouring extrema
constexpr float kMaxSwing = 1.2f;
}  // namespace

VibratoDetector::VibratoDetector(int param0, int param1) : mParam0(param0), mParam1(param1) {}

int VibratoDetector::Analyze(float pitch) {
  if (pitch == 0) {
    mFrame++;
    return 0;
  }
  int result = 0;
  mSmoothed = kSmoothing * pitch + (1 - kSmoothing) * mSmoothed;
  bool peak = mPrevSmoothed > mSmoothed && mPrevSmoothed > mPrev2Smoothed;
  bool trough = mPrevSmoothed < mSmoothed && mPrevSmoothed < mPrev2Smoothed;
  if (peak || trough) {
    mRing[mNumExtrema % kExtrema] = {mFrame, mPrevSmoothed};
    mNumExtrema++;
    int span = Detect();
    if (span > 0) {
      result = std::min(mFrame - mLastDetection, span);
      mLastDetection = mFrame;
    }
  }
  mPrev2Smoothed = mPrevSmoothed;
  mPrevSmoothed = mSmoothed;
  mFrame++;
  return result;
}

int VibratoDetector::Detect() {
  // Oldest first: the slot the next extremum will replace.
  Extremum e[kExtrema];
  for (int i = 0; i < kExtrema; i++) e[i] = mRing[(mNumExtrema + i) % kExtrema];
  int gaps[kExtrema - 1];
  int sum = 0;
  for (int i = 0; i < kExtrema - 1; i++) {
    gaps[i] = e[i + 1].mFrame - e[i].mFrame;
    sum += gaps[i];
    float swing = std::fabs(e[i + 1].mPitch - e[i].mPitch);
    if (gaps[i] < kMinGap || gaps[i] > kMaxGap || !(swing >= kMinSwing && swing <= kMaxSwing)) return 0;
  }
  float mean = float(sum) / float(kExtrema - 1);
  for (int gap : gaps) {
    if (std::fabs(float(gap) - mean) > kGapSpread) return 0;
  }
  return sum;
}
