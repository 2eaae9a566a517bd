#include "audio/vocal/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/Rand.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "support/Tones.h"

namespace {
double HzNote(double hz) { return 69 + 12 * std::log2(hz / 440); }

std::vector<short> Sine(double hz, double amplitude, int rate, int count) {
  return MakeTone({HzNote(hz), Timbre::kSine, amplitude}, rate, count);
}

struct Result {
  float mPitch = 0;
  float mLevel = 0;
};

// Feeds the samples in blocks of the size; the last block's result.
Result Feed(PitchDetector& d, const std::vector<short>& s, int block) {
  Result r;
  for (size_t at = 0; at < s.size(); at += size_t(block)) {
    int n = int(std::min(s.size() - at, size_t(block)));
    d.AnalyzeBlock(s.data() + at, n, r.mPitch, r.mLevel);
  }
  return r;
}

// Sets a global script variable for the life of the test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const DataNode& value) : mVar(DataVariable(Symbol(name))), mOld(*mVar) {
    *mVar = value;
  }
  ~ScopedVariable() { *mVar = mOld; }

 private:
  DataNode* mVar;
  DataNode mOld;
};
}  // namespace

TEST(PitchDetector, RatesSetTheDecimationPeriodAndHistory) {
  struct Case {
    int mRate, mDecimation, mMinPeriod, mBufLen;
  } cases[] = {{11025, 1, 8, 352}, {16000, 2, 6, 256}, {48000, 8, 4, 192}, {6000, 1, 4, 192}};
  for (const Case& c : cases) {
    PitchDetector d(c.mRate);
    EXPECT_EQ(d.Decimation(), c.mDecimation) << c.mRate;
    EXPECT_EQ(d.MinPeriod(), c.mMinPeriod) << c.mRate;
    EXPECT_EQ(d.BufferLength(), c.mBufLen) << c.mRate;
  }
}

TEST(PitchDetector, SilenceHasNoLevelAndNoPitch) {
  PitchDetector d(11025);
  std::vector<short> zeros(184, 0);
  for (int i = 0; i < 5; i++) {
    Result r = Feed(d, zeros, 184);
    EXPECT_EQ(r.mLevel, 0);
    EXPECT_EQ(r.mPitch, 0);
  }
  float pitch = 1, level = 1;
  d.AnalyzeBlock(zeros.data(), 0, pitch, level);
  EXPECT_EQ(pitch, 0);
  EXPECT_EQ(level, 0);
}

// A 220 Hz sine of amplitude 10000 settles at note 57 whatever the blocks, at both rates (at 16000
// the period is a fraction of a decimated sample).
TEST(PitchDetector, A220HzSineSettlesAtNote57) {
  for (int rate : {11025, 16000}) {
    std::vector<short> sine = Sine(220, 10000, rate, rate / 2);
    for (int block : {92, 184, 300, 368}) {
      PitchDetector d(rate);
      Result r = Feed(d, sine, block);
      EXPECT_NEAR(r.mPitch, 57.0, 0.02) << rate << " Hz in blocks of " << block;
      EXPECT_GT(r.mLevel, 25);
      EXPECT_NEAR(d.LastPeriod(), float(rate / d.Decimation()) / 220, 0.04) << rate;
    }
  }
}

// The level is about amplitude / √(2N): below 25 nothing is voiced, whatever the frequency.
TEST(PitchDetector, QuietVoiceIsNotVoiced) {
  struct Case {
    int mRate;
    double mHz, mAmplitude;
    bool mVoiced;
  } cases[] = {
      {11025, 220, 500, false}, {11025, 600, 500, false}, {11025, 110, 400, false}, {16000, 220, 500, false},
      {11025, 220, 1000, true}, {11025, 600, 1000, true}, {16000, 220, 1000, true},
  };
  for (const Case& c : cases) {
    PitchDetector d(c.mRate);
    Result r = Feed(d, Sine(c.mHz, c.mAmplitude, c.mRate, c.mRate / 4), 184);
    EXPECT_GT(r.mLevel, 0);
    EXPECT_EQ(r.mLevel >= 25, c.mVoiced) << c.mHz << " Hz at " << c.mAmplitude << ": level " << r.mLevel;
    if (c.mVoiced) {
      EXPECT_NEAR(r.mPitch, HzNote(c.mHz), 0.1) << c.mHz;
    } else {
      EXPECT_EQ(r.mPitch, 0) << c.mHz << " Hz at " << c.mAmplitude;
    }
  }
}

