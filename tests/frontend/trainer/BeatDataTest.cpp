// The drum trainer's patterns as a song's markers give them, their note counts from the template
// gems, and the tab entries of a pattern and of its fill.
#include "frontend/trainer/BeatData.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/trainer/DrumTab.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "math/BeatMap.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/DataEventList.h"
#include "songdata/GameGemList.h"
#include "support/NoticeCatcher.h"

namespace {
// Events at beats (480 ticks to the beat on the default map), each written as the event
// parser's message: (event_track NAME ARGS...).
class Markers {
 public:
  // Events are appended in the order given, so the tests list them by beat, and those on one beat
  // keep the order they are written in.
  explicit Markers(const std::vector<std::pair<float, std::string>>& events) {
    for (const auto& [beat, text] : events) {
      DataArray* msg = DataReadString(("(events " + text + ")").c_str());
      DataArray* event = msg->Array(0);
      // The node must hold its own reference to the event, because msg, the array around it, is
      // released on the next line. The two equal beats make the event a point in time.
      mList.InsertEvent(beat, beat, DataNode(event, kDataArray), mList.Size());
      msg->Release();
    }
  }
  std::vector<BeatData> Build() { return BuildBeatData(&mList, gDefaultBeatMap); }

 private:
  DataEventList mList;
};

// The slots are a bit mask with bit n for slot n: 0x5 is slots 0 and 2, a chord of two notes.
GameGemList Templates(const std::vector<std::pair<int, int>>& gems) {
  GameGemList list(1, 170);
  for (const auto& [tick, slots] : gems) {
    MultiGemInfo info;
    info.mTick = tick;
    info.mMs = float(tick);
    info.mSlots = slots;
    EXPECT_TRUE(list.AddMultiGem(info)) << tick;
  }
  return list;
}
}  // namespace

TEST(BeatData, PatternsEndAtTheirBeatOrTheirFillWhicheverComesLast) {
  Markers m({{4, "start_drum_trainer_beat plain"},
             {4, "bpm 96"},
             {4, "time_signature 3 4"},
             {4, "drum_trainer_track_speed 40.5"},
             {4, "disco_beat"},
             {8, "end_drum_trainer_beat"},
             // the fill's end after the beat's end completes it
             {12, "start_drum_trainer_beat late_fill"},
             {18, "start_drum_trainer_fill"},
             {20, "end_drum_trainer_beat"},
             {20, "end_drum_trainer_fill"},
             // and the beat's end after the fill's
             {24, "start_drum_trainer_beat early_fill"},
             {26, "start_drum_trainer_fill"},
             {27, "end_drum_trainer_fill"},
             {28, "tom_beat"},
             {28, "end_drum_trainer_beat"},
             // never ended: left out
             {32, "start_drum_trainer_beat unfinished"},
             {32, "other_event 1 2"}});
  // Four patterns are started and three come out, since the last never ends.
  std::vector<BeatData> p = m.Build();
  ASSERT_EQ(p.size(), 3u);

  EXPECT_EQ(p[0].mName, Symbol("plain"));
  // Beat 4 times 480 ticks is 1920. Start and end are ticks in the song, while the fill's two ends
  // count from the pattern's start.
  EXPECT_EQ(p[0].mStartTick, 1920);
  EXPECT_EQ(p[0].mEndTick, 3840);
  // -1 in both fields means that the pattern has no fill.
  EXPECT_EQ(p[0].mFillStart, -1);
  EXPECT_EQ(p[0].mFillEnd, -1);
  EXPECT_FALSE(p[0].HasFill());
  EXPECT_EQ(p[0].mBpm, 96);
  EXPECT_EQ(p[0].mBeatsPerMeasure, 3);
  EXPECT_EQ(p[0].mBeatUnit, 4);
  EXPECT_FLOAT_EQ(p[0].mTrackSpeed, 40.5f);
  EXPECT_TRUE(p[0].mDisco);

  EXPECT_EQ(p[1].mName, Symbol("late_fill"));
  EXPECT_TRUE(p[1].HasFill());
  // The fill starts 6 beats into the pattern and ends 8 beats into it: 2880 and 3840.
  EXPECT_EQ(p[1].mFillStart, 18 * 480 - 12 * 480) << "an offset from the pattern's start";
  EXPECT_EQ(p[1].mFillEnd, 20 * 480 - 12 * 480);
  EXPECT_FALSE(p[1].mDisco) << "each pattern starts afresh";
  // 120 and, below, 52 are what a pattern gets when its markers set neither tempo nor track speed;
  // the 96 and 40.5 of the first do not carry over.
  EXPECT_EQ(p[1].mBpm, 120);
  EXPECT_FLOAT_EQ(p[1].mTrackSpeed, 52);

  EXPECT_EQ(p[2].mName, Symbol("early_fill"));
  // Here the fill ends first, 3 beats in, and the pattern stays open until its own end at beat 28.
  // The tom_beat between the two still counts.
  EXPECT_EQ(p[2].mFillEnd, 3 * 480);
  EXPECT_EQ(p[2].mEndTick, 28 * 480);
  EXPECT_TRUE(p[2].mTom);
}

