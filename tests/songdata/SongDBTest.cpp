// The song database: the end and coda from the song's events, the phrase states and ids, the
// extents around a tick, the practice sections, the coda's last fill freed, the score factors.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include "midi/MidiWriter.h"
#include "songdata/DataEventList.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongDB.h"
#include "songdata/SongDataTestUtil.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

namespace {
// Builds small charts in code, loads them into a SongDB and checks what it derives from notes and
// timed events. A test fills mChart first, then calls Load, which parses the chart into the
// SongData and hands the events to PostLoad; queries on the returned database follow. The game's
// side is replaced by hooks in TheSongDBServices that read FakeGame through its static pointer, so
// a test steers them by changing mGame before Load. At 480 ticks and 500 ms a beat, expected ticks
// and times follow from beat numbers.
const char* kSongDBConfig =
    "(beatmatcher (parser (hopo_threshold 170)"
    "   (track_mapping (GUITAR guitar) (DRUMS drum)) (drum_style_instruments drum) (vocal_style_instruments vocals)))";

// The game around the song database, as each test sets it.
struct FakeGame {
  int mSurge = 1;
  // FLT_MAX leaves the song's length uncut.
  float mLimit = FLT_MAX;
  float mFactor = 1.0f;
  static inline FakeGame* sGame = nullptr;
};

// Only the normalization factor, which the song database caches.
class FactorAnalyzer : public PointsAnalyzer {
 public:
  void Configure(PlayerTrackConfigList*) override {}
  void PostLoad() override {}
  // Moves the factor to a known new value, so a test can tell whether the database read it again
  // after the correction.
  void CorrectBasePoints(const UserGuid&, int, int, int) override { FakeGame::sGame->mFactor = 4; }
  int GetMaxPoints(const UserGuid&) const override { return 0; }
  int GetMaxStreakPoints(const UserGuid&) const override { return 0; }
  int GetBonusPoints(const UserGuid&) const override { return 0; }
  float GetNormalizationFactor() const override { return FakeGame::sGame->mFactor; }
  int TotalBasePoints() const override { return 0; }
  void SetNumTracks(int) override {}
  void AddTrack(int, Symbol, Symbol, bool) override {}
  void AddMultiGem(int, const GameGem&) override {}
  void AddPhrase(BeatmatchPhraseType, int, const Phrase&) override {}
};

class SongDBTest : public testing::Test {
 protected:
  SongDBTest() {
    FakeGame::sGame = &mGame;
    TheSongDBServices.newAnalyzer = [](SongData*) -> PointsAnalyzer* { return new FactorAnalyzer; };
    // The hooks capture nothing and reach the current test's settings through sGame, which must be
    // set first. Properties other than this one read as 0.
    TheSongDBServices.gameModeProperty = [](Symbol name) {
      return name == Symbol("allow_surge_phrases") ? FakeGame::sGame->mSurge : 0;
    };
    TheSongDBServices.songLimitMs = [] { return FakeGame::sGame->mLimit; };
    mChart.AddTrack("tempo").Tempo(0, 500000);  // 120 beats a minute
  }
  // The hooks are global, so defaults go back in place here; this body runs before the members,
  // mDB among them, are destroyed.
  ~SongDBTest() override { TheSongDBServices = SongDBServices(); }

  // Loads the chart, then reads events: (beat name [arg]) each.
  SongDB& Load(const std::vector<std::string>& events, const char* tracks = "(guitar) (drum)") {
    // A fresh database for each call keeps results of an earlier case out of the next. The
    // reference returned at the end is good only until the next Load.
    mDB = std::make_unique<SongDB>();
    std::vector<MidiReceiver*> receivers;
    std::vector<uint8_t> bytes = mChart.Bytes();
    DataArrayPtr song = Array(MakeString("(song (name \"test\") (tracks (%s)))", tracks));
    mDB->GetSongData()->Load(song.Ptr(), bytes.data(), int(bytes.size()), "test.mid", 4, nullptr, receivers, true,
                             Symbol());
    for (const std::string& e : events) {
      // "8 section verse" becomes the list (8 section verse), whose first item is the beat, and
      // the message (target section verse). The event starts and ends on that beat.
      DataArrayPtr a = Array(("(" + e + ")").c_str());
      DataArrayPtr msg = Array(MakeString("(target %s)", e.substr(e.find(' ') + 1).c_str()));
      // Inserting at the current size appends, so events stay in the order listed. They also pile
      // up over several Loads, which is why the looping tests clear mEvents first.
      mEvents.InsertEvent(a->Float(0), a->Float(0), DataNode(msg.Ptr(), kDataArray), mEvents.Size());
    }
    mDB->PostLoad(&mEvents);
    return *mDB;
  }

  // Declared first, so the configuration is in place before the other members exist and outlasts
  // them on destruction.
  ScopedConfig mConfig{kSongDBConfig};
  FakeGame mGame;
  MidiFileWriter mChart{480};
  DataEventList mEvents;
  std::unique_ptr<SongDB> mDB;
};
}  // namespace

