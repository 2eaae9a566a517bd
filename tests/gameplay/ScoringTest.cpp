// The scoring rules: points and their rounding, hit classes, streak multipliers and their caps,
// stars (exact thresholds, ineligible levels, the cached path), the score for stars, ratings,
// solo awards, crowd entries; the shipped rules complete, and a missing key named with its file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameConfig.h"
#include "gameplay/MultiplayerAnalyzer.h"
#include "gameplay/Scoring.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"

namespace {

// Read for its definitions, not for data: the fixture reads it alone and drops the result, while
// the shipped rules get it placed in front of their own text.
const char* kMacros =
    "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
    "#define DIFF_SYMBOLS (easy medium hard expert)\n";

// Three star levels, the third only from hard up; a bonus asked of levels 2 and 3.
const char* kScoring =
    "(story (default_difficulty 0))"
    "(scoring"
    "  (star_power (recharge_rate 0.1) (star_phrase 0.25) (common_phrase 0.2) (fill_boost 0.3)"
    "    (whammy_rate 0.034) (ready_level 0.5) (multiplier 2) (crowd_boost 0.4))"
    "  (points (drum (head 25) (tail 0)) (guitar (head 30) (tail 10)) (bass (head 20) (tail 13)) (keytar (head 99) (tail 99)))"
    "  (error_class (good 60) (perfect 30))"
    "  (streaks"
    "    (multipliers"
    "      (default (0 1) (10 2) (20 3) (30 4))"
    "      (bass (0 1) (10 2) (20 3) (30 4) (40 5) (50 6))"
    "      (late (5 1) (15 2))"
    "      (single (0 1)))"
    "    (energy (default (0 0.5))))"
    "  (unison_phrase (reward 1.5) (penalty 2.5))"
    "  (star_ratings"
    "    (band_thresholds ((guitar) 0.5 1.0 2.0) ((guitar drum) 0.25 0.5 1.0))"
    "    (difficulty_thresholds (0 0 2))"
    "    (bonus_thresholds 0.0 1.0 1.0)"
    "    (symbols (bronze silver gold)))"
    "  (crowd (3 (default (lose_level 0.2)) (vocals (lose_level 0.3))))"
    "  (solo (guitar (awards (50 10 ok) (90 50 great) (100 100 perfect)) (reward 1.25) (penalty 0.75))))";

// Gives each test a fresh Scoring built from kScoring. The members are built before the
// constructor's body runs, so the macros are read after mScoring exists.
class ScoringTest : public testing::Test {
 protected:
  ScoringTest() {
    // The text holds definitions and no data, so the result may be null and is checked before its
    // release.
    DataArray* macros = DataReadString(kMacros);
    if (macros) macros->Release();
  }
  // Must stay declared before mScoring: members are built in this order, and Scoring reads the
  // installed configuration as it is constructed. Destruction runs the other way, so the
  // configuration outlives the Scoring.
  ScopedConfig mConfig{kScoring};
  Scoring mScoring;
};

}  // namespace

TEST_F(ScoringTest, IsTheScoringWhileItLives) {
  EXPECT_EQ(TheScoring, &mScoring);
  const Scoring::StarPowerConfig& sp = mScoring.GetStarPowerConfig();
  EXPECT_FLOAT_EQ(sp.mWhammyRate, 0.034f);
  EXPECT_EQ(sp.mMultiplier, 2);
  EXPECT_FLOAT_EQ(sp.mCrowdBoost, 0.4f);
  EXPECT_FLOAT_EQ(mScoring.GetUnisonPhraseReward(), 1.5f);
  EXPECT_FLOAT_EQ(mScoring.GetUnisonPhrasePenalty(), 2.5f);
  {
    Scoring other;
    EXPECT_EQ(TheScoring, &other);
  }
  // The newest Scoring takes the global pointer and clears it when it ends. The pointer does not
  // go back to mScoring, which is still alive here, so code that nests two of them is left with
  // null.
  EXPECT_EQ(TheScoring, nullptr);
}

