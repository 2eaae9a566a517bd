// Judging on the guitar and the engine under it: the hit window's edges, passes at the midpoint,
// gems of no one and disabled watchers, the fret grace after a strum, hammer-ons and their
// conditions, solo taps, sustains, the whammy, autoplay, jumps, the gem a miss points at, the
// input log, replacing the implementation, and empty tracks.
#include <cstdio>
#include <set>

#include "WatcherTestUtil.h"

#include "math/Rand.h"
#include "songdata/BeatMatchOutput.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"

namespace {
class GuitarWatcherTest : public WatcherTest {
 protected:
  void Check(const TestChart& chart, std::initializer_list<WatcherCase> cases, const char* watcher = "",
             float syncOffset = 0) {
    WatcherTest::Check(chart, "guitar", cases, watcher, syncOffset);
  }
};
}  // namespace

TEST_F(GuitarWatcherTest, TheHitWindowsEdgesAreInside) {
  TestChart chart;
  chart.Gem(1000, 1);
  Check(chart, {
                   {"earliest", "down 0 @850, strum 0 @900", {"hit 0 @900"}},
                   {"latest", "down 0 @850, strum 0 @1100", {"hit 0 @1100"}},
                   {"too early", "down 0 @850, strum 0 @899", {"miss 0 slot 0 @899"}},
                   {"too late", "down 0 @850, strum 0 @1101", {"miss 0 slot 0 @1101"}},
                   {"wrong fret after the grace", "down 1 @850, strum 1 @1000, poll @1061", {"miss 0 slot 1 @1061"}},
               });
  // The sync offset moves the window.
  Check(chart,
        {
            {"early with offset", "down 0 @850, strum 0 @880", {"hit 0 @880"}},
            {"late with offset", "down 0 @850, strum 0 @1081", {"miss 0 slot 0 @1081"}},
        },
        "", 20);
  Check(chart, {{"a narrower window", "down 0 @850, strum 0 @951", {"miss 0 slot 0 @951"}}}, "(slop 48.5)");
}

TEST_F(GuitarWatcherTest, AGemPassesAtTheMidpointToTheNextWhenThatIsNearer) {
  TestChart chart;
  chart.ForcedStrum(0, 2000).Gem(1000, 1).Gem(1150, 2).Gem(1600, 1);
  Check(chart, {
                   {"midpoint", "poll @1075, poll @1076", {"pass 0 @1076"}},
                   {"full window", "poll @1250, poll @1251", {"pass 0 @1250", "pass 1 @1251"}},
                   {"the last gem", "poll @1700, poll @1701", {"pass 0 @1700", "pass 1 @1700", "pass 2 @1701"}},
               });
  Check(chart, {{"midpoint less the offset", "poll @1065, poll @1066", {"pass 0 @1066"}}}, "", 10);
}

TEST_F(GuitarWatcherTest, GemsOfNoOneAndADisabledWatcherAreIgnored) {
  TestChart chart;
  chart.ForcedStrum(0, 2000).Gem(1000, 1).Gem(1300, 2).Gem(1600, 1);
  Load(chart);
  // Only the gem at 1300 is this player's: the others pass at their own time.
  mSong->EnableGems(0, 1200, 1400);
  mSink.mSeen = true;
  EXPECT_EQ(Run("poll @1000, poll @1001, poll @1401, poll @1601"),
            Events({"ignore 0 @1001", "pass 1 @1401", "seen 1 @1401", "ignore 2 @1601"}));
  // Off the current track, a watcher that keeps judging passes its gems silently.
  Load(chart, "guitar", "(can_switch_tracks 1)");
  mSong->EnableGems(0, 1200, 1400);
  mWatcher->SetIsCurrentTrack(false);
  EXPECT_EQ(Run("poll @1001, poll @1401, poll @1601"), Events({"pass 1 @1401 off track"}));
  // Without it, a watcher off the current track does nothing at all.
  Load(chart);
  mWatcher->SetIsCurrentTrack(false);
  EXPECT_EQ(Run("poll @5000"), Events());
  Load(chart);
  mWatcher->Enable(false);
  EXPECT_EQ(Run("poll @1101"), Events({"ignore 0 @1101"}));
}

