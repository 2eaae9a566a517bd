/*
 * Feeds sine tones through PitchShifter and measures what comes out, then checks that settings
 * read back and that Clear drops buffered samples. Shift does the streaming: it puts a block in,
 * drains what is ready and gathers it as floats for ToneFrequency and Rms.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sdk/pitch/PitchShifter.h"
#include "support/PumpedAudio.h"

namespace {
constexpr int kPitchShifterRate = 32000;

// A 440 Hz tone through the shifter in blocks of 1024 samples, as the voices feed it.
std::vector<float> Shift(double pitch) {
  PitchShifter shifter;
  shifter.SetSampleRate(kPitchShifterRate);
  shifter.SetChannels(1);
  shifter.SetPitch(pitch);
  std::vector<int16_t> tone = Sine(440, kPitchShifterRate, 2 * kPitchShifterRate);
  std::vector<float> out;
  short block[1024];
  // Only whole blocks go in: 64000 samples make 62 blocks, or 63488 samples, and the last 512 are
  // left out.
  for (size_t at = 0; at + 1024 <= tone.size(); at += 1024) {
    shifter.PutSamples(tone.data() + at, 1024);
    int n;
    // One block put in may yield no output or several reads, so it is drained until nothing is
    // ready.
    while ((n = shifter.ReceiveSamples(block, 1024)) > 0) {
      for (int i = 0; i < n; i++) out.push_back(float(block[i]) / 32768.0f);
    }
  }
  return out;
}

TEST(PitchShifter, ShiftsTheToneByThePitchFactor) {
  for (double pitch : {1.0, 2.0, 0.5, 1.5}) {
    std::vector<float> out = Shift(pitch);
    // This also shows that the length is kept: plain resampling at pitch 2.0 would leave 63488 / 2
    // = 31744 samples, too few. It guards the iterators below as well.
    ASSERT_GT(out.size(), size_t(kPitchShifterRate)) << pitch;
    // Skips the first 8000 samples, where the shifter is still starting up.
    std::vector<float> middle(out.begin() + kPitchShifterRate / 4, out.begin() + kPitchShifterRate);
    EXPECT_NEAR(ToneFrequency(middle, kPitchShifterRate) / (440 * pitch), 1.0, 0.01) << pitch;
    EXPECT_GT(Rms(middle), 0.2) << pitch;
  }
}

TEST(PitchShifter, SettingsReachTheLibraryAndClearEmptiesIt) {
  PitchShifter shifter;
  shifter.SetSampleRate(kPitchShifterRate);
  struct Case {
    PitchShifter::Setting mSetting;
    int mValue;
  } cases[] = {{PitchShifter::kUseAAFilter, 1}, {PitchShifter::kAAFilterLength, 32},
               {PitchShifter::kSequenceMs, 82}, {PitchShifter::kSeekWindowMs, 14},
               {PitchShifter::kOverlapMs, 12},  {PitchShifter::kUseQuickSeek, 0}};
  for (const Case& c : cases) {
    shifter.SetSetting(c.mSetting, c.mValue);
    EXPECT_EQ(shifter.GetSetting(c.mSetting), c.mValue) << c.mSetting;
  }
  shifter.SetPitch(2.0);
  std::vector<int16_t> tone = Sine(440, kPitchShifterRate, kPitchShifterRate);
  shifter.PutSamples(tone.data(), kPitchShifterRate);
  EXPECT_GT(shifter.NumSamples(), 0);
  shifter.Clear();
  EXPECT_EQ(shifter.NumSamples(), 0);
}
}  // namespace