TEST_F(ScoringTest, HeadsTailsAndHitClasses) {
  EXPECT_EQ(mScoring.GetHeadPoints(kTrackGuitar), 30);
  EXPECT_EQ(mScoring.GetHeadPoints(kTrackDrum), 25);
  // Named by no instrument: the vocals stay at 0 and the keytar is not read.
  EXPECT_EQ(mScoring.GetHeadPoints(kTrackVocals), 0);
  EXPECT_EQ(mScoring.GetHeadPoints(kTrackNone), 0);
  struct Tail {
    TrackType track;
    int ticks;
    int points;
  } tails[] = {
      {kTrackGuitar, 960, 20},   // two beats
      {kTrackGuitar, 24, 1},     // 0.5 exactly: up
      {kTrackGuitar, 23, 0},     // 0.479: down
      {kTrackGuitar, -24, -1},   // -0.5 exactly: away from zero
      {kTrackGuitar, -23, 0},
      {kTrackBass, 240, 7},      // 6.5: up
      {kTrackDrum, 960, 0},
  };
  // Points are ticks / 480 times the track's tail number, rounded to the nearest whole with halves
  // going away from zero: for the bass, 240 / 480 × 13 = 6.5 gives 7.
  for (const Tail& t : tails) EXPECT_EQ(mScoring.GetTailPoints(t.track, t.ticks), t.points) << t.ticks;
  struct Hit {
    float error;
    int hitClass;
  } hits[] = {{0, 2}, {30, 2}, {30.01f, 1}, {60, 1}, {60.5f, 0}, {200, 0}};
  // Both limits are inclusive: an error up to 30 is class 2, up to 60 class 1, and anything beyond
  // is 0. So 30 is still perfect and 30.01 is merely good.
  for (const Hit& h : hits) EXPECT_EQ(mScoring.ClassifyHit(h.error), h.hitClass) << h.error;
}

TEST_F(ScoringTest, StreakMultipliersStepEveryTenNotesToTheirCap) {
  struct Case {
    const char* list;
    int streak;
    int mult;
    float partial;
  } cases[] = {
      {"guitar", 0, 1, 0.0f},  {"guitar", 9, 1, 0.9f},  {"guitar", 10, 2, 0.0f},
      {"guitar", 29, 3, 0.9f}, {"guitar", 30, 4, 1.0f}, {"guitar", 500, 4, 1.0f},
      {"bass", 30, 4, 0.0f},   {"bass", 49, 5, 0.9f},   {"bass", 50, 6, 1.0f},
      {"bass", 90, 6, 1.0f},
      // Below the first item's notes: no multiplier yet, the way to the first item.
      {"late", 2, 0, 0.4f},    {"late", 5, 1, 0.0f},    {"late", 15, 2, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mScoring.GetStreakMult(c.streak, Symbol(c.list)), c.mult) << c.list << " " << c.streak;
    // The fraction is the way from the current item's notes to the next one's: a guitar streak of
    // 29 is (29 - 20) / (30 - 20) = 0.9. On the last item there is no next, and the result stays
    // at 1.
    EXPECT_FLOAT_EQ(mScoring.GetPartialStreakFraction(c.streak, Symbol(c.list)), c.partial)
        << c.list << " " << c.streak;
  }
  // "guitar" has no list of its own: it is the default's.
  EXPECT_EQ(mScoring.GetStreakMultList("guitar")->mName, Symbol("default"));
  // The value is the note count of the list's second item, not the distance between items: "late"
  // starts at 5 and steps at 15, giving 15 rather than 10. With a single item there is no second,
  // hence 0.
  EXPECT_EQ(mScoring.GetNotesPerMultiplier("bass"), 10);
  EXPECT_EQ(mScoring.GetNotesPerMultiplier("late"), 15);
  EXPECT_EQ(mScoring.GetNotesPerMultiplier("single"), 0);
}

