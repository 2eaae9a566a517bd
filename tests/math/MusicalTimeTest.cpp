// Musical time: tempo, beat and measure maps and the conversions through the current maps.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "math/MeasureMap.h"
#include "math/TimeConversion.h"
#include "script/ScriptTestUtil.h"

namespace {

// Installs maps for one test and restores the defaults after it.
struct CurrentMaps : testing::Test {
  void TearDown() override {
    ResetTheTempoMap();
    ResetTheBeatMap();
  }
  MultiTempoTempoMap tempo;
  BeatMap beats;
};

TEST_F(CurrentMaps, DefaultsAreSixtyBeatsPerMinute) {
  EXPECT_EQ(TheTempoMap, &gDefaultTempoMap);
  EXPECT_EQ(TheBeatMap, &gDefaultBeatMap);
  EXPECT_FLOAT_EQ(MsToTick(1000), 480);
  EXPECT_FLOAT_EQ(TickToMs(480), 1000);
  EXPECT_FLOAT_EQ(BeatToMs(2), 2000);
  EXPECT_FLOAT_EQ(BeatToSeconds(2), 2);
  EXPECT_FLOAT_EQ(SecondsToBeat(3), 3);
  EXPECT_FLOAT_EQ(TickToBeat(720), 1.5f);
  EXPECT_FLOAT_EQ(BeatToTick(1.5f), 720);
  EXPECT_FLOAT_EQ(TickToSeconds(960), 2);
  EXPECT_FLOAT_EQ(TheTempoMap->GetTempoBPM(0), 60);
  EXPECT_FLOAT_EQ(TheTempoMap->GetTempo(12345), 1000);
  EXPECT_EQ(TheTempoMap->GetNumTempoChangePoints(), 1);
  // MsToBeat truncates the tick: 1.04 ms is tick 0.4992, so beat 0.
  EXPECT_EQ(MsToBeat(1.04f), 0);
  EXPECT_FLOAT_EQ(MsToBeat(3.125f), 1.0f / 480);
}

TEST_F(CurrentMaps, TempoChanges) {
  tempo.AddTempoInfoPoint(0, 500000);
  tempo.AddTempoInfoPoint(960, 250000);
  tempo.Finalize();
  SetTheTempoMap(&tempo);
  struct Case {
    float tick, ms;
  } cases[] = {{0, 0}, {480, 500}, {960, 1000}, {1440, 1250}, {2400, 1750},
               {-480, -500}};  // before the first point it extrapolates backwards
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(TickToMs(k.tick), k.ms) << k.tick;
    EXPECT_FLOAT_EQ(MsToTick(k.ms), k.tick) << k.ms;
  }
  EXPECT_EQ(TheTempoMap->TickToTime(0), 0);
  EXPECT_EQ(TheTempoMap->TimeToTick(0), 0);
  EXPECT_FLOAT_EQ(tempo.GetTempo(959), 500);
  EXPECT_FLOAT_EQ(tempo.GetTempo(960), 250);
  EXPECT_FLOAT_EQ(tempo.GetTempoBPM(2000), 240);
  EXPECT_EQ(tempo.GetNumTempoChangePoints(), 2);
  EXPECT_EQ(tempo.GetTempoChangePoint(1), 960);
  EXPECT_EQ(tempo.GetTempoChangePoint(7), 0);

  // A trainer wipes the tail and appends.
  tempo.WipeTempoInfoPoints(960);
  EXPECT_EQ(tempo.GetNumTempoChangePoints(), 1);
  tempo.AddTempoInfoPoint(960, 1000000);
  EXPECT_FLOAT_EQ(TickToMs(1440), 2000);
  tempo.WipeTempoInfoPoints(-1);
  EXPECT_EQ(tempo.GetNumTempoChangePoints(), 0);
}