// A set_sample before the fill's start is for the pattern and passes on to the fill; one inside
// the fill changes the fill alone.
TEST(BeatData, AFillInheritsThePatternsSamplesUnlessItSetsItsOwn) {
  Markers m({{4, "start_drum_trainer_beat b"},
             {4, "set_sample 3 tom.cue"},
             {4, "set_sample 1 snare.cue"},
             {4, "set_sample 9 nowhere.cue"},
             {4, "set_sample -1 nowhere.cue"},
             {6, "start_drum_trainer_fill"},
             {6, "set_sample 3 floor.cue"},
             {8, "end_drum_trainer_fill"},
             {8, "end_drum_trainer_beat"}});
  std::vector<BeatData> p = m.Build();
  ASSERT_EQ(p.size(), 1u);
  // The fill's floor.cue does not reach back into the pattern, which keeps its tom.cue.
  EXPECT_EQ(p[0].mSamples[3], Symbol("tom.cue"));
  EXPECT_EQ(p[0].mFillSamples[3], Symbol("floor.cue"));
  EXPECT_EQ(p[0].mSamples[1], Symbol("snare.cue"));
  EXPECT_EQ(p[0].mFillSamples[1], Symbol("snare.cue"));
  // Slots run from 0 to 7. The markers for 9 and -1 were dropped and must not have landed in any
  // of these.
  for (int slot : {0, 2, 4, 5, 6, 7}) EXPECT_TRUE(p[0].mSamples[slot].Null()) << slot;
}

TEST(BeatData, ASongWithoutMarkersHasNoPatterns) {
  NoticeCatcher notices;
  // Both ends come without a start: they make no pattern, and the stray end of a beat is reported
  // in a notice.
  Markers none({{0, "section intro"}, {4, "end_drum_trainer_beat"}, {8, "end_drum_trainer_fill"}});
  EXPECT_TRUE(none.Build().empty());
  EXPECT_TRUE(notices.Saw("without its start_drum_trainer_beat")) << notices.Last();
  // No event list at all is accepted too, and gives no patterns.
  EXPECT_TRUE(BuildBeatData(nullptr, gDefaultBeatMap).empty());
}

TEST(BeatData, ColumnsByLength) {
  BeatData b;
  b.mStartTick = 1920;
  // Twelve beats is the longest pattern that still fits one column; the thirteenth brings the
  // second.
  for (const auto& [beats, two] : std::vector<std::pair<int, bool>>{{4, false}, {12, false}, {13, true}, {16, true}}) {
    b.mEndTick = 1920 + beats * 480;
    EXPECT_EQ(b.TwoColumns(), two) << beats << " beats";
  }
}