// A block longer than the history keeps only its newest N decimated samples, skipping the older
// ones in whole decimation steps: the detector ends exactly as one given only the kept tail, and
// stays so over later blocks of odd sizes.
TEST(PitchDetector, BlocksLongerThanTheHistoryKeepTheNewestSamples) {
  for (int rate : {11025, 16000}) {
    SCOPED_TRACE(rate);
    std::vector<short> noise(8192);
    Rand rand(7);
    for (short& s : noise) s = short(rand.Int(-20000, 20000));
    std::vector<short> tone = Sine(220, 10000, rate, 12000);
    std::vector<short> block(noise.begin(), noise.begin() + 8192 - 600);
    block.insert(block.end(), tone.begin(), tone.begin() + 600);

    PitchDetector whole(rate);
    Result a;
    whole.AnalyzeBlock(block.data(), int(block.size()), a.mPitch, a.mLevel);
    EXPECT_NEAR(a.mPitch, 57.0, 0.05);

    int kept = whole.BufferLength() * whole.Decimation();
    PitchDetector tail(rate);
    Result b;
    tail.AnalyzeBlock(block.data() + block.size() - size_t(kept), kept, b.mPitch, b.mLevel);
    EXPECT_EQ(a.mPitch, b.mPitch);
    EXPECT_EQ(a.mLevel, b.mLevel);

    size_t at = 600;
    for (int n : {7, 183, 1, 8193, 91, 300}) {
      whole.AnalyzeBlock(tone.data() + at, n, a.mPitch, a.mLevel);
      tail.AnalyzeBlock(tone.data() + at, n, b.mPitch, b.mLevel);
      at += size_t(n);
      EXPECT_EQ(a.mPitch, b.mPitch) << "after a block of " << n;
      EXPECT_EQ(a.mLevel, b.mLevel) << "after a block of " << n;
    }
  }
}

TEST(PitchDetector, AnEmptyBlockRepeatsTheAnalysisAndARateChangeForgets) {
  PitchDetector d(11025);
  Result r = Feed(d, Sine(330, 8000, 11025, 2000), 184);
  ASSERT_GT(r.mPitch, 0);
  float pitch = 0, level = 0;
  d.AnalyzeBlock(nullptr, 0, pitch, level);
  EXPECT_EQ(pitch, r.mPitch);
  EXPECT_EQ(level, r.mLevel);
  d.SetSampleRate(11025);  // unchanged: the history stays
  d.AnalyzeBlock(nullptr, 0, pitch, level);
  EXPECT_EQ(pitch, r.mPitch);
  d.SetSampleRate(16000);
  d.AnalyzeBlock(nullptr, 0, pitch, level);
  EXPECT_EQ(pitch, 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(d.BufferLength(), 256);
}

// The noise a microphone stand-in delivers is never taken for a voice.
TEST(PitchDetector, WhiteNoiseIsNeverVoiced) {
  for (int rate : {11025, 16000}) {
    PitchDetector d(rate);
    Rand rand(113831);
    std::vector<short> block(184);
    for (int i = 0; i < 300; i++) {
      for (short& s : block) s = short(rand.Int(-32000, 32000));
      float pitch = 0, level = 0;
      d.AnalyzeBlock(block.data(), int(block.size()), pitch, level);
      ASSERT_EQ(pitch, 0) << rate << " Hz, block " << i;
      ASSERT_GT(level, 25);
    }
  }
}

// "minperiod" and "numpeaksmin" are read at every search: a short period with few candidates and
// a correlation below 0.99 is refused, one at or above 0.99 is not.
TEST(PitchDetector, ShortPeriodRejectionFollowsTheScriptVariables) {
  const int rate = 11025;
  std::vector<short> clean = Sine(300, 8000, rate, 4000);
  std::vector<short> noisy = MakeTone({HzNote(300), Timbre::kSine, 8000, 10, 3}, rate, 4000);
  {
    PitchDetector d(rate);
    EXPECT_NEAR(Feed(d, noisy, 184).mPitch, HzNote(300), 0.3);
  }
  {
    ScopedVariable minPeriod("minperiod", 1000);
    ScopedVariable numPeaks("numpeaksmin", 1000);
    PitchDetector d(rate);
    EXPECT_EQ(Feed(d, noisy, 184).mPitch, 0);
    PitchDetector sure(rate);
    EXPECT_NEAR(Feed(sure, clean, 184).mPitch, HzNote(300), 0.1);
  }
  {
    // Values of the wrong kind count as unset.
    ScopedVariable minPeriod("minperiod", Symbol("many"));
    PitchDetector d(rate);
    EXPECT_NEAR(Feed(d, noisy, 184).mPitch, HzNote(300), 0.3);
  }
}

// Below 6000 samples a second there is no decimation: the detector says so and hears nothing.
TEST(PitchDetector, RatesTooLowToDecimateAreRefused) {
  for (int rate : {5999, 0, -11025}) {
    NoticeCatcher notices;
    PitchDetector d(rate);
    EXPECT_TRUE(notices.Saw("below 6000")) << rate;
    std::vector<short> sine = Sine(220, 10000, 11025, 1000);
    float pitch = 1, level = 1;
    d.AnalyzeBlock(sine.data(), int(sine.size()), pitch, level);
    EXPECT_EQ(pitch, 0);
    EXPECT_EQ(level, 0);
  }
  PitchDetector d(4000);
  d.SetSampleRate(11025);
  Result r = Feed(d, Sine(220, 10000, 11025, 2000), 184);
  EXPECT_NEAR(r.mPitch, 57.0, 0.05);
}