TEST_F(SongDBTest, TheEndAndCodaComeFromTheEventsUpToTheSongLimit) {
  struct Case {
    float limit;
    std::vector<std::string> events;
    int coda;
    float duration;
  } cases[] = {
      {FLT_MAX, {"300 coda", "320 end"}, 144000, 160000},
      {100000, {"300 coda", "320 end"}, 144000, 100000},
      // Nothing after the end is read.
      {FLT_MAX, {"20 end", "30 coda", "40 end"}, -1, 10000},
      {FLT_MAX, {"4 section intro"}, -1, 0},
  };
  mChart.AddTrack("PART GUITAR").Note(0, 60, 0, 60);  // a file of one track has no tempo of its own
  for (const Case& c : cases) {
    mGame.mLimit = c.limit;
    mEvents.Clear();
    SongDB& db = Load(c.events);
    // Beat 300 is tick 300 * 480 = 144000, and an end at beat 320 is 320 * 500 = 160000 ms. A
    // limit of 100000 ms shortens the duration but does not hide the coda, though that lies at
    // 150000 ms.
    EXPECT_EQ(db.GetCodaStartTick(), c.coda) << c.events[0];
    EXPECT_FLOAT_EQ(db.GetSongDurationMs(), c.duration) << c.events[0];
    // The coda includes its own first tick; without a coda the same tick is outside.
    EXPECT_EQ(db.IsInCoda(144000), c.coda == 144000);
  }
}

TEST_F(SongDBTest, PracticeSectionsEndWhereTheNextBeginsAndTheLastWithTheSong) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  g.Note(0, 60, 0, 60);
  // This note ends at 12000 + 480 = 12480, the song's end in the case without an end event. An end
  // event wins even when earlier, as 5760 does in the second case.
  g.Note(12000, 480, 0, 60);
  struct Case {
    const char* what;
    std::vector<std::string> events;
    std::vector<std::array<int, 2>> sections;
  } cases[] = {
      {"three sections before the coda", {"0 section intro", "8 section verse", "16 section chorus", "20 coda", "32 end"},
       {{0, 3840}, {3840, 7680}, {7680, 15360}}},
      {"the last section at the coda", {"0 section intro", "8 section outro", "8 coda", "12 end"},
       {{0, 3840}, {3840, 5760}}},
      {"no end: the last note's", {"0 section intro", "8 section verse"}, {{0, 3840}, {3840, 12480}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mEvents.Clear();
    SongDB& db = Load(c.events);
    const auto& s = db.GetPracticeSections();
    ASSERT_EQ(s.size(), c.sections.size());
    EXPECT_EQ(s[0].mName, Symbol("intro"));
    for (size_t i = 0; i < s.size(); i++) {
      EXPECT_EQ(s[i].mStartTick, c.sections[i][0]) << i;
      EXPECT_EQ(s[i].mEndTick, c.sections[i][1]) << i;
      EXPECT_TRUE(s[i].mFlag);
      // Only the ticks are filled in: the verse at beat 8 would be at 4000 ms, yet its start time
      // still reads 0.
      EXPECT_EQ(s[i].mStartMs, 0.0f);
    }
  }
}

TEST_F(SongDBTest, SoloStatesMarkFirstInsideAndLastGemsAndStepOverAnEmptySolo) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  // Gems at beats 0, 1, 2, 5, 6; solos over beats 0-2, 3-4 (no gem) and 5-7, with the gem at
  // beat 2 between the first solo and the empty one.
  for (int beat : {0, 1, 2, 5, 6}) g.Note(beat * 480, 60, 0, 60);
  // Ends at tick 900, just short of the gem at 960, which keeps that gem out of the first solo.
  g.Note(0, 900, 0, 103);
  g.Note(1440, 480, 0, 103);
  g.Note(2400, 960, 0, 103);
  SongDB& db = Load({});
  const SongDB::TrackData* t = db.GetTrackData(0);
  ASSERT_NE(t, nullptr);
  // A solo's first gem has 3 (1 + 2) and its last 6 (2 + 4). The gem at beat 2 has a bare 4,
  // without the 2 the others share, and IsInPhrase denies it below.
  EXPECT_EQ(t->mSoloStates, (std::vector<unsigned char>{3, 6, 4, 3, 6}));
  EXPECT_TRUE(db.IsInPhrase(kSoloPhrase, 0, 1));
  EXPECT_FALSE(db.IsInPhrase(kSoloPhrase, 0, 2));
  // The track has five gems; an index past them is answered with false.
  EXPECT_FALSE(db.IsInPhrase(kSoloPhrase, 0, 99));
  // Between two extents: the later one, and not inside it.
  int start = 0, end = 0;
  // Tick 2000 lies after the empty solo's end at 1920 and before 2400. The result is false, yet
  // the extent of the coming solo is written out, so callers must not take filled values for being
  // inside.
  EXPECT_FALSE(db.GetPhraseExtents(kSoloPhrase, 0, 2000, start, end));
  EXPECT_EQ(start, 2400);
  EXPECT_EQ(end, 3360);
  EXPECT_TRUE(db.GetPhraseExtents(kSoloPhrase, 0, 500, start, end));
  EXPECT_FALSE(db.GetPhraseExtents(kNumPhraseTypes, 0, 500, start, end));
  // The last solo ends at 3360, so no later extent is left to report.
  EXPECT_FALSE(db.GetPhraseExtents(kSoloPhrase, 0, 4000, start, end));
}