TEST_F(GuitarWatcherTest, AStrumWaitsAMomentForItsFrets) {
  TestChart chart;
  chart.Gem(1000, 1).Gem(2000, 4);
  Check(chart, {
                   {"fretted after", "strum -1 @970, down 0 @1010", {"hit 0 @1010"}},
                   {"just in time", "strum -1 @970, down 0 @1029", {"hit 0 @1029"}},
                   {"too late", "strum -1 @970, down 0 @1030, poll @1030, poll @1031", {"miss 0 slot -1 @1031"}},
                   {"a wrong fret misses at once", "strum -1 @970, down 1 @1010", {"miss 0 slot -1 @1010"}},
                   {"nothing fretted", "strum -1 @970, poll @1030, poll @1031", {"miss 0 slot -1 @1031"}},
                   {"a higher fret let go", "down 0 @900, down 2 @900, strum 2 @990, up 2 @1010", {"hit 0 @1010"}},
                   {"a second strum misses the first",
                    "strum -1 @970, strum -1 @990, poll @1051",
                    {"miss 0 slot -1 @990", "miss 0 slot -1 @1051"}},
                   {"a bounce times out silently", "bounce -1 @970, poll @1031, poll @1101", {"pass 0 @1101"}},
                   {"a forgiven strum at nothing", "bounce 0 @1500", {"not taken"}},
                   {"the waited-for gem passes after the grace",
                    "strum -1 @1090, poll @1101, poll @1151, poll @1152",
                    {"miss 0 slot -1 @1151", "pass 0 @1152"}},
               });
}

TEST_F(GuitarWatcherTest, HammerOnsAndTheirConditions) {
  // Red follows green closely enough to be a hammer-on; the last green is strummed.
  TestChart chart;
  chart.Gem(1000, 1).Gem(1100, 2).Gem(1500, 1);
  Check(chart, {
                   {"hammered", "down 0 @950, strum 0 @1000, down 1 @1100, hammer 1 @1100, poll @1201",
                    {"hit 0 @1000", "hit 1 @1100 hopo", "hopo 1 @1201"}},
                   {"as early as a strum", "down 0 @950, strum 0 @980, down 1 @1000, hammer 1 @1000",
                    {"hit 0 @980", "hit 1 @1000 hopo"}},
                   {"too early", "down 0 @950, strum 0 @980, down 1 @999, hammer 1 @999", {"hit 0 @980"}},
                   {"latest", "down 0 @950, strum 0 @1000, down 1 @1260, hammer 1 @1260",
                    {"hit 0 @1000", "hit 1 @1260 hopo"}},
                   {"too late", "down 0 @950, strum 0 @1000, down 1 @1261, hammer 1 @1261", {"hit 0 @1000"}},
                   {"not after a miss", "down 1 @950, strum 1 @1000, poll @1061, hammer 1 @1100, strum 1 @1110",
                    {"miss 0 slot 1 @1061", "hit 1 @1110"}},
                   {"not under a higher fret", "down 0 @950, strum 0 @1000, down 4 @1050, down 1 @1100, hammer 1 @1100",
                    {"hit 0 @1000"}},
                   {"a wrong fret blocks the gem",
                    "down 0 @950, strum 0 @1000, down 2 @1090, hammer 2 @1090, up 2 @1095, down 1 @1100, hammer 1 @1100,"
                    " strum 1 @1105",
                    {"hit 0 @1000", "hit 1 @1105"}},
                   {"the strum after a hammer-on costs nothing",
                    "down 0 @950, strum 0 @1000, down 1 @1100, hammer 1 @1100, strum 1 @1120, poll @1300",
                    {"hit 0 @1000", "hit 1 @1100 hopo", "swingAtHopo 2 @1120", "not taken"}},
                   {"a late hammer-on gem passes later", "down 0 @950, strum 0 @1000, poll @1260, poll @1261",
                    {"hit 0 @1000", "pass 1 @1261"}},
               });
  // A strum waiting for the gem right after a hammer-on gives up silently.
  TestChart three;
  three.Gem(1000, 1).Gem(1100, 2).Gem(1200, 4).Gem(1700, 1);
  Check(three, {{"forgiven after a hammer-on",
                 "down 0 @950, strum 0 @1000, down 1 @1100, hammer 1 @1100, strum 1 @1190, poll @1251",
                 {"hit 0 @1000", "hit 1 @1100 hopo", "hopo 1 @1251"}}});
}

