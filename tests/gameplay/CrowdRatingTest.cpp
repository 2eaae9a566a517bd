// The crowd meter: its running average over the range, the free ride, the set without a crowd
// meter, the display mapping and the crowd's excitement.
#include <gtest/gtest.h>

#include <memory>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Scoring.h"
#include "gameplay/SessionDoubles.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {

// Range 0.4 to 0.8; the display maps [0.2, 1] onto [0, 1]; the free ride lasts a tenth of the song.
const char* kConfig =
    "(story (default_difficulty 0))"
    "(scoring"
    "  (star_power (recharge_rate 0) (star_phrase 0) (common_phrase 0) (fill_boost 0) (whammy_rate 0)"
    "    (ready_level 0) (multiplier 0) (crowd_boost 0))"
    "  (points) (error_class (good 60) (perfect 30)) (streaks (multipliers) (energy))"
    "  (unison_phrase (reward 1) (penalty 1))"
    "  (crowd"
    "    (2"
    "      (default (lose_level 0.2) (range 0.4 0.8) (note_weight 0.5) (phrase_weight 0.25)"
    "        (initial_display_level 0.5) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "        (free_ride 0.1))"
    "      (vocals (lose_level 0.0) (range 0.0 1.0) (note_weight 0.1) (phrase_weight 1.0)"
    "        (initial_display_level 1.0) (great_level 0.8) (okay_level 0.6) (bad_level 0.4) (warning_level 0.3)"
    "        (free_ride 0.0)))))";

class CrowdRatingTest : public testing::Test {
 protected:
  CrowdRatingTest() {
    DataArray* macros = DataReadString("#define TRACK_SYMBOLS (drum bass guitar vocals none)\n");
    if (macros) macros->Release();
    mScoring = std::make_unique<Scoring>();
    mCrowd = std::make_unique<CrowdRating>(nullptr, kDifficultyHard);
    MetaPerformer::SetCurrent(&mSet);
  }
  ~CrowdRatingTest() override { MetaPerformer::SetCurrent(nullptr); }

  ScopedConfig mConfig{kConfig};
  PerformerDouble mSet;
  std::unique_ptr<Scoring> mScoring;
  std::unique_ptr<CrowdRating> mCrowd;
};

}  // namespace

TEST_F(CrowdRatingTest, StartsAtItsInitialDisplayLevel) {
  EXPECT_TRUE(mCrowd->IsActive());
  EXPECT_FLOAT_EQ(mCrowd->GetDisplayValue(), 0.5f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.6f);       // 0.2 + 0.5 × 0.8
  EXPECT_FLOAT_EQ(mCrowd->GetRawRating(), 0.64f);  // 0.4 + 0.6 × 0.4
  // Below 1 at the start, yet the lowest value after a reset is 1.
  EXPECT_FLOAT_EQ(mCrowd->GetLowestValue(), 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetLoseLevel(), 0.2f);
}

TEST_F(CrowdRatingTest, HitsRunTheAverageUpToTheTopOfTheRange) {
  mCrowd->Poll(0.5f);
  // raw 0.64 → 0.82 ≥ 0.8: the value is 1 and the raw is pulled back to the top of the range.
  mCrowd->Update(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetRawRating(), 0.8f);
  EXPECT_FALSE(mCrowd->IsInWarning());
  // A scaled miss: weight 0.5 × 0.5; raw 0.8 × 0.75 = 0.6, value 0.5.
  mCrowd->Update(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(mCrowd->GetRawRating(), 0.6f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.5f);
  // A phrase weighs its own: 0.25; raw 0.45, value 0.125.
  mCrowd->UpdatePhrase(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.125f);
  EXPECT_TRUE(mCrowd->IsBelowLoseLevel());
  EXPECT_TRUE(mCrowd->IsInWarning());
  // Misses take the raw rating to 0, below the range: the value goes under 0.
  for (int i = 0; i < 40; i++) mCrowd->Update(0.0f, 1.0f);
  EXPECT_LT(mCrowd->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetLowestValue(), mCrowd->GetValue());
}

TEST_F(CrowdRatingTest, TheFreeRideHoldsTheMeterAtTheWarningLevel) {
  mCrowd->Poll(0.1f);
  EXPECT_TRUE(mCrowd->CantFailYet());
  for (int i = 0; i < 20; i++) mCrowd->Update(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.3f);
  EXPECT_FALSE(mCrowd->IsBelowLoseLevel());
  // The raw rating moved with the correction, so the fall resumes from there.
  EXPECT_FLOAT_EQ(mCrowd->GetRawRating(), 0.52f);
  mCrowd->Poll(0.11f);
  EXPECT_FALSE(mCrowd->CantFailYet());
  mCrowd->Update(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), -0.35f);  // raw 0.26
  EXPECT_TRUE(mCrowd->IsBelowLoseLevel());
}

