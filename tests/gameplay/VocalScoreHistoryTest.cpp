// Vocal score histories: samples at least 50 ms apart, the ring of 20, the bias of the newest
// sample once, and the reset.
#include "gameplay/VocalScoreHistory.h"

#include <gtest/gtest.h>

TEST(VocalScoreHistory, SamplesAreTakenAtMostEvery50Ms) {
  VocalScoreHistory h(1, 2);
  EXPECT_EQ(h.Part(), 1);
  EXPECT_EQ(h.Singer(), 2);
  h.AddScore(40.0f, 1.0f);  // within 50 ms of the start
  EXPECT_EQ(h.CalculateSum(0), 0.0f);
  h.AddScore(100.0f, 0.5f);
  h.AddScore(149.9f, 0.5f);  // 49.9 ms later: dropped
  EXPECT_EQ(h.CalculateSum(0), 0.5f);
  h.AddScore(150.0f, 0.25f);  // 50.0 ms later: taken
  EXPECT_EQ(h.CalculateSum(0), 0.75f);
}

TEST(VocalScoreHistory, TheTwentyFirstSampleOverwritesTheFirst) {
  VocalScoreHistory h;
  for (int i = 0; i < 20; i++) h.AddScore(100.0f + 50.0f * float(i), i == 0 ? 1.0f : 0.5f);
  EXPECT_FLOAT_EQ(h.CalculateSum(0), 1.0f + 19 * 0.5f);
  h.AddScore(1100.0f, 0.0f);
  EXPECT_FLOAT_EQ(h.CalculateSum(0), 19 * 0.5f);
  EXPECT_EQ(h.Samples()[0], 0.0f);
}

TEST(VocalScoreHistory, TheNewestSampleIsBiasedOnce) {
  VocalScoreHistory h;
  h.AddScore(100.0f, 0.8f);
  h.BiasLastScore(1.25f);
  h.BiasLastScore(1.25f);  // once only
  EXPECT_FLOAT_EQ(h.CalculateSum(0), 1.0f);  // a biased sample can pass 1
  // A dropped sample leaves the one before it biased already: nothing more.
  h.AddScore(120.0f, 0.4f);
  h.BiasLastScore(2.0f);
  EXPECT_FLOAT_EQ(h.CalculateSum(0), 1.0f);
  // The newest sample of a ring that has just wrapped is the last slot.
  for (int i = 1; i < 20; i++) h.AddScore(100.0f + 50.0f * float(i), 0.1f);
  h.BiasLastScore(10.0f);
  EXPECT_FLOAT_EQ(h.Samples()[19], 1.0f);
  h.SetOctaveOffset(-1);
  h.Reset();
  EXPECT_EQ(h.CalculateSum(0), 0.0f);
  EXPECT_EQ(h.GetOctaveOffset(), 0);
  h.BiasLastScore(3.0f);  // nothing pending
  h.AddScore(49.0f, 1.0f);  // the time is back at 0
  EXPECT_EQ(h.CalculateSum(0), 0.0f);
}
