// A part and a singer scored together frame by frame by the vocal player over a short song, the
// singer's pitch a synthetic track (the part's own, shifted): the phrase ratings and the points
// they pay with the phrase streak, octave folding of a singer an octave low, a singer too far off
// to be given the part, and frames that allocate nothing but their relays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gameplay/AllocationCounter.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "gameplay/VocalTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"

namespace {
constexpr float kVocalScoringFrame = 1000.0f / 60.0f;

struct Sung {
  std::vector<int> mRatings;
  float mScore = 0;
  long mAllocations = 0;
  int mRelays = 0;
  std::vector<float> mFractions;
};

// Three phrases of two flat notes each; the singer follows the part shifted by offset semitones.
Sung Sing(float offset, int difficulty = 3, const std::string& config = VocalTestConfig()) {
  VocalWorld world(config);
  // However badly the phrases go, the singer sings to the end.
  world.mSet.mNoFail = true;
  VocalSong song;
  VocalChartTrack t = song.Track("PART VOCALS");
  t.Phrase(1000, 2000).Phrase(3000, 2000).Phrase(5000, 2000);
  t.Sing(1200, 600, 60).Sing(2000, 800, 62).Sing(3200, 800, 64).Sing(4200, 600, 65);
  t.Sing(5200, 800, 67).Sing(6200, 600, 64);
  song.Load(8000);
  VocalPlayer& player = world.SingerOnStage(1, difficulty);
  Singer& singer = *player.GetSinger(0);
  singer.SetAutoplayToPart(0);
  singer.SetAutoplayOffset(offset);
  Sung sung;
  sung.mRatings.reserve(8);
  sung.mFractions.reserve(8);
  world.Frame(0);
  auto relays = [] { return AllRelays(); };
  for (float ms = kVocalScoringFrame; ms < 8000; ms += kVocalScoringFrame) {
    VocalPart& part = *player.GetPart(0);
    float frac = part.FramePhraseMeterFrac();
    const int before = relays();
    int rating;
    long allocations;
    {
      AllocationCounter counter;
      rating = world.Frame(ms);
      allocations = counter.Count();
    }
    // The relays' messages are made as they are sent; any other frame makes nothing.
    if (relays() == before) sung.mAllocations += allocations;
    sung.mRelays += relays() - before;
    if (rating != -2 && part.GetOverallPartHitPercentage() > 0) sung.mFractions.push_back(frac);
    if (rating >= 0) sung.mRatings.push_back(rating);
  }
  sung.mScore = float(player.GetScore());
  return sung;
}
}  // namespace

TEST(VocalScoring, PhrasesAreRatedAndPaidByHowWellTheSingerMetTheNotes) {
  // The heaps' build counts no allocations here; the sanitizers' build does.
  if (!AllocationCounter::Counts()) std::printf("the frames' allocations are not counted in this build\n");
  struct Case {
    float offset;
    std::vector<int> ratings;
    float low, high;  // the phrases' fractions
  } cases[] = {
      // On pitch: short of 1.0 only by the ramp of each note's first frames.
      {0.0f, {4, 4, 4}, 0.9f, 1.0f},
      // An octave low folds up onto the notes and scores as on pitch.
      {-12.0f, {4, 4, 4}, 0.9f, 1.0f},
      // Half a semitone off scores 0.1^0.25 = 0.56 a frame.
      {0.5f, {3, 3, 3}, 0.5f, 0.6f},
      // Beyond the pitch margin the singer is given no part.
      {1.5f, {0, 0, 0}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Sung sung = Sing(c.offset);
    EXPECT_EQ(sung.mRatings, c.ratings) << c.offset;
    float paid = 0;
    int streak = 0;
    for (size_t i = 0; i < sung.mFractions.size(); i++) {
      const float f = sung.mFractions[i];
      EXPECT_GE(f, c.low) << c.offset;
      EXPECT_LE(f, c.high) << c.offset;
      // Each phrase pays its share of the phrase value, rounded once, at the phrase streak's
      // multiplier: one more for each well sung phrase before it.
      paid += float(int(1000 * f + 0.5f)) * float(std::min(streak + 1, 4));
      streak = c.ratings[i] >= 4 ? streak + 1 : 0;
    }
    EXPECT_NEAR(sung.mScore, paid, 4.0f) << c.offset;
    // Every packet period the state goes out.
    EXPECT_GT(sung.mRelays, 70) << c.offset;
    if (AllocationCounter::Counts()) { EXPECT_EQ(sung.mAllocations, 0) << c.offset; }
  }
}

TEST(VocalScoring, TheShippedKeysRateAWellSungPhraseAtEveryDifficulty) {
  // The scoring tree as tqgame.dta takes it in, with the parser's settings.
  const std::string shipped = ShippedScoringConfig() + SourceDataText("config/tqgame.dta");
  for (int d = 0; d < 4; d++) {
    NoticeCatcher notices;
    EXPECT_EQ(Sing(0.0f, d, shipped).mRatings, (std::vector<int>{4, 4, 4})) << d;
    EXPECT_EQ(Sing(-12.0f, d, shipped).mRatings, (std::vector<int>{4, 4, 4})) << d;
    EXPECT_FALSE(notices.Saw("scoring vocals")) << d;
    EXPECT_FALSE(notices.Saw("game:")) << d;
  }
}
