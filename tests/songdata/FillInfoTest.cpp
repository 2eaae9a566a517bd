// Fills on their grid, drum-map lanes by tick, drum mixes, ticked collections and time spans.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "songdata/DrumMixDB.h"
#include "songdata/FillInfo.h"
#include "songdata/TimeSpan.h"

// Start and end are rounded separately to the nearest multiple of 30, halves upwards: 1505 with
// duration 10 ends at 1515, so it becomes 1500 to 1530. The duration itself isn't rounded, so the
// result can be longer than what was asked for.
TEST(FillInfo, FillsRoundToThirtyTicksAndMayNotOverlap) {
  struct Add {
    int start, duration;
    bool added;
    int from, to;  // the extent made, when added
  };
  struct Case {
    const char* name;
    std::vector<Add> adds;
  } cases[] = {
      {"rounding", {{1000, 470, true, 990, 1470}, {1505, 10, true, 1500, 1530}}},
      {"back to back", {{0, 480, true, 0, 480}, {480, 480, true, 480, 960}}},
      {"overlapping", {{0, 480, true, 0, 480}, {450, 480, false, 0, 0}, {470, 480, true, 480, 960}}},
      {"a start rounding up", {{1005, 100, true, 1020, 1110}}},
      {"backwards", {{960, -480, false, 0, 0}, {960, 0, true, 960, 960}}},
  };
  for (const Case& c : cases) {
    FillInfo fills;
    std::vector<std::pair<int, int>> expected;
    for (const Add& a : c.adds) {
      // The overlap check works on the rounded start. After a fill of 0 to 480, a start of 450
      // stays at 450 and is refused, while 470 rounds up to 480 and fits. A negative duration is
      // refused, yet a zero one makes an empty extent.
      EXPECT_EQ(fills.AddFill(a.start, a.duration), a.added) << c.name << " " << a.start;
      if (a.added) expected.push_back({a.from, a.to});
    }
    std::vector<std::pair<int, int>> got;
    for (const FillExtent& e : fills.Fills()) got.push_back({e.mStart, e.mEnd});
    // Comparing the whole list also shows that a refused fill leaves nothing behind and that
    // accepted ones stay in order.
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST(FillInfo, FillSearches) {
  FillInfo fills;
  ASSERT_TRUE(fills.AddFill(480, 480));
  ASSERT_TRUE(fills.AddFill(1920, 960));
  struct Case {
    int tick;
    bool in, inIncludingEnd;
    int next, atOrBefore;  // the start of the extent found, -1 for none
  } cases[] = {
      {0, false, false, 480, -1},      {479, false, false, 480, -1}, {480, true, true, 480, 480},
      {959, true, true, 1920, 480},    {960, false, true, 1920, 480}, {1500, false, false, 1920, 480},
      {2880, false, true, -1, 1920},   {5000, false, false, -1, 1920},
  };
  for (const Case& c : cases) {
    // The flag decides only whether the end tick belongs to the fill: at 960 the first fill
    // answers false without it and true with it. The start tick belongs to the fill either way.
    EXPECT_EQ(fills.FillAt(c.tick, false), c.in) << c.tick;
    EXPECT_EQ(fills.FillAt(c.tick, true), c.inIncludingEnd) << c.tick;
    FillExtent e{-1, -1};
    // The next extent is one starting at or after the tick, so 480 finds the fill at 480 and 481
    // would find 1920. A false return is mapped to -1.
    EXPECT_EQ(fills.NextFillExtents(c.tick, e) ? e.mStart : -1, c.next) << c.tick;
    // Only the start is compared here, so 1500 still finds the fill at 480 although that one ended
    // at 960.
    EXPECT_EQ(fills.FillExtentAtOrBefore(c.tick, e) ? e.mStart : -1, c.atOrBefore) << c.tick;
  }
  FillExtent found{0, 0};
  EXPECT_TRUE(fills.FillAt(2000, found, false));
  EXPECT_EQ(found.mEnd, 2880);

  // Lanes by tick, before the first entry the first entry's.
  EXPECT_EQ(fills.LanesAt(100), 0);
  EXPECT_TRUE(fills.AddLanes(480, 0x5));
  EXPECT_TRUE(fills.AddLanes(1920, 0x3));
  // Lane entries must come in rising tick order; 1000 lies before the last entry at 1920 and is
  // refused.
  EXPECT_FALSE(fills.AddLanes(1000, 0x1));
  EXPECT_EQ(fills.LanesAt(-5), 0x5);
  EXPECT_EQ(fills.LanesAt(1919), 0x5);
  EXPECT_EQ(fills.LanesAt(1920), 0x3);

  // The copy is built from the two finished lists rather than by repeating the Add calls, and it
  // must answer searches just the same.
  DrumFillInfo copy(fills.Lanes(), fills.Fills());
  EXPECT_TRUE(copy.FillAt(500, false));
  EXPECT_EQ(copy.LanesAt(2000), 0x3);
}

TEST(DrumMap, LanesByTick) {
  DrumMap map;
  EXPECT_EQ(map.LanesAt(-5), 0);
  EXPECT_TRUE(map.LaneOn(0, 0));
  EXPECT_FALSE(map.LaneOn(10, 0));  // already on
  EXPECT_TRUE(map.LaneOn(480, 2));
  EXPECT_TRUE(map.LaneOff(960, 0));
  EXPECT_FALSE(map.LaneOff(970, 0));
  EXPECT_FALSE(map.LaneOn(970, 40));  // no such lane
  // On and off at one tick leave one entry with the final mask.
  EXPECT_TRUE(map.LaneOn(1440, 1));
  // The mask at 1440 goes from 4 to 6 when lane 1 comes on, then to 2 when lane 2 goes off, and
  // only the 2 is kept.
  EXPECT_TRUE(map.LaneOff(1440, 2));
  struct Case {
    int tick, lanes;
  } cases[] = {{-5, 1}, {0, 1}, {479, 1}, {480, 5}, {959, 5}, {960, 4}, {1440, 2}, {99999, 2}};
  for (const Case& c : cases) EXPECT_EQ(map.LanesAt(c.tick), c.lanes) << c.tick;
  // The entries are at 0, 480, 960 and 1440. The refused calls at 10 and 970 must add none.
  EXPECT_EQ(map.Lanes().Size(), 4);

  // An earlier tick changes only the current mask.
  map.UpdateLanes(100, 0x10);
  EXPECT_EQ(map.CurrentLanes(), 0x10);
  EXPECT_EQ(map.LanesAt(100), 1);

  // The caller owns the duplicate, which has its own lanes: the later change to the original at
  // 2000 must not show in it.
  std::unique_ptr<DrumMap> copy(map.Duplicate());
  map.UpdateLanes(2000, 0x7);
  EXPECT_EQ(copy->LanesAt(2000), 2);
  EXPECT_EQ(map.LanesAt(2000), 7);
}

TEST(DrumMixDB, MixesByTickAndSharedTracks) {
  DrumMixDB mixes;
  mixes.AddTrack(0);
  mixes.AddTrack(1);
  // The copy is made before any mix is added, so the mixes seen through track 2 below prove that
  // the list is shared rather than copied at this moment.
  mixes.CopyTrack(0);
  EXPECT_TRUE(mixes.AddMix(0, 0, "drums0"));
  EXPECT_TRUE(mixes.AddMix(0, 960, "drums1"));
  EXPECT_TRUE(mixes.AddMix(0, 960, "drums2"));   // the same tick is kept
  EXPECT_FALSE(mixes.AddMix(0, 480, "drums3"));  // earlier than the last
  EXPECT_FALSE(mixes.AddMix(7, 0, "drums0"));    // no such track
  ASSERT_EQ(mixes.NumTracks(), 3);
  EXPECT_EQ(mixes.GetMixList(2), mixes.GetMixList(0));  // the duplicate shares its source's
  ASSERT_EQ(mixes.GetMixList(2)->Size(), 3);
  // Entries of one tick keep the order in which they were added.
  EXPECT_STREQ((*mixes.GetMixList(2))[2].mInfo.c_str(), "drums2");
  EXPECT_TRUE(mixes.GetMixList(1)->Empty());
  EXPECT_EQ(mixes.GetMixList(3), nullptr);
}

TEST(TimeSpan, IntersectingSortedSpans) {
  using Spans = std::vector<std::pair<float, float>>;
  struct Case {
    Spans a, b, out;
  } cases[] = {
      {{{0, 10}, {20, 30}}, {{5, 25}}, {{5, 10}, {20, 25}}},
      {{{0, 10}}, {{10, 20}}, {}},  // touching is no overlap
      {{{0, 100}}, {{10, 20}, {30, 40}, {90, 200}}, {{10, 20}, {30, 40}, {90, 100}}},
      {{}, {{0, 1}}, {}},
      {{{0, 5}, {5, 9}}, {{0, 9}}, {{0, 5}, {5, 9}}},
  };
  for (const Case& c : cases) {
    Spans out;
    IntersectTimeSpans(c.a, c.b, out);
    EXPECT_EQ(out, c.out);
    // Swapping the inputs must find as many spans, so the list ends up twice as long as after the
    // first call.
    IntersectTimeSpans(c.b, c.a, out);  // appended, not replaced
    EXPECT_EQ(out.size(), 2 * c.out.size());
  }
  // Spans holding NaN still end the walk.
  Spans out;
  // Comparisons with NaN are false, so a walk that moves on only when a comparison holds could
  // stand still forever. The test asks for an end and a bounded result, not for particular spans.
  IntersectTimeSpans({{0, NAN}, {1, 2}}, {{0, 5}}, out);
  EXPECT_LE(out.size(), 2u);
}
