#include "audio/vocal/VibratoDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double kVibratoPi = 3.14159265358979323846;
constexpr int kSteady = 40;  // frames of a held note before the swing starts

// A held note, then a swing of the amplitude (semitones) with extrema every halfPeriod frames.
std::vector<float> Swing(double amplitude, int halfPeriod, int frames) {
  std::vector<float> p;
  for (int i = 0; i < kSteady; i++) p.push_back(60);
  for (int i = 0; i < frames; i++) p.push_back(float(60 + amplitude * std::sin(kVibratoPi * i / halfPeriod + 0.3)));
  return p;
}

struct Find {
  int mFrame;
  int mValue;
};

std::vector<Find> Finds(VibratoDetector& v, const std::vector<float>& pitches) {
  std::vector<Find> finds;
  for (size_t i = 0; i < pitches.size(); i++) {
    if (int r = v.Analyze(pitches[i])) finds.push_back({int(i), r});
  }
  return finds;
}
}  // namespace

// Found at the fifth extremum with the span of the five (four gaps); later finds give the frames
// since the previous one, one a half period.
TEST(VibratoDetector, RegularSwingsAreFoundAtTheFifthExtremum) {
  struct Case {
    double mAmplitude;
    int mHalfPeriod;
  } cases[] = {{0.5, 5}, {0.5, 3}, {0.5, 8}, {0.3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mHalfPeriod);
    VibratoDetector v(1, 2);
    std::vector<Find> finds = Finds(v, Swing(c.mAmplitude, c.mHalfPeriod, 20 * c.mHalfPeriod));
    ASSERT_GE(finds.size(), 10u);
    // The onset of the swing may move its first extremum by a frame.
    EXPECT_NEAR(finds[0].mValue, 4 * c.mHalfPeriod, 1);
    if (c.mHalfPeriod == 5) { EXPECT_EQ(finds[0].mValue, 20); }
    // The swing's first extremum comes within its first half period.
    EXPECT_GE(finds[0].mFrame, kSteady + 4 * c.mHalfPeriod);
    EXPECT_LE(finds[0].mFrame, kSteady + 6 * c.mHalfPeriod);
    for (size_t i = 1; i < finds.size(); i++) {
      EXPECT_EQ(finds[i].mFrame - finds[i - 1].mFrame, c.mHalfPeriod);
      EXPECT_EQ(finds[i].mValue, c.mHalfPeriod);
    }
    EXPECT_EQ(v.Frame(), kSteady + 20 * c.mHalfPeriod);
    EXPECT_EQ(v.Param0(), 1);
    EXPECT_EQ(v.Param1(), 2);
  }
}

// Swings of the smoothed pitch wider than 1.2 or narrower than 0.1 semitones, or extrema more than
// 8 frames apart, are not vibrato.
TEST(VibratoDetector, SwingsTooWideTooNarrowOrTooSlowAreNot) {
  struct Case {
    double mAmplitude;
    int mHalfPeriod;
  } cases[] = {{1.5, 5}, {0.05, 5}, {0.5, 9}, {0.5, 12}, {0.5, 2}};
  for (const Case& c : cases) {
    VibratoDetector v(0, 0);
    EXPECT_TRUE(Finds(v, Swing(c.mAmplitude, c.mHalfPeriod, 200)).empty())
        << c.mAmplitude << " semitones every " << c.mHalfPeriod << " frames";
  }
}

// Unvoiced frames count as frames but neither record extrema nor move the smoothing: the finds
// stay at the same voiced frames, and a find's frames since the previous one include them.
TEST(VibratoDetector, UnvoicedFramesOnlyAdvanceTheCounter) {
  std::vector<float> voiced = Swing(0.5, 5, 100);
  VibratoDetector plain(0, 0);
  std::vector<Find> expect = Finds(plain, voiced);
  ASSERT_GE(expect.size(), 5u);

  std::vector<float> gappy;
  std::vector<int> voicedIndex;  // per frame of gappy: the voiced frame it is, or -1
  for (size_t i = 0; i < voiced.size(); i++) {
    if (i > kSteady && i % 17 == 0) {
      gappy.push_back(0);
      voicedIndex.push_back(-1);
    }
    gappy.push_back(voiced[i]);
    voicedIndex.push_back(int(i));
  }
  VibratoDetector v(0, 0);
  std::vector<Find> got = Finds(v, gappy);
  ASSERT_EQ(got.size(), expect.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(voicedIndex[size_t(got[i].mFrame)], expect[i].mFrame);
    if (i > 0) { EXPECT_EQ(got[i].mValue, got[i].mFrame - got[i - 1].mFrame); }
  }
  EXPECT_EQ(v.Frame(), int(gappy.size()));
}