TEST_F(CurrentMaps, TicksAndTimesRoundTripAtAnyTempo) {
  // At 1 ms a tick the conversions are exact both ways.
  tempo.AddTempoInfoPoint(0, 480000);
  EXPECT_EQ(tempo.TickToTime(1000), 1000);
  EXPECT_EQ(tempo.TimeToTick(2000), 2000);
  // Every tick of a ten-minute song comes back from its time, through tempos of every kind and
  // changes that fall between whole milliseconds.
  const std::vector<std::vector<std::pair<int, int>>> maps = {
      {{0, 500000}}, {{0, 461538}}, {{0, 200000}}, {{0, 1000000}},
      {{0, 333333}, {7777, 600001}, {123457, 250000}, {500000, 428571}, {900001, 210526}}};
  for (const std::vector<std::pair<int, int>>& points : maps) {
    MultiTempoTempoMap map;
    for (const std::pair<int, int>& p : points) map.AddTempoInfoPoint(p.first, p.second);
    int bad = 0, first = -1;
    for (int t = 0; map.TickToTime(float(t)) < 600000; t++) {
      if (map.TimeToTick(map.TickToTime(float(t))) == float(t)) continue;
      if (bad++ == 0) first = t;
    }
    EXPECT_EQ(bad, 0) << points.front().second << " us a beat, first at tick " << first;
  }
}

TEST_F(CurrentMaps, EmptyAndBadTempoMaps) {
  SetTheTempoMap(&tempo);
  EXPECT_FLOAT_EQ(MsToTick(1000), 480);  // no points: 60 beats per minute
  EXPECT_FLOAT_EQ(tempo.GetTempoBPM(0), 60);
  tempo.AddTempoInfoPoint(0, 0);  // refused: it would stop time
  tempo.AddTempoInfoPoint(0, -5);
  EXPECT_EQ(tempo.GetNumTempoChangePoints(), 0);
  SetTheTempoMap(nullptr);
  EXPECT_EQ(TheTempoMap, &gDefaultTempoMap);
  SimpleTempoMap zero(0);
  EXPECT_FLOAT_EQ(zero.TimeToTick(1000), 480);
}

TEST_F(CurrentMaps, Beats) {
  EXPECT_TRUE(beats.AddBeat(0, 1));
  EXPECT_TRUE(beats.AddBeat(480, 0));
  EXPECT_TRUE(beats.AddBeat(1200, 0));
  EXPECT_FALSE(beats.AddBeat(1200, 1));  // not later than the last
  EXPECT_FALSE(beats.AddBeat(100, 1));
  EXPECT_EQ(beats.NumBeats(), 3);
  SetTheBeatMap(&beats);
  struct Case {
    int tick;
    float beat;
  } cases[] = {{0, 0}, {240, 0.5f}, {480, 1}, {840, 1.5f}, {1200, 2},
               {1560, 2.5f},   // after the last beat: the last interval's length
               {-480, -1}};    // before the first: the first interval's
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(TickToBeat(k.tick), k.beat) << k.tick;
    EXPECT_FLOAT_EQ(BeatToTick(k.beat), float(k.tick)) << k.beat;
  }
  // Through the default tempo (2.083 ms a tick): beat 1.5 is tick 840, 1750 ms.
  EXPECT_FLOAT_EQ(BeatToMs(1.5f), 1750);
  EXPECT_FLOAT_EQ(MsToBeat(1750), 1.5f);
  EXPECT_TRUE(std::isnan(BeatToTick(NAN)));
}

TEST(BeatMap, OneBeatKeepsStandardBeats) {
  BeatMap one;
  one.AddBeat(960, 1);
  EXPECT_FLOAT_EQ(one.Beat(960), 0);
  EXPECT_FLOAT_EQ(one.Beat(1200), 0.5f);
  EXPECT_FLOAT_EQ(one.BeatToTick(2), 1920);
  BeatMap none;
  EXPECT_FLOAT_EQ(none.Beat(-240), -0.5f);
  EXPECT_FLOAT_EQ(none.BeatToTick(3), 1440);
}