TEST(ScoringStreaks, WithNoListAtAllThereIsNoMultiplier) {
  std::vector<Scoring::StreakList> lists;
  // DataReadString wraps what it read in an outer array, so the "energy" list is its element 0.
  // The array is released before the lookups, so the lists must not depend on the caller's
  // reference.
  DataArray* a = DataReadString("(energy (bass (0 0.5) (8 1.0)))");
  Scoring::InitializeStreakList(lists, a->Array(0));
  a->Release();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_FLOAT_EQ(Scoring::GetStreakData(9, "bass", lists), 1.0f);
  // Neither a drum list nor a default exists here, so the value falls to 0 and the list lookup
  // below returns null; callers of GetStreakList have to allow for that.
  EXPECT_FLOAT_EQ(Scoring::GetStreakData(9, "drum", lists), 0.0f);
  EXPECT_EQ(Scoring::GetStreakList(lists, "drum"), nullptr);
}

TEST_F(ScoringTest, StarsCountEligibleLevelsAndTheWayToTheNext) {
  // Guitar, base 1000 points and 200 bonus: thresholds 500, 1200 (1000 + 200), 2200 (2000 + 200).
  struct Case {
    int score;
    bool useDifficulty;
    float stars;
  } cases[] = {
      {0, false, 0.0f},
      {250, false, 0.5f},              // half way to the lowest level
      {500, false, 1.0f},              // exactly at a threshold
      {850, false, 1.5f},              // half way from 500 to 1200
      {1200, false, 2.0f},
      {1700, false, 2.5f},
      {2200, false, 3.0f},             // the top level is exactly its number
      {9000, false, 3.0f},
      // The third level asks for hard: on medium it is neither reached nor the upper bound.
      {2200, true, 2.0f},
      {1700, true, 2.0f},
      {850, true, 1.5f},
  };
  // The globals point at locals until the end of the test. The checks are EXPECTs, which carry on
  // after a failure; an ASSERT would return early and leave the globals pointing at destroyed
  // objects.
  BandUserMgr users;
  BandUserMgr* saved = TheBandUserMgr;
  TheBandUserMgr = &users;
  GameConfig cfg;
  GameConfig* savedCfg = TheGameConfig;
  TheGameConfig = &cfg;
  LocalBandUser* guitarist = users.GetLocalBandUsers()[0];
  // Medium is 1 and the third level's difficulty threshold is 2, so that level counts when
  // useDifficulty is false and drops out when it is true.
  guitarist->SetDifficulty(kDifficultyMedium);
  users.SetSlot(guitarist->GetUserGuid(), 0);
  int guitar = 1 << kTrackGuitar;
  for (const Case& c : cases) {
    // A level's threshold is its band multiplier times the base plus its bonus multiplier times
    // the bonus: 2.0 × 1000 + 1.0 × 200 = 2200. Between two thresholds the stars grow linearly:
    // 1700 is 2 + (1700 - 1200) / 1000 = 2.5.
    EXPECT_FLOAT_EQ(mScoring.GetNumStarsFloat(c.score, guitar, 1000, 200, c.useDifficulty), c.stars)
        << c.score << " " << c.useDifficulty;
    Scoring::StarCache cache;
    mScoring.GetNumStarsFloatStore(c.score, guitar, 1000, 200, cache);
    // Three levels and one more: the thresholds come from an array whose element 0 is the
    // instrument list, so the levels start at index 1.
    EXPECT_EQ(cache.mCount, 4);
    EXPECT_FLOAT_EQ(Scoring::GetNumStarsFloatFast(c.score, 1000, 200, c.useDifficulty, cache), c.stars)
        << c.score;
  }
  // Whole stars truncate, with the difficulty asked.
  EXPECT_EQ(mScoring.GetNumStars(1199, guitar, 1000, 200), 1);
  EXPECT_EQ(mScoring.GetNumStars(5000, guitar, 1000, 200), 2);
  // The difficulty is looked up on each call, so the change takes effect at once: expert is 3,
  // above the 2 asked, and the third level opens.
  guitarist->SetDifficulty(kDifficultyExpert);
  EXPECT_EQ(mScoring.GetNumStars(5000, guitar, 1000, 200), 3);
  TheGameConfig = savedCfg;
  TheBandUserMgr = saved;
}