TEST_F(GuitarWatcherTest, SoloTapsAndChords) {
  TestChart chart;
  chart.Solo(900, 800).Gem(1000, 1).Gem(1300, 2).Gem(1600, 5).Gem(2500, 1);
  Check(chart, {
                   {"a tap on its lane", "down 0 @1000, tap 0 @1000, poll @1101", {"hit 0 @1000 tapped", "hopo 0 @1101"}},
                   {"a tap on another lane", "down 2 @1000, tap 2 @1000", {"miss 0 slot 2 @1000"}},
                   {"a tap under a higher fret off the window", "down 3 @1180, down 1 @1190, tap 1 @1190", {"not taken"}},
                   {"a tap of a chord's lane waits for nothing", "down 0 @1590, tap 0 @1590", {"not taken"}},
                   {"a tap off the chord waits like a strum", "down 1 @1590, tap 1 @1590, poll @1651",
                    {"pass 0 @1651", "pass 1 @1651", "miss 2 slot 1 @1651"}},
                   {"a strummed chord", "down 0 @1550, down 2 @1560, strum 2 @1600", {"hit 2 @1600"}},
                   {"a chord strummed short of a fret", "down 0 @1550, strum 0 @1600, down 2 @1620", {"hit 2 @1620"}},
                   {"a tap outside the solo", "down 0 @2500, tap 0 @2500", {"not taken"}},
               });
}

TEST_F(GuitarWatcherTest, SustainsBreakAndRunOut) {
  TestChart chart;
  chart.ForcedStrum(0, 5000).Gem(1000, 4, 500).Gem(2000, 5, 500).Gem(3000, 2).Gem(4000, 4, 300);
  Check(chart, {
                   {"a lower fret keeps it, a higher breaks it", "down 2 @990, strum 2 @1000, down 0 @1100, down 4 @1200",
                    {"hit 0 @1000", "release 0 @1200 left 300"}},
                   {"the same fret again keeps it", "down 2 @990, strum 2 @1000, down 2 @1100", {"hit 0 @1000"}},
                   {"let go", "down 2 @990, strum 2 @1000, up 2 @1250", {"hit 0 @1000", "release 0 @1250 left 250"}},
                   {"run out", "down 2 @990, strum 2 @1000, poll @1500, poll @1501, up 2 @1600", {"hit 0 @1000"}},
                   {"any fret breaks a chord", "down 0 @1990, down 2 @1990, strum 2 @2000, down 1 @2100",
                    {"hit 1 @2000", "release 1 @2100 left 400"}},
                   {"even the chord's lowest fret again", "down 0 @1990, down 2 @1990, strum 2 @2000, down 0 @2100",
                    {"hit 1 @2000", "release 1 @2100 left 400"}},
                   {"a short note has none", "down 1 @2990, strum 1 @3000, down 4 @3010", {"hit 2 @3000"}},
                   {"a miss ends it quietly", "down 2 @990, strum 2 @1000, strum 2 @1400, up 2 @1450",
                    {"hit 0 @1000", "miss 1 slot 2 @1400"}},
               });
  // With durations ignored nothing sustains.
  Check(chart, {{"no durations", "down 2 @990, strum 2 @1000, up 2 @1250", {"hit 0 @1000"}}}, "(ignore_durations 1)");
}

