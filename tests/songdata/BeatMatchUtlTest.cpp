// The shared beat-matching helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "songdata/BeatMatchUtl.h"
#include "songdata/SongDataTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

// The names are matched whole: "drum" is a drum track, while "drums" falls to the other type, as
// does an empty name.
TEST(BeatMatchUtl, TrackTypesOfInstruments) {
  struct Case {
    const char* instrument;
    BeatmatchTrackType type;
  } cases[] = {{"drum", kBeatmatchTrackDrum},     {"guitar", kBeatmatchTrackGuitar}, {"rhythm", kBeatmatchTrackGuitar},
               {"bass", kBeatmatchTrackGuitar},   {"vocals", kBeatmatchTrackVocals}, {"keys", kBeatmatchTrackOther},
               {"drums", kBeatmatchTrackOther},   {"", kBeatmatchTrackOther}};
  for (const Case& c : cases) EXPECT_EQ(InstrumentToTrackType(c.instrument), c.type) << c.instrument;
}

// A mask of 0 lets every player in, even number 40, which has no bit. Otherwise the player's own
// bit decides: 4 is bit 2, so player 2 may play and player 1 may not. Numbers outside 0 to 31 are
// refused even when all bits are set.
TEST(BeatMatchUtl, PlayerMasksAndSlotCounts) {
  struct Playable {
    int mask, player;
    bool playable;
  } playable[] = {{0, 5, true},  {0, 40, true},           {4, 2, true},  {4, 1, false},
                  {INT_MIN, 31, true}, {-1, 32, false},   {-1, -1, false}};
  for (const Playable& c : playable) EXPECT_EQ(GemPlayableBy(c.mask, c.player), c.playable) << c.mask << " " << c.player;

  struct Slots {
    int mask, slots;
  } slots[] = {{0, 0}, {1, 1}, {31, 5}, {40, 2}, {0xFF, 8}, {1 << 20 | 1, 2}, {-1, 32}};
  // The count is of set bits and not of the highest one: 40 is 101000 in binary and gives 2. The
  // sign bit counts too, so -1 gives 32.
  for (const Slots& c : slots) EXPECT_EQ(GemNumSlots(c.mask), c.slots) << c.mask;
}

TEST(BeatMatchUtl, ConsumingNumbersFromText) {
  struct Case {
    const char* text;
    float value;
    const char* rest;
  } floats[] = {{"12.5x", 12.5f, "x"}, {"1.2.3", 1.2f, ".3"}, {"abc", 0, "abc"},
                {".5 drums", 0.5f, " drums"}, {"7", 7, ""}};
  // The pointer is moved past what was read. With no number at its start the result is 0 and the
  // pointer stays, which tells "abc" from a real zero.
  for (const Case& c : floats) {
    const char* p = c.text;
    EXPECT_FLOAT_EQ(ConsumeFloat(p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
  struct IntCase {
    const char* text;
    int value;
    const char* rest;
  } ints[] = {{"42 drums", 42, " drums"}, {"x1", 0, "x1"}, {"3.5", 3, ".5"},
              {"99999999999999", INT_MAX, ""}};  // chart text: held at the int range
  // A number too large is still consumed to its last digit, so none of it is left to be read as
  // another number.
  for (const IntCase& c : ints) {
    const char* p = c.text;
    EXPECT_EQ(ConsumeNumber(p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

TEST(BeatMatchUtl, DrumVelocityBucketsInDecibels) {
  {
    ScopedConfig config("(beatmatcher (audio (drum_velocity_to_db (-12 -6 -3.5 0))))");
    EXPECT_FLOAT_EQ(VelocityBucketToDb(0), -12);
    EXPECT_FLOAT_EQ(VelocityBucketToDb(2), -3.5f);
    NoticeCatcher notices;
    // Four values make buckets 0 to 3, so bucket 4 gives 0 dB and a notice.
    EXPECT_FLOAT_EQ(VelocityBucketToDb(4), 0);
    EXPECT_TRUE(notices.Saw("velocity bucket 4"));
  }
  ScopedConfig none("(beatmatcher (audio))");
  EXPECT_FLOAT_EQ(VelocityBucketToDb(1), 0);
}

TEST(BeatMatchUtl, NumbersAnywhereInNestedArrays) {
  DataArrayPtr a = Array("(1 (2 (3 x)) \"4\" 5.0)");
  struct Case {
    int number;
    bool found;
  } cases[] = {{1, true}, {3, true}, {4, false}, {5, false}, {0, false}};
  // Only integers count: 3 is found two arrays down, but the string "4" and the float 5.0 are not
  // matches.
  for (const Case& c : cases) EXPECT_EQ(IsNumberAnywhereInArray(a.Ptr(), c.number), c.found) << c.number;
  EXPECT_FALSE(IsNumberAnywhereInArray(nullptr, 1));
}