TEST_F(ScoringTest, StarsOfAnUnknownBandOrWithNoEligibleLevelAreZero) {
  GameConfig* savedCfg = TheGameConfig;
  TheGameConfig = nullptr;  // nobody plays: average difficulty 0
  // A band of drums alone has no thresholds.
  EXPECT_FLOAT_EQ(mScoring.GetNumStarsFloat(5000, 1 << kTrackDrum, 1000, 0, false), 0.0f);
  EXPECT_EQ(mScoring.GetScoreForStars(1, 1 << kTrackDrum, 1000, 0), 0);
  Scoring::StarCache cache;
  mScoring.GetNumStarsFloatStore(5000, 1 << kTrackDrum, 1000, 0, cache);
  EXPECT_EQ(cache.mCount, 0);
  EXPECT_FLOAT_EQ(Scoring::GetNumStarsFloatFast(5000, 1000, 0, false, cache), 0.0f);
  // A cache whose every level asks for more than the players have: no level, no division.
  cache.mCount = 3;
  // Index 0 of the multipliers is left alone because levels start at 1. The minimum difficulties
  // start at 0, so level i pairs mMultipliers[i] with mMinDifficulties[i - 1].
  cache.mMultipliers[1] = 0.5f;
  cache.mMultipliers[2] = 1.0f;
  cache.mMinDifficulties[0] = cache.mMinDifficulties[1] = 3;
  cache.mAverageDifficulty = kDifficultyEasy;
  EXPECT_FLOAT_EQ(Scoring::GetNumStarsFloatFast(100, 1000, 0, true, cache), 0.0f);
  TheGameConfig = savedCfg;
}

TEST_F(ScoringTest, TheScoreForStarsIsJustAboveTheBaseThreshold) {
  int band = (1 << kTrackGuitar) | (1 << kTrackDrum);
  // 4000 × 0.25 = 1000.0 exactly: 1001. The bonus does not enter.
  EXPECT_EQ(mScoring.GetScoreForStars(1, band, 4000, 999), 1001);
  // 4000 × 1.0 + 1 = 4001. The star count does add the bonus, 4000 + 999 = 4999 for this level, so
  // the two functions are not inverses when there is a bonus.
  EXPECT_EQ(mScoring.GetScoreForStars(3, band, 4000, 999), 4001);
  EXPECT_EQ(mScoring.GetScoreForStars(4, band, 4000, 999), 0);
  EXPECT_EQ(mScoring.GetScoreForStars(0, band, 4000, 999), 0);
  EXPECT_EQ(mScoring.GetMultiplierThresholds(1 << kTrackGuitar)->Float(1), 0.5f);
  // A band needs an entry for its exact set of instruments; the guitar's own entry does not serve
  // guitar and bass together.
  EXPECT_EQ(mScoring.GetMultiplierThresholds((1 << kTrackGuitar) | (1 << kTrackBass)), nullptr);
}

TEST_F(ScoringTest, RatingsAndInstrumentMasks) {
  EXPECT_TRUE(mScoring.GetStarRating(0).Null());
  EXPECT_EQ(mScoring.GetStarRating(1), Symbol("bronze"));
  EXPECT_EQ(mScoring.GetStarRating(3), Symbol("gold"));
  EXPECT_TRUE(mScoring.GetStarRating(4).Null());
  EXPECT_TRUE(mScoring.GetStarRating(-1).Null());
  EXPECT_EQ(NumInstrsInBitfield(0), 0);
  EXPECT_EQ(NumInstrsInBitfield(0b1011), 3);
  // Bit 16 lies outside the bits that are counted.
  EXPECT_EQ(NumInstrsInBitfield(0x10000), 0);
  DataArray* read = DataReadString("(guitar drum)");
  DataArray* list = read->Array(0);
  int mask = (1 << kTrackGuitar) | (1 << kTrackDrum);
  EXPECT_TRUE(MatchInstruments(mask, 2, list));
  // Both listed instruments are in this mask, but the count of 3 differs from the list's 2. In the
  // next call the counts agree and the bass is not listed. A match needs both conditions.
  EXPECT_FALSE(MatchInstruments(mask | (1 << kTrackBass), 3, list));
  EXPECT_FALSE(MatchInstruments((1 << kTrackGuitar) | (1 << kTrackBass), 2, list));
  // The list belongs to this array, so the release has to come after its last use.
  read->Release();
}