TEST_F(CrowdRatingTest, ASetWithoutACrowdMeterOrAnInactiveMeterIgnoresResults) {
  mSet.mNoCrowdMeter = true;
  mCrowd->Update(0.0f, 1.0f);
  mCrowd->UpdatePhrase(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetDisplayValue(), 0.5f);
  mSet.mNoCrowdMeter = false;
  mCrowd->SetActive(false);
  mCrowd->Update(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.6f);
  // Setting the value still works while inactive.
  mCrowd->SetValue(0.9f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.9f);
  mCrowd->SetDisplayValue(0.0f);
  EXPECT_FLOAT_EQ(mCrowd->GetValue(), 0.2f);
  mCrowd->Reset();
  EXPECT_TRUE(mCrowd->IsActive());
  EXPECT_FLOAT_EQ(mCrowd->GetDisplayValue(), 0.5f);
}

TEST_F(CrowdRatingTest, TheDisplayValueSetsTheExcitement) {
  struct Case {
    float display;
    int excitement;
  } cases[] = {{-0.5f, 0}, {0.29f, 0}, {0.31f, 1}, {0.39f, 1}, {0.41f, 2}, {0.61f, 3}, {0.79f, 3}, {0.81f, 4}, {1.0f, 4}};
  for (const Case& c : cases) {
    mCrowd->SetDisplayValue(c.display);
    EXPECT_NEAR(mCrowd->GetDisplayValue(), c.display, 1e-6f);
    EXPECT_EQ(mCrowd->GetExcitement(), c.excitement) << c.display;
  }
  struct Level {
    int level;
    float threshold;
  } levels[] = {{0, 0.3f}, {1, 0.4f}, {2, 0.6f}, {3, 0.8f}, {4, 1.0f}, {-1, 1.0f}};
  for (const Level& l : levels) EXPECT_FLOAT_EQ(mCrowd->GetThreshold(l.level), l.threshold) << l.level;
}

TEST_F(CrowdRatingTest, AUsersInstrumentHasItsOwnEntry) {
  BandUserMgr users;
  BandUserMgr* saved = TheBandUserMgr;
  TheBandUserMgr = &users;
  BandUser* singer = users.GetLocalBandUsers()[0];
  singer->SetTrackType(kTrackVocals);
  CrowdRating vocals(singer, kDifficultyHard);
  EXPECT_FLOAT_EQ(vocals.GetLoseLevel(), 0.0f);
  EXPECT_FLOAT_EQ(vocals.GetDisplayValue(), 1.0f);
  // A lose level of 1 leaves no room to display: the display reads 0, not a division.
  vocals.SetLoseLevel(1.0f);
  EXPECT_FLOAT_EQ(vocals.GetDisplayValue(), 0.0f);
  TheBandUserMgr = saved;
}

TEST_F(CrowdRatingTest, AMissingEntryIsReportedAndNeverFails) {
  NoticeCatcher notices;
  CrowdRating none(nullptr, kDifficultyEasy);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("the required key (scoring crowd 0) is missing"));
  none.Update(0.0f, 1.0f);
  EXPECT_FALSE(none.IsBelowLoseLevel());
}