TEST_F(GuitarWatcherTest, TheWhammyArmsAtRestAndBendsInstantly) {
  TestChart chart;
  chart.Gem(1000, 4, 1000);
  struct {
    const char* name;
    const char* steps;
    std::vector<float> whammy, bends;
  } cases[] = {
      // Held down before the sustain: nothing until it comes back up.
      {"held down first",
       "whammy -1 @900, poll @900, down 2 @990, strum 2 @1000, poll @1100, whammy 0 @1200, poll @1200,"
       " whammy -1 @1300, poll @1300, poll @2500",
       {0, 0, 0, -1, 0},
       {0, 0, -0.3f, 0}},
      // Measured from the highest reading at rest; the bend grows over a second.
      {"from its rest",
       "down 2 @990, strum 2 @1000, whammy -0.2 @1100, poll @1100, whammy -0.6 @1200, poll @1200,"
       " poll @2100",
       {-0.0f, -0.5f, 0},
       {0, -0.1f, 0}},
  };
  for (auto& c : cases) {
    Load(chart, "guitar", "(pitch_bend_range 1) (ms_to_full_pitch_bend 1000)");
    mParent.mBends.clear();
    mSink.mWhammy.clear();
    Run(c.steps);
    ASSERT_EQ(mSink.mWhammy.size(), c.whammy.size()) << c.name;
    for (size_t i = 0; i < c.whammy.size(); i++) EXPECT_NEAR(mSink.mWhammy[i], c.whammy[i], 1e-5) << c.name << i;
    ASSERT_EQ(mParent.mBends.size(), c.bends.size()) << c.name;
    for (size_t i = 0; i < c.bends.size(); i++) EXPECT_NEAR(mParent.mBends[i], c.bends[i], 1e-5) << c.name << i;
  }
  // The whammy reaches the sinks only on the current track.
  Load(chart, "guitar", "(can_switch_tracks 1)");
  mWatcher->SetIsCurrentTrack(false);
  mSink.mWhammy.clear();
  Run("poll @900");
  EXPECT_TRUE(mSink.mWhammy.empty());
}

// A player's timing is off by another amount at each note: after each hit the next gem draws an
// error of its own, so a bound set later takes effect from the next hit on.
TEST_F(GuitarWatcherTest, EachAutoplayedNoteDrawsAnErrorOfItsOwn) {
  TestChart chart;
  for (int g = 0; g < 40; g++) chart.Gem(1000 + 500 * g, 1);
  Load(chart);
  mWatcher->SetCheating(true);
  mWatcher->SetAutoplayError(20);
  SeedRand(72);
  std::set<int> offsets;
  for (int ms = 900; ms <= 21000; ms++) {
    for (const std::string& e : Run(MakeString("poll @%d", ms))) {
      int gem = -1, at = -1;
      ASSERT_EQ(std::sscanf(e.c_str(), "hit %d @%d", &gem, &at), 2) << e;
      offsets.insert(at - (1000 + 500 * gem));
    }
  }
  // The first at the old bound (on time), then early and late by up to the new one (the first poll
  // past the gem's time less the error hits: an error e lands 1 - e ms after the gem).
  EXPECT_GT(offsets.size(), 10u);
  EXPECT_GE(*offsets.begin(), -19);
  EXPECT_LE(*offsets.rbegin(), 21);
  EXPECT_LT(*offsets.begin(), 0);
  EXPECT_GT(*offsets.rbegin(), 0);
}

TEST_F(GuitarWatcherTest, AutoplayLandsWithinItsJitter) {
  TestChart chart;
  chart.Gem(1000, 1);
  Load(chart, "guitar", "(cheat_error 10)");
  // Each watcher draws its error at construction: the first poll later than the gem by it hits.
  SeedRand(1234);
  int earliest = 2000, latest = 0;
  for (int n = 0; n < 400; n++) {
    Watch("guitar");
    mWatcher->SetCheating(true);
    int hitAt = -1;
    for (int ms = 980; ms <= 1020 && hitAt < 0; ms++) {
      Events e = Run(MakeString("poll @%d", ms));
      if (!e.empty()) {
        EXPECT_EQ(e, Events({MakeString("hit 0 @%d", ms)}));
        hitAt = ms;
      }
    }
    earliest = std::min(earliest, hitAt);
    latest = std::max(latest, hitAt);
  }
  // Errors from -10 up to 9 ms.
  EXPECT_EQ(earliest, 992);
  EXPECT_EQ(latest, 1011);
}

