// Judging on drums and gamepads: pad hits chosen by lane within a chord, the gem a drum miss
// points at, fills (look-ahead, counting, sounds, completion, both rule sets), the coda's
// freestyle and its autoplay, drum autoplay and the kick's, and chords pressed on a gamepad.
#include <algorithm>

#include "WatcherTestUtil.h"

#include "songdata/DrumTrackWatcherImpl.h"

namespace {
class DrumWatcherTest : public WatcherTest {
 protected:
  void TearDown() override {
    gKickAutoplay = false;
    WatcherTest::TearDown();
  }

  // A fill from 1280 to 1920 ms over the lanes; gems of lanes 1 (600), 3 (1600, in the fill),
  // 4 (1920, at its end) and 2 (2400).
  static TestChart FillChart(int lanes = 0x1f) {
    TestChart c;
    c.Fill(1280, 640, lanes).Gem(600, 2).Gem(1600, 8).Gem(1920, 16).Gem(2400, 4);
    return c;
  }
};
}  // namespace

TEST_F(DrumWatcherTest, APadHitTakesItsLanesGemWithinTheChord) {
  TestChart chart;
  chart.Gem(1000, 2).Gem(1020, 8).Gem(2000, 2).Gem(2030, 8).Gem(3000, 1 | 4);
  Check(chart, "drum",
        {
            {"its lane's gem though another is nearer", "hit 3 @1000, hit 3 @1005",
             {"hit 1 @1000", "miss 1 slot 3 @1005"}},
            {"no gem of its lane: the nearest lane, the earlier on a tie", "hit 2 @1000", {"miss 0 slot 2 @1000"}},
            {"unplayed gems first", "hit 1 @1000, hit 2 @1001", {"hit 0 @1000", "miss 1 slot 2 @1001"}},
            {"30 ms apart is no chord", "hit 3 @2000", {"miss 2 slot 3 @2000"}},
            {"pads on one tick", "hit 2 @3000, hit 0 @3000", {"hit 5 @3000", "hit 4 @3000"}},
            {"too late", "hit 1 @1101", {"miss 0 slot 1 @1101"}},
            {"a soft echo is forgiven", "echo 2 @1000", {"not taken"}},
        });
}

TEST_F(DrumWatcherTest, AMissAfterAPassPointsAtTheNextGemOfItsLaneOrChord) {
  TestChart later;
  later.Gem(1000, 2).Gem(1300, 4).Gem(1500, 2);
  Check(later, "drum", {{"beyond the next chord", "poll @1101, hit 1 @1110", {"pass 0 @1101", "miss 1 slot 1 @1110"}}});
  TestChart chord;
  chord.Gem(1000, 2).Gem(1300, 4).Gem(1300, 2);
  Check(chord, "drum", {{"in the next chord", "poll @1101, hit 1 @1110", {"pass 0 @1101", "miss 2 slot 1 @1110"}}});
}