TEST(MeasureMap, TimeSignatures) {
  MeasureMap m;
  ASSERT_TRUE(m.AddTimeSignature(2, 3, 4, false));  // 3/4 from measure 2
  EXPECT_EQ(m.Change(1).tick, 3840);
  struct Case {
    int tick, measure, beat, tickInBeat, beatsPerMeasure;
  } cases[] = {
      {0, 0, 0, 0, 4},      {1919, 0, 3, 479, 4}, {1920, 1, 0, 0, 4},
      {4000, 2, 0, 160, 3},  // measures 0 and 1 of 1920 ticks, then 1440-tick measures
      {5280, 3, 0, 0, 3},   {6719, 3, 2, 479, 3},
      {-500, 0, -1, -20, 4},  // before the first change: truncation toward zero
  };
  for (const Case& k : cases) {
    int measure, beat, tickInBeat, bpm;
    m.TickToMeasureBeatTick(k.tick, measure, beat, tickInBeat, bpm);
    EXPECT_EQ(measure, k.measure) << k.tick;
    EXPECT_EQ(beat, k.beat) << k.tick;
    EXPECT_EQ(tickInBeat, k.tickInBeat) << k.tick;
    EXPECT_EQ(bpm, k.beatsPerMeasure) << k.tick;
  }
  int measure, beat, tickInBeat;
  m.TickToMeasureBeatTick(4000, measure, beat, tickInBeat);
  EXPECT_EQ(measure, 2);
  EXPECT_EQ(tickInBeat, 160);

  EXPECT_FALSE(m.AddTimeSignature(2, 6, 8, false));  // not after the last change
  EXPECT_FALSE(m.AddTimeSignature(0, 2, 4, false));  // measure 0 after another change
  EXPECT_EQ(m.NumChanges(), 2);
  EXPECT_TRUE(m.AddTimeSignature(5, 6, 8, false));
  EXPECT_EQ(m.Change(2).tick, 3840 + 3 * 1440);
}

TEST(MeasureMap, MeasureZeroAndBadSignatures) {
  MeasureMap m;
  EXPECT_TRUE(m.AddTimeSignature(0, 3, 4, false));  // replaces 4/4
  EXPECT_EQ(m.NumChanges(), 1);
  EXPECT_EQ(m.Change(0).numerator, 3);
  EXPECT_TRUE(m.AddTimeSignature(1, 7, 8, false));
  EXPECT_FALSE(m.AddTimeSignature(0, 4, 4, false));
  EXPECT_TRUE(m.AddTimeSignature(0, 4, 4, true));  // forced: the last change is replaced
  EXPECT_EQ(m.NumChanges(), 2);
  EXPECT_EQ(m.Change(1).measure, 0);
  EXPECT_EQ(m.Change(1).numerator, 4);

  MeasureMap bad;
  EXPECT_FALSE(bad.AddTimeSignature(1, 4, 0, false));
  EXPECT_FALSE(bad.AddTimeSignature(1, 0, 4, false));
  EXPECT_FALSE(bad.AddTimeSignature(1, 1, 4096, false));  // shorter than a tick
  EXPECT_FALSE(bad.AddTimeSignature(2000000000, 4, 4, false));  // beyond the tick range
  EXPECT_EQ(bad.NumChanges(), 1);
  int measure, beat, tickInBeat;
  bad.TickToMeasureBeatTick(2147483647, measure, beat, tickInBeat);
  EXPECT_EQ(measure, 1118481);
}

}  // namespace

namespace {

TEST(MeasureMap, TickFormat) {
  MeasureMap m;
  m.AddTimeSignature(2, 3, 4, false);
  EXPECT_STREQ(TickFormat(4000, m), "3:1:160");
  EXPECT_STREQ(TickFormat(0, m), "1:1:000");
  EXPECT_STREQ(TickFormat(1919, m), "1:4:479");
  EXPECT_STREQ(TickFormat(-1, m), "negative tick");
}

TEST_F(CurrentMaps, ScriptFunctions) {
  tempo.AddTempoInfoPoint(0, 500000);  // 120 beats per minute
  SetTheTempoMap(&tempo);
  struct Case {
    const char* func;
    DataNode arg;
    float result;
  } cases[] = {
      {"ms_to_tick", 1000.0f, 960},       {"ms_to_tick", 250, 240},  // integers read as floats
      {"beat_to_ms", 3.0f, 1500},         {"beat_to_seconds", 4, 2},
      {"seconds_to_beat", 1.25f, 2.5f},
  };
  for (const Case& k : cases) {
    DataArrayPtr cmd = List({DataNode(Symbol(k.func)), k.arg});
    DataNode r = cmd->Execute();
    EXPECT_EQ(r.Type(), kDataFloat) << k.func;
    EXPECT_FLOAT_EQ(r.LiteralFloat(), k.result) << k.func;
  }
}

}  // namespace