TEST_F(SongDBTest, CommonPhrasesReachTheAnalyzerOnlyWhenTheModeAllowsThem) {
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int beat : {0, 1, 4, 5}) {
    g.Note(beat * 480, 60, 0, 60);
    d.Note(beat * 480, 60, 0, 60);
  }
  g.Note(0, 960, 0, 116);
  d.Note(120, 960, 0, 116);  // within a beat of the guitar's: one band phrase
  g.Note(1920, 960, 0, 116);
  for (int surge : {1, 0}) {
    mGame.mSurge = surge;
    SongDB& db = Load({});
    if (surge) {
      EXPECT_EQ(db.GetPhraseIDs(0), (std::vector<int>{0, 0, 1, 1}));
      EXPECT_EQ(db.GetPhraseIDs(1), (std::vector<int>{-1, 0, -1, -1}));  // its first gem is before its phrase
      EXPECT_EQ(db.GetTrackData(0)->mCommonStates, (std::vector<unsigned char>{3, 6, 3, 6}));
      // One entry per phrase, with a bit for each track that has it: guitar 1 plus drums 2 gives 3
      // for the first, guitar alone gives 1 for the second.
      EXPECT_EQ(db.GetSpotlightPhraseInfo(), (std::vector<int>{3, 1}));
      EXPECT_EQ(db.GetCommonPhraseID(1, 500), 0);
      // The drums' own phrase starts at tick 120, so tick 60 is outside it although the guitar's
      // has begun.
      EXPECT_EQ(db.GetCommonPhraseID(1, 60), -1);
      SongDB::Extent e{0, 0};
      EXPECT_TRUE(db.GetCommonPhraseExtent(0, 1, e));
      EXPECT_EQ(e.mStart, 1920);
      // The drums have no part in the second phrase, so there is no extent to give.
      EXPECT_FALSE(db.GetCommonPhraseExtent(1, 1, e));
      EXPECT_TRUE(db.IsInPhrase(kCommonPhrase, 0, 3));
    } else {
      EXPECT_EQ(db.GetPhraseIDs(0), (std::vector<int>{-1, -1, -1, -1}));
      EXPECT_TRUE(db.GetTrackData(0)->mCommonStates.empty());
      EXPECT_FALSE(db.IsInPhrase(kCommonPhrase, 0, 0));
    }
  }
}

TEST_F(SongDBTest, TheCodasLastFillIsPlayedByNoOne) {
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  for (int beat = 0; beat < 24; beat++) d.Note(beat * 480, 60, 0, 60);
  d.Note(1920, 960, 0, 120);  // a fill before the coda
  d.Note(7680, 1920, 0, 120);  // the coda's fill, beats 16 to 20
  struct Case {
    std::vector<std::string> events;
    std::vector<int> freed;  // beats of the gems nobody plays
  } cases[] = {
      {{"12 coda"}, {16, 17, 18, 19, 20}},
      {{"18 coda"}, {}},  // the last fill starts before the coda
      {{}, {}},
  };
  for (const Case& c : cases) {
    mEvents.Clear();
    // With drums as the only track they are track 0 in the queries below.
    SongDB& db = Load(c.events, "(drum)");
    std::vector<int> freed;
    for (int i = 0; i < db.GetTotalGems(0); i++) {
      // 0x80 is the players value of a gem taken from everyone. The fill runs from 7680 to 9600,
      // and the gem at beat 20, exactly on its end, is freed too.
      if (db.GetGem(0, i).GetPlayers() == 0x80) freed.push_back(db.GetGem(0, i).GetTick() / 480);
    }
    EXPECT_EQ(freed, c.freed) << (c.events.empty() ? "no coda" : c.events[0]);
  }
}

TEST_F(SongDBTest, TheScoreFactorsSplitTheNormalizationBetweenTheFirstTwoParts) {
  mChart.AddTrack("PART GUITAR").Note(0, 60, 0, 60);
  struct Case {
    // The second value divided by the first gives back the factor, 1.5 / 0.75 = 2, and the second
    // is (f + 1) / 2.
    float f, part0, part1;
  } cases[] = {{2, 0.75f, 1.5f}, {1, 1, 1}};
  for (const Case& c : cases) {
    mGame.mFactor = c.f;
    SongDB& db = Load({});
    EXPECT_FLOAT_EQ(db.GetScoreNormalizationFactor(0), c.part0);
    EXPECT_FLOAT_EQ(db.GetScoreNormalizationFactor(1), c.part1);
  }
  // A correction re-reads the factor.
  mDB->CorrectBasePoints(UserGuid(1, 0, 0, 0), 1, 1, 1);
  // The last case left the factor at 1; the correction makes it 4, and (4 + 1) / 2 = 2.5.
  EXPECT_FLOAT_EQ(mDB->GetScoreNormalizationFactor(1), 2.5f);
}