TEST(BeatData, NoteCountsCountEveryNoteOfAChordAndTheFillPlusOne) {
  std::vector<BeatData> p(3);
  // 1920..3840, fill 2880..3840
  p[0].mStartTick = 1920, p[0].mEndTick = 3840, p[0].mFillStart = 960, p[0].mFillEnd = 1920;
  // 3840..5760 without a fill
  p[1].mStartTick = 3840, p[1].mEndTick = 5760;
  // after the last gem: its counts stay unknown
  p[2].mStartTick = 9600, p[2].mEndTick = 11520;
  // The gem at 100 lies before the first pattern and is counted in none.
  GameGemList gems = Templates({{100, 0x1},
                                {1920, 0x5},    // kick and hi-hat: two notes
                                {2400, 0x2},
                                {2880, 0x12},   // the fill's first, two notes
                                {3360, 0x8},
                                {3840, 0x1},    // ends the first, starts the second
                                {4320, 0x16}}); // three notes
  CountBeatNotes(p, gems);
  // The sum is 7. The gem at 3840 counts for both patterns, as the end of the first and the start
  // of the second.
  EXPECT_EQ(p[0].mNoteCount, 2 + 1 + 2 + 1 + 1);
  // The fill runs from 1920 + 960 = 2880 to 3840, so the gems at 2880, 3360 and 3840 give 2, 1 and
  // 1 notes, and the extra one makes 5.
  EXPECT_EQ(p[0].mFillNoteCount, 2 + 1 + 1 + 1) << "the fill's notes, its end included, plus one";
  // 0x16 has three bits set, so with the single note at 3840 the count is 4.
  EXPECT_EQ(p[1].mNoteCount, 1 + 3);
  EXPECT_EQ(p[1].mFillNoteCount, 1) << "no fill";
  // The pattern starts at 9600, past the last gem at 4320, and its counts keep the -1 they began
  // with.
  EXPECT_EQ(p[2].mNoteCount, -1);
  EXPECT_EQ(p[2].mFillNoteCount, -1);
}

namespace {
// The fill's ends are left as BeatData sets them, which means no fill. A start of 1920 and 4 beats
// end at 3840.
BeatData Pattern(int start, int beats) {
  BeatData b;
  b.mStartTick = start;
  b.mEndTick = start + beats * 480;
  return b;
}
}  // namespace

TEST(DrumTab, AChordGivesItsKickThenItsPadsInSlotOrder) {
  // Slots 0, 2 and 4. The kick takes no lane, hence -1, and each pad's lane is its slot less one:
  // 1 and 3.
  GameGemList gems = Templates({{1920, 0x1 | 0x4 | 0x10}});
  std::vector<TabData> tab;
  PopulateTabEntries(Pattern(1920, 4), false, gems, tab);
  ASSERT_EQ(tab.size(), 3u);
  EXPECT_TRUE(tab[0].mKick);
  EXPECT_EQ(tab[0].mLane, -1);
  EXPECT_FALSE(tab[1].mKick);
  EXPECT_EQ(tab[1].mLane, 1);
  EXPECT_EQ(tab[2].mLane, 3);
  for (const TabData& e : tab) {
    EXPECT_FLOAT_EQ(e.mPosition, 0);
    // A pattern in one column has it in the middle, 0.5; with two columns they are 0 and 1.
    EXPECT_FLOAT_EQ(e.mColumn, 0.5f);
  }
}

