// Vocal note lists: completing a part (leading phrase, notes pulled into phrases, contiguous
// phrase times, tambourine phrases), the pitch and note queries and the freestyle sections.
#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

#include "math/TempoMap.h"
#include "songdata/VocalNoteList.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

namespace {
// 480 ticks a second: a tick is 1000/480 ms.
const SimpleTempoMap kTempo(1000.0f / 480);

// The tempo map is linear from tick 0, so a length converts like a position: 480 ticks last 1000
// ms. The length is stored in 16 bits and would wrap above 65535 ticks.
VocalNote Note(int tick, int ticks, int pitch, bool unpitched = false) {
  VocalNote n;
  n.mTick = tick;
  n.mDurationTicks = uint16_t(ticks);
  n.mMs = kTempo.TickToTime(float(tick));
  n.mDurationMs = kTempo.TickToTime(float(ticks));
  n.mStartPitch = n.mEndPitch = pitch;
  n.mUnpitched = unpitched;
  return n;
}

// A note by its time in ms, for the time queries.
VocalNote Timed(float ms, float durationMs, int start, int end = -1) {
  // The tick is just the time cut to a whole number, not a conversion by tempo. It keeps notes at
  // different times on different ticks, since a second note on one tick is dropped.
  VocalNote n;
  n.mTick = int(ms);
  n.mMs = ms;
  n.mDurationMs = durationMs;
  n.mStartPitch = start;
  n.mEndPitch = end < 0 ? start : end;
  return n;
}

// Closing the phrase at once matters: a phrase started while another is open joins it instead of
// becoming one of its own.
void AddPhrase(VocalNoteList& list, int start, int end, int part = 0) {
  list.StartPlayerPhrase(start, part);
  list.EndPlayerPhrase(end, part);
}

std::vector<std::pair<int, int>> Spans(const std::vector<VocalPhrase>& phrases) {
  std::vector<std::pair<int, int>> spans;
  for (const VocalPhrase& p : phrases) spans.emplace_back(p.mTick, p.EndTick());
  return spans;
}

// A bare braced list cannot be a macro argument that gtest compares, so expected phrase spans need
// a named type. The parentheses around each use keep the preprocessor from splitting it at its
// commas.
typedef std::vector<std::pair<int, int>> VocalNoteListTicks;
}  // namespace

TEST(VocalNoteList, TheFirstPartLeadsInWithAPhraseFromTheStart) {
  // The lead ends 640 ticks before the first phrase if that is after tick 0: 1000 - 640 = 360 and
  // 641 - 640 = 1. At 640 the result would be 0, so there, as at 500, the lead runs right up to
  // the phrase.
  struct Case {
    int first;
    int leadEnd;
  } cases[] = {{1000, 360}, {641, 1}, {640, 640}, {500, 500}};
  for (const Case& c : cases) {
    VocalNoteList list(nullptr);
    AddPhrase(list, c.first, c.first + 480);
    list.AddNote(Note(c.first, 100, 60));
    // True marks the first part, which is what brings the leading phrase; parts finished with
    // false keep their phrases without one.
    list.NotesDone(kTempo, true);
    ASSERT_EQ(list.Phrases().size(), 2u) << c.first;
    // The phrases are then contiguous: the lead ends where the first phrase now begins.
    EXPECT_EQ(Spans(list.Phrases()), (VocalNoteListTicks{{0, c.leadEnd}, {c.leadEnd, c.first + 480}})) << c.first;
  }
}

