// VocalScoreHistory: how well one singer has lately matched one vocal part: a ring of the last 20
// frame hit qualities, taken at most once every 50 ms (about the last second), with the octave
// offset last found for the singer on that part.
#pragma once

#include <array>
#include <cstddef>

class VocalScoreHistory {
 public:
  static constexpr int kNumSamples = 20;
  static constexpr float kSampleSpacingMs = 50.0f;

  VocalScoreHistory(int part = 0, int singer = 0) : mPart(part), mSinger(singer) {}

  // Dropped when it comes less than 50 ms after the last sample taken.
  void AddScore(float ms, float hit);
  // Multiplies the newest sample, once: the part a singer already sings weighs more.
  void BiasLastScore(float factor);
  // The sum of the ring; ms is not used.
  float CalculateSum(float ms) const;
  void SetOctaveOffset(int octaves) { mOctaveOffset = octaves; }
  int GetOctaveOffset() const { return mOctaveOffset; }
  void Reset();

  int Part() const { return mPart; }
  int Singer() const { return mSinger; }
  const std::array<float, kNumSamples>& Samples() const { return mSamples; }

 private:
  float mLastSampleMs = 0.0f;
  std::array<float, kNumSamples> mSamples{};
  int mWriteIndex = 0;
  int mPart;
  int mSinger;
  int mOctaveOffset = 0;
  bool mUnbiasedPending = false;
};