TEST_F(DrumWatcherTest, FillsLookAheadCountSoundAndComplete) {
  Check(FillChart(), "drum",
        {
            {"just ahead of a fill", "hit 2 @1200", {"drum 2 -30dB drum_solo", "fill 1 slot 2 @1280"}},
            {"too far ahead", "hit 2 @1190", {"miss 1 slot 2 @1190"}},
            {"counted to the completion", "hit 2 @1300, hit 3 @1400, hit 4 @1920",
             {"drum 2 -30dB drum_solo", "fill 1 slot 2 @1300", "drum 3 -30dB drum_solo", "fill 2 slot 3 @1400",
              "drum 4 -30dB drum_solo", "fill 3 slot 4 @1920 gem completion", "fill complete 3 end @1920",
              "fill reset"}},
            {"another lane at the completion", "hit 2 @1900", {"drum 2 -30dB drum_solo", "fill 1 slot 2 @1900 completion"}},
            {"a gem struck in the fill stays unplayed", "poll @800, hit 3 @1600, poll @1800",
             {"pass 0 @800", "drum 3 -30dB drum_solo", "fill 1 slot 3 @1600 gem", "ignore 1 @1800"}},
            {"a miss outside ends the count", "hit 2 @1300, hit 1 @2200",
             {"drum 2 -30dB drum_solo", "fill 1 slot 2 @1300", "miss 3 slot 1 @2200", "fill reset"}},
        });
  // A lane the fill does not use neither sounds nor counts.
  Check(FillChart(0x13), "drum", {{"an inactive lane", "hit 2 @1300, hit 1 @1400",
                                   {"fill 0 slot 2 @1300", "drum 1 -30dB drum_solo", "fill 1 slot 1 @1400"}}});
  // The hit's velocity sets the sound's level.
  Load(FillChart(), "drum");
  mParent.mBucket = 2;
  EXPECT_EQ(Run("hit 2 @1300"), Events({"drum 2 -3dB drum_solo", "fill 1 slot 2 @1300"}));
  // Gems under a fill may be credited.
  Load(FillChart(), "drum");
  mSong->SetFakeHitGemsInFill(true);
  EXPECT_EQ(Run("hit 3 @1600"), Events({"hit 1 @1600", "drum 3 -30dB drum_solo", "fill 1 slot 3 @1600 gem"}));
  // Fills off: a swing there is a swing like any other.
  Load(FillChart(), "drum");
  mParent.mFillsEnabled = false;
  EXPECT_EQ(Run("hit 2 @1300, hit 4 @1920"), Events({"miss 1 slot 2 @1300", "hit 2 @1920"}));
}

TEST_F(DrumWatcherTest, TheAlternativeFillRules) {
  Load(FillChart(), "drum");
  SetVariable("drum_fill_type", 1);
  // A swing in a fill is a miss; the gem at the fill's end is counted without being played.
  EXPECT_EQ(Run("hit 2 @1300, hit 2 @1900, poll @2100"),
            Events({"miss 1 slot 2 @1300", "miss 2 slot 2 @1900", "pass 0 @2100", "pass 1 @2100", "implicit 2 @2100"}));
  // Autoplay plays the gems of fills too.
  Load(FillChart(), "drum");
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @1610"), Events({"hit 0 @1610", "hit 1 @1610"}));
}

TEST_F(DrumWatcherTest, TheCodasFreestyle) {
  Load(FillChart(), "drum");
  mParent.mCodaTick = TestChart::Tick(1280);
  EXPECT_EQ(Run("poll @800, poll @1280, hit 2 @1300, hit 3 @1600, poll @1930, hit 2 @2200"),
            Events({"pass 0 @800", "mashing on", "drum 2 -30dB drum_solo", "fill 1 slot 2 @1300",
                    "drum 3 -30dB drum_solo", "fill 2 slot 3 @1600", "ignore 1 @1930", "mashing off",
                    "miss 3 slot 2 @2200"}));
  // Autoplay swings at the kick every 80 ms in it, unless told not to.
  Load(FillChart(), "drum");
  mParent.mCodaTick = TestChart::Tick(1280);
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @800, poll @1280, poll @1350, poll @1370, poll @1440, poll @1460"),
            Events({"hit 0 @800", "drum 0 -30dB drum_solo", "fill 1 slot 0 @1280", "mashing on",
                    "drum 0 -30dB drum_solo", "fill 2 slot 0 @1370", "drum 0 -30dB drum_solo", "fill 3 slot 0 @1460"}));
  mWatcher->SetAutoplayCoda(false);
  EXPECT_EQ(Run("poll @1600, poll @1700"), Events());
  // On the guitar the coda's swings reach the sinks uncounted, with whether their lane is a fill lane.
  TestChart guitar;
  guitar.Fill(1280, 640, 0x1d).Gem(600, 1).Gem(1600, 1).Gem(2400, 1);
  Load(guitar);
  mParent.mCodaTick = TestChart::Tick(1280);
  EXPECT_EQ(Run("strum 0 @1300, bounce 1 @1400, strum 2 @1450, tap 0 @2200"),
            Events({"fill 0 slot 0 @1300 gem", "fill 0 slot 1 @1400", "fill 0 slot 2 @1450 gem", "not taken"}));
}