TEST(VocalNoteList, PhraseTimesCloseTheGapsAndFillBeforeADistantTambourinePhrase) {
  for (bool tambourine : {false, true}) {
    SCOPED_TRACE(tambourine ? "tambourine" : "sung");
    VocalNoteList list(nullptr);
    AddPhrase(list, 0, 360);
    AddPhrase(list, 1000, 2000);
    AddPhrase(list, 4400, 6000);
    list.AddNote(Note(100, 100, 60));
    list.AddNote(Note(1100, 100, 62));
    // In the tambourine pass this note is unpitched, because a phrase with singing in it would
    // reject the gem at 4800.
    list.AddNote(Note(4500, 100, 64, tambourine));
    if (tambourine) list.AddTambourineGem(4800);
    list.NotesDone(kTempo, true);
    // The leading phrase of a part that starts at tick 0 is empty.
    if (tambourine) {
      // The tambourine phrase reaches back just 640 ticks, to 4400 - 640 = 3760, and a filler
      // phrase takes the rest of the gap from 2000. In the sung pass the last phrase starts at
      // 2000 itself.
      EXPECT_EQ(Spans(list.Phrases()), (VocalNoteListTicks{{0, 0}, {0, 360}, {360, 2000}, {2000, 3760}, {3760, 6000}}));
      EXPECT_TRUE(list.Phrases()[4].mTambourine);
      EXPECT_FALSE(list.Phrases()[3].mTambourine);
      // The filler sings in the part's range like every other phrase.
      EXPECT_FLOAT_EQ(list.Phrases()[3].mLowPitch, 60);
      // The top is 62, not 64, as the unpitched note adds nothing to the range.
      EXPECT_FLOAT_EQ(list.Phrases()[3].mHighPitch, 62);
      // Notes must point past the inserted filler: their phrase moved from index 3 to 4.
      EXPECT_EQ(list.Notes()[2].mPhraseIndex, 4);
    } else {
      EXPECT_EQ(Spans(list.Phrases()), (VocalNoteListTicks{{0, 0}, {0, 360}, {360, 2000}, {2000, 6000}}));
    }
    // This phrase lies before the filler, so its index and times are the same in both passes: 360
    // ticks are 750 ms, and its end at 2000 ticks is 4166.67 ms.
    const VocalPhrase& p = list.Phrases()[2];
    EXPECT_FLOAT_EQ(p.mMs, 750);
    EXPECT_FLOAT_EQ(p.mDurationMs, 4166.6667f - 750);
  }
}

TEST(VocalNoteList, RepairsNotesOutsideThePhrasesWithNotices) {
  {
    // First part: a note before its phrase pulls the phrase back.
    NoticeCatcher notices;
    VocalNoteList list(nullptr);
    // The names have to be set before NotesDone, whose notices carry them.
    list.SetSongName("song");
    list.SetTrackName("PART VOCALS");
    AddPhrase(list, 2000, 3000);
    list.AddNote(Note(1500, 100, 60));
    list.AddNote(Note(2100, 100, 62));
    list.AddNote(Note(4000, 100, 64));  // after the last phrase
    list.NotesDone(kTempo, true);
    EXPECT_TRUE(notices.Saw("song (PART VOCALS): vocal note at tick 1500 is outside any phrases"));
    EXPECT_TRUE(notices.Saw("song (PART VOCALS): vocal notes past end of last phrase are being discarded"));
    // The lead is measured from the phrase's given start, not from the early note: 2000 - 640 =
    // 1360. Pulled back to there, the phrase also covers the note at 1500.
    EXPECT_EQ(Spans(list.Phrases()), (VocalNoteListTicks{{0, 1360}, {1360, 3000}}));
    ASSERT_EQ(list.Notes().size(), 2u);
    EXPECT_EQ(list.Notes()[0].mPhraseIndex, 1);
    EXPECT_EQ(list.Phrases()[1].mFirstNote, 0);
    // The end index is exclusive: the phrase holds notes 0 and 1.
    EXPECT_EQ(list.Phrases()[1].mEndNote, 2);
  }
  {
    // Another part keeps its phrases; a part without phrases is left unfinished.
    NoticeCatcher notices;
    VocalNoteList list(nullptr);
    list.AddNote(Note(100, 10, 60));
    list.NotesDone(kTempo, false);
    EXPECT_TRUE(notices.Saw("no vocal phrases found!"));
    // Without phrases the note keeps the index -1, so code reading notes must allow for it.
    EXPECT_EQ(list.Notes()[0].mPhraseIndex, -1);
    EXPECT_TRUE(list.FreestyleSections().empty());
  }
}

TEST(VocalNoteList, TambourineGemsMarkUnsungPhrasesAndLeaveSungOnes) {
  NoticeCatcher notices;
  VocalNoteList list(nullptr);
  AddPhrase(list, 0, 1000, 0);
  AddPhrase(list, 1000, 2000, 1);
  list.AddNote(Note(100, 100, 60));
  list.AddNote(Note(1100, 100, 60, true));
  list.AddTambourineGem(500);   // in a sung phrase
  list.AddTambourineGem(1500);  // in a spoken one
  list.AddTambourineGem(3000);  // in none
  list.NotesDone(kTempo, false);
  EXPECT_EQ(list.TambourineGems(), std::vector<int>{1500});
  EXPECT_FALSE(list.Phrases()[0].mTambourine);
  EXPECT_TRUE(list.Phrases()[1].mTambourine);
  EXPECT_TRUE(notices.Saw("tambourine gem at tick 500 not in phrase or in singing phrase; discarding"));
  EXPECT_TRUE(notices.Saw("tambourine gem at tick 3000 not in phrase"));
  // The stale 7 shows that the query replaces what the vector held; for part 0, whose gem was
  // discarded, it leaves the vector empty.
  std::vector<int> gems = {7};
  list.GetPlayerTambourineGems(1, gems);
  EXPECT_EQ(gems, std::vector<int>{1500});
  list.GetPlayerTambourineGems(0, gems);
  EXPECT_TRUE(gems.empty());
}

