// The gameplay enumerations and their conversions through the configuration's macros.
#include <gtest/gtest.h>

#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "gameplay/GameplayTypes.h"
#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataRead.h"

namespace {

// Defines the symbol lists that the enum conversions look names up in. An entry's position is its
// enum value, so drum is track type 0 and none is 4; reordering a list changes what the tests
// below must expect.
class GameplayTypes : public testing::Test {
 protected:
  void SetUp() override {
    // The text is read for its defines alone, so the array that comes back is released at once.
    DataArray* defs = DataReadString(
        "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n"
        "#define CHAR_INSTRUMENT_SYMBOLS (drum guitar mic none)\n"
        "#define SCORE_TYPE_SYMBOLS (drum bass guitar vocals harmony band)\n"
        "#define DIFF_SYMBOLS (easy medium hard expert)\n");
    if (defs) defs->Release();
  }
};

TEST_F(GameplayTypes, SymbolsRoundTripAndUnknownSymbolsGiveTheNoneValue) {
  for (int t = 0; t < kNumTrackTypes; t++) {
    EXPECT_EQ(SymToTrackType(TrackTypeToSym(TrackType(t))), t);
  }
  // The round trip would still pass with two entries swapped, so one name is pinned to its value.
  EXPECT_STREQ(TrackTypeToSym(kTrackDrum).Str(), "drum");
  EXPECT_EQ(SymToTrackType("keys"), kTrackNone);
  EXPECT_EQ(SymToControllerType("mic"), kControllerVocals);
  EXPECT_EQ(SymToControllerType("keytar"), kControllerNone);
  EXPECT_EQ(SymToDifficulty("expert"), kDifficultyExpert);
  // The difficulty macro has no none entry, so an unknown or empty symbol gives the count instead.
  EXPECT_EQ(SymToDifficulty("insane"), kNumDifficulties);
  EXPECT_EQ(SymToDifficulty(Symbol()), kNumDifficulties);
  EXPECT_STREQ(ScoreTypeToSym(kScoreHarmony).Str(), "harmony");
}

TEST_F(GameplayTypes, ValuesOutsideTheMacroAreRefusedNotReadPastTheTable) {
  NoticeCatcher notices;
  // Valid score types are 0 to 5, so 6 is the first value past the end. Each refusal gives a null
  // symbol and one notice, three in all.
  EXPECT_TRUE(ScoreTypeToSym(kNumScoreTypes).Null());
  EXPECT_TRUE(DifficultyToSym(Difficulty(-1)).Null());
  EXPECT_TRUE(TrackTypeToSym(TrackType(99)).Null());
  EXPECT_EQ(notices.Count(), 3);
  EXPECT_TRUE(notices.Saw("game: 6 is outside the 6 entries of SCORE_TYPE_SYMBOLS"));
}

struct Conversion {
  int from;
  int to;
};

TEST(GameplayTypeConversions, TrackScoreAndControllerTables) {
  // track → score: 4 (no track) pairs with the band; anything else is "none of these"
  const Conversion trackToScore[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}, {-1, 6}};
  for (auto c : trackToScore) EXPECT_EQ(TrackTypeToScoreType(TrackType(c.from)), c.to) << c.from;
  // score → track: harmony sings vocals; band and none have no track
  const Conversion scoreToTrack[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {6, 4}};
  for (auto c : scoreToTrack) EXPECT_EQ(ScoreTypeToTrackType(ScoreType(c.from)), c.to) << c.from;
  // Bass and guitar share controller 1, so the way back cannot restore both: bass (1) goes to
  // controller 1 and returns as 2, guitar.
  const Conversion trackToController[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}};
  for (auto c : trackToController) {
    EXPECT_EQ(TrackTypeToControllerType(TrackType(c.from)), c.to) << c.from;
  }
  const Conversion controllerToTrack[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}};
  for (auto c : controllerToTrack) {
    EXPECT_EQ(ControllerTypeToTrackType(ControllerType(c.from)), c.to) << c.from;
  }
}

TEST(GameplayTypeConversions, DefaultDifficultyComesFromTheStoryConfiguration) {
  {
    // The braces end this configuration before the next one is installed. Difficulties count from
    // easy at 0, so 2 is hard.
    ScopedConfig config("(story (default_difficulty 2))");
    EXPECT_EQ(DefaultDifficulty(), kDifficultyHard);
  }
  NoticeCatcher notices;
  // 9 is past the four difficulties, so easy is used with a single notice.
  ScopedConfig config("(story (default_difficulty 9))");
  EXPECT_EQ(DefaultDifficulty(), kDifficultyEasy);
  EXPECT_EQ(notices.Count(), 1);
}

TEST(GameplayShuttle, StartsStoppedAtZero) {
  Shuttle s;
  EXPECT_EQ(s.mStartMs, 0.0f);
  EXPECT_EQ(s.mSongLengthMs, 0.0f);
  EXPECT_FALSE(s.mActive);
  s.SetActive(true);
  EXPECT_TRUE(s.mActive);
}

}  // namespace