TEST_F(GuitarWatcherTest, AutoplayRules) {
  TestChart chart;
  chart.Gem(1000, 1).Gem(1100, 2).Gem(2000, 1);
  struct {
    const char* name;
    const char* watcher;
    int autoHopos;
    const char* steps;
    Events events;
  } cases[] = {
      {"every gem", "", 0, "poll @1000, poll @1001, poll @1101", {"hit 0 @1001", "hit 1 @1101"}},
      // Each reported once, however long the song goes on.
      {"hammer-ons", "", 1, "poll @1101, poll @1400", {"hit 0 @1101", "hit 1 @1101 hopo", "hopo 1 @1101"}},
      {"never accurate", "(autoplay_accuracy 0)", 0, "poll @1001, poll @1051", {"pass 0 @1051"}},
  };
  for (auto& c : cases) {
    Load(chart, "guitar", c.watcher);
    SetVariable("auto_hopos", c.autoHopos);
    mWatcher->SetCheating(true);
    EXPECT_EQ(Run(c.steps), c.events) << c.name;
  }
  // A new error bound waits for the next hit.
  Load(chart);
  mWatcher->SetCheating(true);
  mWatcher->SetAutoplayError(10);
  EXPECT_EQ(Run("poll @1000, poll @1001"), Events({"hit 0 @1001"}));
  // Without cheating the cursor keeps pace: switched on later, autoplay does not replay the past.
  Load(chart);
  EXPECT_EQ(Run("poll @1050"), Events());
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @1060"), Events({"pass 0 @1060"}));
  // Another player's gem is left alone, and reported once.
  Load(chart);
  mSong->EnableGems(0, 1050, 3000);
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @1001, poll @1400"), Events({"ignore 0 @1001", "hit 1 @1400"}));
  // So is every gem of a disabled watcher.
  Load(chart);
  mWatcher->SetCheating(true);
  mWatcher->Enable(false);
  EXPECT_EQ(Run("poll @1001, poll @1400"), Events({"ignore 0 @1400", "ignore 1 @1400"}));
}

// A late sync offset plays ahead of the song: the gem opening the big ending is reached while the
// song is still short of it, and is the ending's to mash, never a hit counted against the chart;
// it goes by as it does without the offset.
TEST_F(GuitarWatcherTest, AutoplayAheadOfTheSongLeavesTheBigEndingsGemsToItsMashing) {
  TestChart chart;
  chart.Gem(1000, 1).Gem(2000, 1, 600).Fill(2000, 600);
  Load(chart);
  // A guitarist's fills are only the big ending's lanes.
  mParent.mFillsEnabled = false;
  mParent.mCodaTick = TestChart::Tick(2000);
  mWatcher->SetSyncOffset(20);
  mWatcher->SetCheating(true);
  Events events;
  for (int ms = 900; ms <= 2100; ms++) {
    for (const std::string& e : Run(MakeString("poll @%d", ms))) {
      if (e.rfind("fill ", 0) != 0) events.push_back(e);
    }
  }
  EXPECT_EQ(events, Events({"hit 0 @981", "mashing on", "pass 1 @2081"}));
}

TEST_F(GuitarWatcherTest, AJumpStartsOverFromThere) {
  TestChart chart;
  chart.Gem(1000, 1).Gem(1500, 2);
  Check(chart, {
                   {"back to the start", "down 0 @950, strum 0 @1000, jump @0, poll @1101, strum 0 @1102",
                    {"hit 0 @1000", "pass 0 @1101", "miss 1 slot 0 @1102"}},
                   {"past a gem", "jump @1200, poll @1700", {"pass 1 @1700"}},
               });
}

TEST_F(GuitarWatcherTest, AMissPointsAtTheGemToPlayNext) {
  TestChart two;
  two.Gem(1000, 1).Gem(1300, 1);
  Check(two, {{"after a pass", "poll @1101, down 0 @1101, strum 0 @1110", {"pass 0 @1101", "miss 1 slot 0 @1110"}}});
  TestChart one;
  one.Gem(1000, 1);
  Check(one, {{"the last gem", "poll @1101, strum 0 @1110", {"pass 0 @1101", "miss 0 slot 0 @1110"}}});
}