TEST_F(ScoringTest, SoloAwardsTakeTheBestRowReached) {
  struct Case {
    int percent;
    int points;
    const char* award;
  } cases[] = {{100, 100, "perfect"}, {99, 50, "great"}, {90, 50, "great"}, {50, 10, "ok"}, {49, -1, "unchanged"}};
  for (const Case& c : cases) {
    int points = -1;
    Symbol award("unchanged");
    // The outputs are written when a row is reached: 99 falls back to the 90 row, while 49 is
    // below the lowest row and leaves the caller's values as they were. A caller must therefore
    // set them first.
    mScoring.GetSoloAward(c.percent, "guitar", points, award);
    EXPECT_EQ(points, c.points) << c.percent;
    EXPECT_EQ(award, Symbol(c.award)) << c.percent;
  }
  EXPECT_FLOAT_EQ(mScoring.GetSoloGemReward(), 1.25f);
  EXPECT_FLOAT_EQ(mScoring.GetSoloGemPenalty(), 0.75f);
}

TEST_F(ScoringTest, CrowdEntriesByInstrumentWithTheDefaultBehind) {
  BandUserMgr users;
  BandUserMgr* saved = TheBandUserMgr;
  TheBandUserMgr = &users;
  BandUser* singer = users.GetLocalBandUsers()[0];
  BandUser* drummer = users.GetLocalBandUsers()[1];
  singer->SetTrackType(kTrackVocals);
  drummer->SetTrackType(kTrackDrum);
  EXPECT_FLOAT_EQ(mScoring.GetCrowdConfig(kDifficultyExpert, singer)->FindArray(Symbol("lose_level"))->Float(1),
                  0.3f);
  // The entry for difficulty 3 has no drum list, so the drummer gets the default's 0.2, while the
  // singer above has a list of its own.
  EXPECT_FLOAT_EQ(mScoring.GetCrowdConfig(kDifficultyExpert, drummer)->FindArray(Symbol("lose_level"))->Float(1),
                  0.2f);
  EXPECT_EQ(mScoring.GetCrowdConfig(kDifficultyExpert, nullptr)->Sym(0), Symbol("default"));
  NoticeCatcher notices;
  // Easy is 0 and the configuration holds an entry for 3 alone. A missing difficulty gives null
  // and a notice, unlike a missing instrument, which falls back on the default.
  EXPECT_EQ(mScoring.GetCrowdConfig(kDifficultyEasy, nullptr), nullptr);
  EXPECT_TRUE(notices.Saw("the required key (scoring crowd 0) is missing"));
  TheBandUserMgr = saved;
}

TEST_F(ScoringTest, AUsersStarsAreOfItsOwnInstrumentAndBasePoints) {
  BandUserMgr users;
  BandUserMgr* saved = TheBandUserMgr;
  TheBandUserMgr = &users;
  BandUser* guitarist = users.GetLocalBandUsers()[0];
  guitarist->SetTrackType(kTrackGuitar);
  guitarist->SetDifficulty(kDifficultyExpert);
  users.SetSlot(guitarist->GetUserGuid(), 0);
  GameConfig cfg;
  GameConfig* savedCfg = TheGameConfig;
  TheGameConfig = &cfg;
  SongDBServices savedServices = TheSongDBServices;
  // The SongDB gets its points analyzer through this hook, so it has to be in place before the
  // SongDB is used. The whole set of services was copied above and is put back at the end.
  TheSongDBServices.newAnalyzer = [](SongData* song) -> PointsAnalyzer* { return new MultiplayerAnalyzer(song); };
  {
    // The inner scope ends the SongDB while the replaced services and managers are still
    // installed.
    SongDB db;
    SongDB* savedDB = TheSongDB;
    TheSongDB = &db;
    PlayerTrackConfigList players(1);
    players.AddConfig(guitarist->GetUserGuid(), 0, Symbol("guitar"), 3, 0, false);
    db.PreLoad(&players);
    // The stars follow from the 1000 and the 200: the top threshold is 2.0 × 1000 + 200 = 2200, so
    // 2199 truncates to 2 and 2200 gives 3. The 3000 does not enter.
    db.CorrectBasePoints(guitarist->GetUserGuid(), 1000, 3000, 200);
    EXPECT_EQ(GetStarsForScore(2199, guitarist->GetUserGuid()), 2);
    EXPECT_EQ(GetStarsForScore(2200, guitarist->GetUserGuid()), 3);
    // A user the SongDB does not know gets 0 stars.
    EXPECT_EQ(GetStarsForScore(2200, UserGuid(9, 9, 9, 9)), 0);
    TheSongDB = savedDB;
  }
  TheSongDBServices = savedServices;
  TheGameConfig = savedCfg;
  TheBandUserMgr = saved;
}

