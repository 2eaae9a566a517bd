// VocalScoreHistory: the ring of hit qualities.
#include "gameplay/VocalScoreHistory.h"

// After a sample at 1000 ms, one at 1049 is dropped and one at 1050 is taken.
void VocalScoreHistory::AddScore(float ms, float hit) {
  if (ms < mLastSampleMs + kSampleSpacingMs) return;
  mSamples[size_t(mWriteIndex)] = hit;
  mWriteIndex = (mWriteIndex + 1) % kNumSamples;
  mLastSampleMs = ms;
  mUnbiasedPending = true;
}

void VocalScoreHistory::BiasLastScore(float factor) {
  if (!mUnbiasedPending) return;
  mUnbiasedPending = false;
  // The write index points one past the newest sample, so 0 wraps back to 19. The pending flag
  // cleared above blocks a second bias until AddScore takes another sample.
  int newest = mWriteIndex == 0 ? kNumSamples - 1 : mWriteIndex - 1;
  mSamples[size_t(newest)] *= factor;
}

float VocalScoreHistory::CalculateSum(float) const {
  float sum = 0.0f;
  for (float s : mSamples) sum += s;
  return sum;
}

void VocalScoreHistory::Reset() {
  mLastSampleMs = 0.0f;
  mWriteIndex = 0;
  mOctaveOffset = 0;
  mUnbiasedPending = false;
  mSamples.fill(0.0f);
}