TEST(DrumTab, PlacesAlongOneOrTwoColumnsWithFiveTicksOfTolerance) {
  // A position is the share of its column: 960 of 1920 ticks is 0.5. Sixteen beats are 7680 ticks,
  // 3840 to a column, so 5760 ticks in is 0.5 of column 1. The exact middle belongs to the second
  // column's start, not the first one's end.
  struct Case {
    int beats, tick;
    size_t entries;
    float position, column;
  };
  for (const Case& c : std::vector<Case>{{4, 1917, 1, 0, 0.5f},         // 3 ticks early: at the start
                                         {4, 1915, 0, 0, 0},             // 5 ticks early: left out
                                         {4, 1920 + 960, 1, 0.5f, 0.5f},
                                         {4, 3844, 1, 1, 0.5f},          // 4 ticks late: at the end
                                         {16, 1920 + 3840, 1, 0, 1},     // the middle starts column 2
                                         {16, 1920 + 1920, 1, 0.5f, 0},
                                         {16, 1920 + 5760, 1, 0.5f, 1}}) {
    GameGemList gems = Templates({{c.tick, 0x2}});
    std::vector<TabData> tab;
    PopulateTabEntries(Pattern(1920, c.beats), false, gems, tab);
    ASSERT_EQ(tab.size(), c.entries) << c.beats << " beats, tick " << c.tick;
    // The gem five ticks early leaves no entry, so there is nothing to compare.
    if (tab.empty()) continue;
    EXPECT_FLOAT_EQ(tab[0].mPosition, c.position) << c.beats << " beats, tick " << c.tick;
    EXPECT_FLOAT_EQ(tab[0].mColumn, c.column) << c.beats << " beats, tick " << c.tick;
  }
}

TEST(DrumTab, AFillsTabSpansTheFillAloneAndAPatternWithoutOneHasNone) {
  BeatData b = Pattern(1920, 4);
  GameGemList gems = Templates({{1920, 0x1}, {2880, 0x2}, {3360, 0x4}});
  std::vector<TabData> tab;
  // Asked for the fill of a pattern without one, the result is empty and does not fall back on the
  // whole pattern.
  PopulateTabEntries(b, true, gems, tab);
  EXPECT_TRUE(tab.empty());
  b.mFillStart = 960;
  b.mFillEnd = 1920;
  // The fill now spans 2880 to 3840. The gem at 1920 lies outside it, 2880 is its start, and 3360
  // is 480 of 960 ticks in, so 0.5.
  PopulateTabEntries(b, true, gems, tab);
  ASSERT_EQ(tab.size(), 2u);
  EXPECT_FLOAT_EQ(tab[0].mPosition, 0);
  EXPECT_FLOAT_EQ(tab[1].mPosition, 0.5f);
}

TEST(DrumTrainerPanel, APatternIndexOutOfRangeIsToldAndReadsNothing) {
  // A fresh panel has no patterns, so even index 0 is out of range.
  DrumTrainerPanel panel;
  NoticeCatcher notices;
  struct Case {
    const char* command;
    std::vector<int> args;
  };
  for (const Case& c : std::vector<Case>{{"get_beat_name", {0}},
                                         {"get_num_notes", {-1}},
                                         {"get_num_fill_notes", {3}},
                                         {"get_default_bpm", {1}},
                                         {"has_fill", {2}},
                                         {"get_drum_sample", {0, 2}},
                                         {"get_drum_fill_sample", {5, 0}},
                                         {"update_track_speed", {4, 120}},
                                         {"populate_tab_data", {9, 0}},
                                         {"start_beat", {120, 7}}}) {
    DataArray* text = DataReadString(("(panel " + std::string(c.command) + ")").c_str());
    // msg belongs to text, so text may be released only after Handle has returned. The arguments
    // are added to msg behind the command's name.
    DataArray* msg = text->Array(0);
    for (int a : c.args) msg->Insert(msg->Size(), DataNode(a));
    const int before = notices.Count();
    DataNode r = panel.Handle(msg, true);
    text->Release();
    EXPECT_EQ(notices.Count(), before + 1) << c.command;
    EXPECT_TRUE(notices.Last().find("there is no beat pattern") != std::string::npos) << c.command << ": " << notices.Last();
    // An unhandled result would mean that the panel does not know the command, so this shows that
    // the index was refused and not the name.
    EXPECT_NE(r.Type(), kDataUnhandled) << c.command;
  }
  EXPECT_EQ(panel.GetBeatIndex(), -1) << "no pattern started";
  EXPECT_TRUE(panel.TabEntries().empty());
  EXPECT_EQ(panel.SlotToSample(2), 2) << "without a pattern a slot is its own sample";
}