TEST_F(DrumWatcherTest, DrumAutoplay) {
  // The chart's automatic hammer-on rule marks the second gem; drums take it as a plain hit.
  TestChart close;
  close.Gem(1000, 2).Gem(1100, 8);
  Load(close, "drum");
  SetVariable("auto_hopos", 1);
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @1101"), Events({"hit 0 @1101", "hit 1 @1101"}));
  // Under the standard rules an opened fill is played as a player plays it: its gems' pads are
  // fill swings, the crash at its end completes it, and its gems are left to the fill.
  Load(FillChart(), "drum");
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @1610, poll @2000"),
            Events({"hit 0 @1610", "drum 3 -30dB drum_solo", "fill 1 slot 3 @1600 gem", "drum 4 -30dB drum_solo",
                    "fill 2 slot 4 @1920 gem completion", "fill complete 2 end @1920", "fill reset",
                    "ignore 1 @2000"}));
  // The chord on its end, kick and crash, is one crash: the fill completes once, with its hits.
  TestChart chord = FillChart();
  chord.Gem(1920, 1);
  Load(chord, "drum");
  mWatcher->SetCheating(true);
  Events played = Run("poll @1610, poll @2000");
  EXPECT_EQ(std::count(played.begin(), played.end(), "fill complete 2 end @1920"), 1) << testing::PrintToString(played);
  EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const std::string& e) { return e.rfind("fill complete", 0) == 0; }),
            1);
  // A fill not opened is no fill: its gems are played.
  Load(FillChart(), "drum");
  mParent.mFillsEnabled = false;
  mWatcher->SetCheating(true);
  EXPECT_EQ(Run("poll @1610, poll @2000"), Events({"hit 0 @1610", "hit 1 @1610", "hit 2 @2000"}));
  // The kick plays itself, unless the player struck it already.
  TestChart kicks;
  kicks.Gem(1000, 1 | 4).Gem(1500, 1);
  Load(kicks, "drum");
  gKickAutoplay = true;
  EXPECT_EQ(Run("poll @900, hit 0 @950, poll @1000, poll @1500"), Events({"hit 0 @950", "pass 1 @1500", "hit 2 @1500"}));
}

TEST_F(DrumWatcherTest, GamepadChordsArePressedButtonByButton) {
  TestChart chart;
  chart.Gem(1000, 1 | 2).Gem(2000, 4).Gem(3000, 4, 500);
  Check(chart, "gamepad",
        {
            {"within 50 ms", "hit 0 @990, hit 1 @1030", {"hit 0 @1030", "not taken"}},
            {"the deadline", "hit 0 @990, poll @1040, poll @1041", {"miss 0 slot 0 @1041"}},
            {"too slow", "hit 0 @990, poll @1041, hit 1 @1050", {"miss 0 slot 0 @1041"}},
            {"a wrong button", "hit 0 @990, hit 2 @1000", {"miss 0 slot 2 @1000", "not taken"}},
            {"a single gem", "hit 2 @2000", {"hit 1 @2000"}},
            {"its wrong button", "hit 0 @2000", {"miss 1 slot 0 @2000"}},
            {"any button", "hit -1 @2000", {"hit 1 @2000"}},
            {"out of the window", "hit 2 @2101", {"miss 1 slot 2 @2101"}},
            {"a sustain let go", "hit 2 @3000, up 1 @3100, up 2 @3200", {"hit 2 @3000", "release 2 @3200 left 300"}},
            {"a press breaks a sustain", "hit 2 @3000, hit 0 @3100",
             {"hit 2 @3000", "release 2 @3100 left 400", "miss 2 slot 0 @3100"}},
        });
}