TEST_F(GuitarWatcherTest, JudgementsOfTheCurrentTrackGoToTheInputLog) {
  TempDisc disc;
  TestChart chart;
  chart.Gem(1000, 1).Gem(1100, 2).Gem(1500, 1);
  Load(chart);
  // A file of this test's disc, whatever an earlier test left open.
  TheBeatMatchOutput.Reset();
  TheBeatMatchOutput.SetActive(true);
  Run("down 0 @950, strum 0 @1000, poll @1001, down 1 @1234.5, hammer 1 @1234.5, poll @1700, strum 0 @1710");
  TheBeatMatchOutput.SetActive(false);
  Run("down 0 @1990, strum 0 @2000");
  EXPECT_EQ(disc.Read(TheBeatMatchOutput.CurrentName()),
            "( 0    1000.0 HIT\t0 0)\r\n"
            "( 0    1001.0 GEM\t0 1)\r\n"
            "( 0    1234.5 HIT\t1 1)\r\n"
            "( 0    1700.0 PASS\t2)\r\n"
            "( 0    1700.0 GEM\t1 2)\r\n"
            "( 0    1700.0 GEM\t2 1)\r\n"
            "( 0    1710.0 MISS\t2)\r\n");
}

TEST_F(GuitarWatcherTest, AnotherControllerKeepsTheJudgingState) {
  TestChart chart;
  chart.Gem(1000, 1, 500).Gem(2000, 4);
  Load(chart);
  EXPECT_EQ(Run("down 0 @990, strum 0 @1000"), Events({"hit 0 @1000"}));
  // Now a gamepad: the sinks and the sustain go over to it.
  mWatcher->ReplaceImpl(Symbol("gamepad"));
  EXPECT_EQ(Run("up 0 @1200, poll @1300, hit 2 @2000"), Events({"release 0 @1200 left 300", "hit 1 @2000"}));
  // A type without a watcher judges nothing.
  NoticeCatcher notices;
  mWatcher->ReplaceImpl(Symbol("keyboard"));
  EXPECT_EQ(mWatcher->GetImpl(), nullptr);
  EXPECT_EQ(Run("poll @2100, strum 0 @2200, hit 0 @2200"), Events({"not taken", "not taken"}));
  mWatcher->ReplaceImpl(Symbol("tuba"));
  EXPECT_TRUE(notices.Saw("the controller type tuba has no kind"));
}

TEST_F(GuitarWatcherTest, EmptyTracksAndOneGem) {
  struct {
    const char* controller;
    Events oneGem;
  } cases[] = {
      // On the guitar a swing that is no strum is a solo tap, and there is no solo.
      {"guitar", {"hit 0 @1000", "not taken"}},
      {"gamepad", {"hit 0 @1000", "miss 0 slot 1 @1050"}},
      {"drum", {"hit 0 @1000", "miss 0 slot 1 @1050"}},
  };
  for (auto& c : cases) {
    TestChart empty;
    Load(empty, c.controller);
    EXPECT_EQ(mWatcher->GetImpl()->GetGems()->NumGems(), 0);
    mWatcher->SetCheating(true);
    EXPECT_EQ(Run("poll @0, strum 0 @10, hit 1 @20, down 2 @30, hammer 2 @30, up 2 @40, pull 1 @40, jump @500,"
                  " poll @600, poll @5000"),
              Events({"not taken", "not taken"}))
        << c.controller;
    TestChart one;
    one.Gem(1000, 2);
    Load(one, c.controller);
    EXPECT_EQ(Run("down 1 @990, strum 1 @1000, hit 1 @1050, poll @2000"), c.oneGem) << c.controller;
  }
}

TEST_F(GuitarWatcherTest, NoWatcherForAPlayerOrTrackTheSongDoesNotHave) {
  TestChart chart;
  chart.Gem(1000, 1);
  Load(chart);
  NoticeCatcher notices;
  DataArray* cfg = SystemConfig("beatmatcher", "watcher");
  EXPECT_EQ(NewTrackWatcherImpl(0, false, UserGuid(9, 9, 9, 9), 0, Symbol("guitar"), mSong.get(), &mParent, cfg, nullptr),
            nullptr);
  EXPECT_EQ(NewTrackWatcherImpl(3, false, kPlayer, 0, Symbol("guitar"), mSong.get(), &mParent, cfg, nullptr), nullptr);
  EXPECT_EQ(notices.Count(), 2);
}