TEST(ScoringConfig, AMissingKeyIsNamedWithTheFileItIsMissingFrom) {
  const char* text =
      "(scoring\n"
      "  (star_power (recharge_rate 0.1) (star_phrase 0.25) (common_phrase 0.2) (fill_boost 0.3)\n"
      "    (ready_level 0.5) (multiplier 2) (crowd_boost 0.4))\n"
      "  (points)\n"
      "  (error_class (good 60))\n"
      "  (streaks (multipliers))\n"
      "  (unison_phrase (reward 1.5) (penalty 2.5)))\n";
  DataArray* tree = DataReadBuffer(text, int(std::strlen(text)), "config/scoring.dta");
  ScopedConfig config(tree);
  // From here on the ScopedConfig keeps the tree alive.
  tree->Release();
  // Has to exist before the Scoring, whose constructor raises the notices.
  NoticeCatcher notices;
  Scoring scoring;
  // Exactly three: the empty points list and the absent star_ratings, crowd and solo lists raise
  // nothing during construction.
  EXPECT_EQ(notices.Count(), 3);
  EXPECT_TRUE(notices.Saw("game: the required key (scoring star_power whammy_rate) is missing (config/scoring.dta, line 2)"));
  EXPECT_TRUE(notices.Saw("game: the required key (scoring error_class perfect) is missing (config/scoring.dta, line 5)"));
  EXPECT_TRUE(notices.Saw("game: the required key (scoring streaks energy) is missing (config/scoring.dta, line 6)"));
  // What is missing counts 0; the rest stands.
  EXPECT_FLOAT_EQ(scoring.GetStarPowerConfig().mWhammyRate, 0.0f);
  // The missing perfect limit counts as 0 while good stays at 60, so an error of 45 is still class
  // 1.
  EXPECT_EQ(scoring.ClassifyHit(45), 1);
  EXPECT_EQ(scoring.GetStreakMult(40, "default"), 0);
}

TEST(ScoringConfig, TheShippedRulesHaveEveryKey) {
  ScopedConfig config((std::string(kMacros) + ShippedScoringConfig()).c_str());
  NoticeCatcher notices;
  Scoring scoring;
  // Every crowd entry, every star combination, every solo track.
  for (int d = 0; d < kNumDifficulties; d++) ASSERT_NE(scoring.GetCrowdConfig(Difficulty(d), nullptr), nullptr);
  // Masks 1 to 15 are all the non-empty sets of the four lowest track bits.
  for (int mask = 1; mask < 16; mask++) EXPECT_NE(scoring.GetMultiplierThresholds(mask), nullptr) << mask;
  for (const char* track : {"guitar", "bass", "drum", "tambourine"}) {
    int points = 0;
    Symbol award;
    scoring.GetSoloAward(100, track, points, award);
    EXPECT_EQ(points, 100) << track;
  }
  // Comes after the lookups above, so it covers notices from them as well as from the
  // construction.
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  // A perfect player's multiplier: x2 from the tenth note, x4 from the thirtieth, the bass to x6.
  EXPECT_EQ(scoring.GetStreakMult(9, "guitar"), 1);
  EXPECT_EQ(scoring.GetStreakMult(10, "guitar"), 2);
  EXPECT_EQ(scoring.GetStreakMult(30, "drum"), 4);
  EXPECT_EQ(scoring.GetStreakMult(100, "guitar"), 4);
  EXPECT_EQ(scoring.GetStreakMult(100, "bass"), 6);
}