TEST(VocalNoteList, BuildingDropsASecondNoteOnOneTickAndMergesOverlappingPhrases) {
  NoticeCatcher notices;
  VocalNoteList list(nullptr);
  list.AddNote(Note(480, 100, 60));
  list.AddNote(Note(480, 100, 62));
  EXPECT_EQ(list.Notes().size(), 1u);
  EXPECT_TRUE(notices.Saw("double note-on at 480"));

  // Parts 0 and 1 singing at once share one phrase; its end is the last one given.
  list.StartPlayerPhrase(0, 0);
  // Part 0's phrase is still open at 100, so part 1 joins it rather than starting a second.
  list.StartPlayerPhrase(100, 1);
  list.EndPlayerPhrase(900, 0);
  list.EndPlayerPhrase(960, 1);
  ASSERT_EQ(list.Phrases().size(), 1u);
  // One bit for each part: 1 for part 0 and 2 for part 1.
  EXPECT_EQ(list.Phrases()[0].mParts, 3);
  EXPECT_EQ(list.Phrases()[0].EndTick(), 960);
  // The double note has already raised a notice, so the check below compares with this count
  // rather than with zero.
  int before = notices.Count();
  // A start long after an open phrase began is shared all the same, with a notice.
  list.StartPlayerPhrase(2000, 0);
  // 600 ticks after the open phrase began, against 100 in the quiet case above.
  list.StartPlayerPhrase(2600, 1);
  EXPECT_EQ(list.Phrases().size(), 2u);
  EXPECT_EQ(notices.Count(), before + 1);
  EXPECT_TRUE(notices.Saw("confused by vocal phrase overlap around tick 2600"));
}

TEST(VocalNoteList, PitchAndNoteQueries) {
  VocalNoteList list(nullptr);
  list.AddNote(Timed(1000, 1000, 60, 64));  // a slide
  list.AddNote(Timed(3000, 0, 67));
  list.AddNote(Timed(4000, 500, 55));
  // Both ends of a note belong to it: the slide gives 60 at 1000, halfway 62 at 1500 and 64 at
  // 2000, and the note without length is found at exactly 3000. The next note is the current one
  // while it sounds, and a silence has pitch 0.
  struct Case {
    float ms;
    float pitch;
    int at, next;  // note indices, -1 for none
  } cases[] = {
      {500, 0, -1, 0},   {1000, 60, 0, 0}, {1500, 62, 0, 0}, {2000, 64, 0, 0}, {2500, 0, -1, 1},
      {3000, 67, 1, 1}, {3500, 0, -1, 2},  {4500, 55, 2, 2}, {4600, 0, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(list.PitchAt(c.ms), c.pitch) << c.ms;
    const VocalNote* at = list.NoteAt(c.ms);
    const VocalNote* next = list.NextNote(c.ms);
    // The queries return pointers into the list's own vector, so subtracting its start gives the
    // index. Adding a note could move the storage and leave such pointers dangling.
    EXPECT_EQ(at ? int(at - list.Notes().data()) : -1, c.at) << c.ms;
    EXPECT_EQ(next ? int(next - list.Notes().data()) : -1, c.next) << c.ms;
  }
  EXPECT_EQ(VocalNoteList(nullptr).NextNote(0), nullptr);
}

TEST(VocalNoteList, PitchedNotesInATickRange) {
  VocalNoteList list(nullptr);
  list.AddNote(Note(100, 100, 60, true));
  list.AddNote(Note(1000, 200, 62));
  list.AddNote(Note(2000, 100, 64));
  struct Case {
    int start, end, found;
  } cases[] = {{0, 500, -1}, {0, 1000, 1000}, {1200, 1500, 1000}, {1201, 1999, -1}, {1201, 2000, 2000}};
  for (const Case& c : cases) EXPECT_EQ(list.HasNoteInRange(c.start, c.end), c.found) << c.start << "-" << c.end;

  AddPhrase(list, 0, 500);
  AddPhrase(list, 900, 1500);
  AddPhrase(list, 1900, 2500);
  // The phrase from 0 to 500 holds just the unpitched note and is not counted.
  EXPECT_EQ(list.GetNumPracticePhrases(list.Phrases()), 2);
  std::vector<VocalPhrase> range;
  // A phrase that starts right at the range's end, here 1900, stays out.
  list.GetPracticePhrases(range, 500, 1900);
  EXPECT_EQ(Spans(range), (VocalNoteListTicks{{900, 1500}}));

  // Inverted extremes let the first pitched note set both bounds. The calls widen what they are
  // given, so the second goes on from the first.
  float low = FLT_MAX, high = -FLT_MAX;
  list.UpdatePitchRangeTickDelimited(0, 1000, low, high);
  EXPECT_EQ(low, 62);
  EXPECT_EQ(high, 62);
  // An end of -1 leaves the range open, which takes in the note at 2000.
  list.UpdatePitchRangeTickDelimited(1001, -1, low, high);
  EXPECT_EQ(high, 64);
}

TEST(VocalNoteList, FreestyleSectionsLieInLongSilencesAwayFromSpokenNotes) {
  // Sections keep 250 ms clear of the notes: the first note starts at 9500 and ends at 10000,
  // hence 9250 and 10250. Of the 2100 ms gap 1600 remain and make a section; of the 1900 ms gap
  // 1400 remain, too few for one.
  struct Case {
    float gapMs;
    std::vector<FreestyleSection> sections;
  } cases[] = {
      {2100, {{250, 9250}, {10250, 11850}, {12850, FLT_MAX}}},
      {1900, {{250, 9250}, {12650, FLT_MAX}}},
  };
  for (const Case& c : cases) {
    VocalNoteList list(nullptr);
    list.AddNote(Timed(10000 - 500, 500, 60));  // ends at 10000
    list.AddNote(Timed(10000 + c.gapMs, 500, 60));
    list.Finalize();
    EXPECT_EQ(list.FreestyleSections(), c.sections) << c.gapMs;
  }

  VocalNoteList list(nullptr);
  list.AddNote(Timed(3000, 500, 60));
  VocalNote spoken = Timed(6000, 500, 60);
  spoken.mUnpitched = true;
  list.AddNote(spoken);
  std::vector<FreestyleSection> legal;
  list.GenerateLegalFreestyleSections(legal);
  // The spoken note alone cuts the time line, 250 ms wider on each side; the sung one at 3000 does
  // not.
  EXPECT_EQ(legal, (std::vector<FreestyleSection>{{0, 5750}, {6750, FLT_MAX}}));

  // The third section lasts 500 ms and begins inside the open-ended one before it. It is removed
  // although it lies in the legal stretch from 6750 on.
  list.SetFreestyleSections({{10250, 11850}, {20000, FLT_MAX}, {30000, 30500}});
  list.RemoveInvalidFreestyleSections();
  EXPECT_EQ(list.FreestyleSections(), (std::vector<FreestyleSection>{{10250, 11850}, {20000, FLT_MAX}}));
  // The section starting after the cap goes and the one across it is cut at 11000. The 750 ms left
  // are kept, with no minimum length applied.
  list.CapLastFreestyleSection(11000);
  EXPECT_EQ(list.FreestyleSections(), (std::vector<FreestyleSection>{{10250, 11000}}));
}

TEST(VocalNoteList, TheConfigurationSetsTheFreestyleTimings) {
  {
    ScopedConfig config("(scoring (vocals (freestyle_min_duration 1000.0) (freestyle_pad 100.0)))");
    // Constructing a list is what reads the configuration into the globals, so the config must be
    // in place first, and below the notice catcher too.
    VocalNoteList list(nullptr);
    EXPECT_EQ(gFreestyleMinDurationMs, 1000.0f);
    EXPECT_EQ(gFreestylePadMs, 100.0f);
  }
  NoticeCatcher notices;
  ScopedConfig config("(scoring (vocals (freestyle_min_duration 1500.0)))");
  VocalNoteList list(nullptr);
  EXPECT_TRUE(notices.Saw("scoring vocals freestyle_pad"));
  EXPECT_EQ(gFreestyleMinDurationMs, 1500.0f);
  // The globals outlive the scoped config, so the pad is set back to the 250 ms the other
  // freestyle expectations are worked out with.
  gFreestylePadMs = 250.0f;
}
