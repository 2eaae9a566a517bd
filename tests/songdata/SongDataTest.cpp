// The parsed song: which parts are read and in what order, the hand-over to sinks and beat
// matchers, tracks for extra players, loading over many polls and within the load manager's
// budget, damaged charts, and the queries and practice operations.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <array>
#include <cstdlib>
#include <functional>

#include <string>
#include <vector>

#include "math/BeatMap.h"
#include "math/TempoMap.h"
#include "midi/MidiWriter.h"
#include "sdk/os/OS.h"
#include "songdata/BeatMatcher.h"
#include "songdata/DrumMixDB.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/SongDataTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/FileChecksum.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
// The parser's settings, with more parts mapped and more beat-matcher settings when given.
const char* Config(const char* parts = "", const char* more = "") {
  // Both extras are pasted in as raw config text, so each must have balanced parentheses: `more`
  // lands directly under beatmatcher, `parts` inside track_mapping. A part missing from that
  // mapping, such as KAZOO, has no instrument and is reported.
  return MakeString(
      "(beatmatcher %s (audio (drum_sample_attenuation 0))"
      " (controllers (beatmatch_controller_mapping (keyboard none))) (parser (hopo_threshold 170)"
      "   (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum) (VOCALS vocals) (HARM1 vocals) (HARM2 vocals) %s)"
      "   (drum_style_instruments drum) (vocal_style_instruments vocals)))",
      more, parts);
}

// A chart of a tempo track at 120 beats a minute and whatever the test adds.
struct SongDataChart {
  // 500000 microseconds a beat at 480 ticks a beat puts tick 480 at 500 ms. The tempo track is
  // track 0, so the first track a test adds is track 1 in notices.
  SongDataChart() { w.AddTrack("tempo").Tempo(0, 500000); }
  // Some tests hold one track's reference while they add further tracks, so the writer has to keep
  // its tracks in place.
  MidiTrackWriter& Track(const char* name) { return w.AddTrack(name); }
  MidiFileWriter w{480};
};

DataArrayPtr Song(const char* tracks) { return Array(MakeString("(song (name \"test\") (tracks (%s)))", tracks)); }

// The 4 is the number of difficulties, 0 to 3. The true near the end makes the song load
// completely within the call; with false the caller has to go on calling Poll until it returns
// true.
void Load(SongData& song, const std::vector<uint8_t>& bytes, const DataArray* meta,
          PlayerTrackConfigList* players = nullptr, const char* file = "test.mid") {
  std::vector<MidiReceiver*> receivers;
  song.Load(meta, bytes.data(), int(bytes.size()), file, 4, players, receivers, true, Symbol());
}

// Records the hand-over, one line per call.
class SongDataRecordingSink : public SongParserSink {
 public:
  // The calls become plain strings, so one comparison of mLines checks their values and their
  // order together.
  void SetNumTracks(int n) override { mLines.push_back(MakeString("tracks %d", n)); }
  void AddTrack(int track, Symbol name, Symbol instrument, bool drum) override {
    mLines.push_back(MakeString("track %d %s %s%s", track, name.Str(), instrument.Str(), drum ? " drum" : ""));
  }
  void AddMultiGem(int track, const GameGem& gem) override {
    mLines.push_back(MakeString("gem %d %d %d", track, gem.GetTick(), gem.GetSlots()));
  }
  void AddPhrase(BeatmatchPhraseType type, int track, const Phrase& p) override {
    mLines.push_back(MakeString("phrase %d %d %d+%d", int(type), track, p.mTick, p.mDurationTicks));
  }
  std::vector<std::string> mLines;
};

// A matcher of a controller type without watchers: only the hand-over is seen.
class RecordingMatcher : public BeatMatcher {
 public:
  // Handing the song to the base constructor is all that attaches the matcher; the test registers
  // nothing else. mLines has to be set before the song loads, since both overrides write through
  // it.
  explicit RecordingMatcher(SongData* song)
      : BeatMatcher(UserGuid(), 0, 1, Symbol("keyboard"), song, nullptr, nullptr, nullptr) {}
  void AddTrack(int track, Symbol name, Symbol instrument, bool drum) override {
    // The base class must still see the track, or it could not answer TrackType after the load.
    BeatMatcher::AddTrack(track, name, instrument, drum);
    mLines->push_back(MakeString("matcher track %d", track));
  }
  void PostLoad() override { mLines->push_back("matcher post load"); }
  // Points at the sink's own list, so that matcher and sink calls land in one sequence and their
  // relative order can be checked.
  std::vector<std::string>* mLines = nullptr;
};

class SongDataTest : public testing::Test {
 protected:
  // Built before each test body runs, so the settings are in place before a test creates its
  // SongData. A test may put another ScopedConfig on top of it.
  ScopedConfig mConfig{Config()};
};
}  // namespace

TEST_F(SongDataTest, ReadsThePartsTheSongHasInItsOrder) {
  SongDataChart c;
  c.Track("PART GUITAR").Note(480, 60, 0, 96);
  c.Track("PART DRUMS").Note(480, 60, 0, 97);
  c.Track("PART BASS").Note(960, 60, 0, 98);
  c.Track("PART KAZOO").Note(480, 60, 0, 96);
  NoticeCatcher notices;
  SongData song;
  // No drums in the song: that part is not read; bass comes first as the song lists it.
  Load(song, c.w.Bytes(), Song("(bass) (guitar)").Ptr());
  ASSERT_EQ(song.NumTracks(), 2);
  EXPECT_EQ(song.GetTrackInfo(0)->mName, Symbol("PART BASS"));
  EXPECT_EQ(song.GetTrackInfo(1)->mName, Symbol("PART GUITAR"));
  // Note 98 is slot 2 of difficulty 3, and slots are a bit mask: 1 << 2 = 4. The guitar's gem on
  // note 96 would give 1, so this shows that the bass notes came along with the bass name.
  EXPECT_EQ(song.GetGemListByDiff(0, 3)->GetGem(0).GetSlots(), 4);
  EXPECT_EQ(song.TrackNamed(Symbol("PART GUITAR")), 1);
  EXPECT_EQ(song.TrackNamed(Symbol("PART DRUMS")), -1);
  EXPECT_TRUE(notices.Saw("test.mid: track \"PART KAZOO\" names a part without an instrument in track_mapping"));
  // The song's maps are current while it lives.
  EXPECT_EQ(TheTempoMap, song.GetTempoMap());
}

TEST_F(SongDataTest, HandsEveryTrackToItsMatchersAndSinksOnceLoaded) {
  SongDataChart c;
  MidiTrackWriter& g = c.Track("PART GUITAR");
  // Notes 116 and 103 mark phrases rather than gems: this one is handed over as "phrase 0 0
  // 0+960", and the 103 below as "phrase 1 0 480+480".
  g.Note(0, 960, 0, 116);
  g.Note(480, 60, 0, 96);
  g.Note(480, 60, 0, 97);
  g.Note(960, 60, 0, 98);
  g.Note(480, 480, 0, 103);
  c.Track("PART DRUMS").Note(0, 60, 0, 96);
  SongData song;
  SongDataRecordingSink sink;
  RecordingMatcher matcher(&song);
  matcher.mLines = &sink.mLines;
  song.AddSink(&sink);
  // Without players no gem lines are expected. Each track goes to the matcher before the sink,
  // with its phrases right behind it, and PostLoad comes after the last track.
  Load(song, c.w.Bytes(), Song("(guitar) (drum)").Ptr(), nullptr);
  // Nothing is handed over while the chart is read; the expert gems are only in their list.
  EXPECT_EQ(sink.mLines, (std::vector<std::string>{
                             "tracks 2", "matcher track 0", "track 0 PART GUITAR guitar", "phrase 0 0 0+960",
                             "phrase 1 0 480+480", "matcher track 1", "track 1 PART DRUMS drum drum", "matcher post load"}));
  EXPECT_EQ(matcher.TrackType(1), kBeatmatchTrackDrum);
  // A phrase goes to every difficulty.
  for (int d = 0; d < 4; d++) EXPECT_EQ(song.GetPhraseListByDiff(0, d, kSoloPhrase)->NumPhrases(), 1) << d;

  // Players on expert hand over the expert gems.
  PlayerTrackConfigList players(2);
  // The number after the instrument is the player's difficulty. Expert is 3.
  players.AddConfig(UserGuid(1, 0, 0, 0), 0, Symbol("guitar"), 3, 0, false);
  players.AddConfig(UserGuid(2, 0, 0, 0), 1, Symbol("drum"), 3, 1, false);
  SongData expert;
  SongDataRecordingSink expertSink;
  expert.AddSink(&expertSink);
  Load(expert, c.w.Bytes(), Song("(guitar) (drum)").Ptr(), &players);
  // Notes 96 and 97 share tick 480 and become one gem with slots 1 | 2 = 3. A track's phrases come
  // before its gems, and both come before the next track is announced.
  EXPECT_EQ(expertSink.mLines, (std::vector<std::string>{"tracks 2", "track 0 PART GUITAR guitar", "phrase 0 0 0+960",
                                                         "phrase 1 0 480+480", "gem 0 480 3", "gem 0 960 4",
                                                         "track 1 PART DRUMS drum drum", "gem 1 0 1"}));
}

TEST_F(SongDataTest, AnExtraPlayerOfAnInstrumentGetsACopyOfItsTrack) {
  SongDataChart c;
  MidiTrackWriter& g = c.Track("PART GUITAR");
  g.Note(0, 960, 0, 116);
  g.Note(480, 60, 0, 96);
  // Note 60 is slot 0 of difficulty 0, while 96 and 97 belong to difficulty 3. The easy list thus
  // holds one gem and the expert list two, which tells the two players' lists apart below.
  g.Note(480, 60, 0, 60);
  g.Note(960, 60, 0, 97);
  PlayerTrackConfigList players(2);
  UserGuid first(1, 0, 0, 0), second(2, 0, 0, 0);
  players.AddConfig(first, 0, Symbol("guitar"), 3, 0, false);
  // A second player on an instrument the song lists once makes the song add track 1 as a copy.
  // Difficulty 0 differs from the first player's 3 on purpose.
  players.AddConfig(second, 1, Symbol("guitar"), 0, 1, false);
  SongData song;
  Load(song, c.w.Bytes(), Song("(guitar)").Ptr(), &players);
  ASSERT_EQ(song.NumTracks(), 2);
  EXPECT_EQ(song.GetTrackInfo(1)->mName, Symbol("PART GUITAR"));
  // The copy shares the gem and phrase lists, at its own player's difficulty.
  EXPECT_EQ(song.GetGemListByDiff(1, 3), song.GetGemListByDiff(0, 3));
  EXPECT_EQ(song.TrackDifficulty(0), 3);
  EXPECT_EQ(song.TrackDifficulty(1), 0);
  EXPECT_EQ(song.GetGemList(0)->NumGems(), 2);
  EXPECT_EQ(song.GetGemList(1)->NumGems(), 1);
  EXPECT_EQ(song.GetPhraseListByDiff(1, 0, kCommonPhrase), song.GetPhraseListByDiff(0, 0, kCommonPhrase));
  // Unlike the gem and phrase lists, the drum map is not shared: each of the two tracks has its
  // own.
  EXPECT_NE(song.GetDrumMap(1), song.GetDrumMap(0));
  // Each player has play-state bytes for the tracks at their difficulty; a stranger has none.
  ASSERT_NE(song.GetGemInfoList(first, 0), nullptr);
  // There is one entry per gem at the player's difficulty: two for the first player on expert, one
  // for the second on easy.
  EXPECT_EQ(song.GetGemInfoList(first, 0)->NumGems(), 2);
  EXPECT_EQ(song.GetGemInfoList(second, 1)->NumGems(), 1);
  EXPECT_EQ(song.GetGemInfoList(UserGuid(9, 0, 0, 0), 0), nullptr);
}

TEST_F(SongDataTest, SustainsFollowTheWatcherSettingAndDrumTrainerFilesReadDrumStyle) {
  SongDataChart c;
  MidiTrackWriter& g = c.Track("PART GUITAR");
  g.Note(0, 480, 0, 96);
  g.Note(0, 480, 0, 97);
  {
    SongData song;
    Load(song, c.w.Bytes(), Song("(guitar)").Ptr());
    ASSERT_EQ(song.GetGemListByDiff(0, 3)->NumGems(), 1);
    EXPECT_FALSE(song.GetGemListByDiff(0, 3)->GetGem(0).IgnoreDuration());
  }
  {
    // Has to exist before the song is created and loaded. It repeats the whole parser config and
    // adds the watcher setting, because the text stands for the full beatmatcher section.
    ScopedConfig ignoring(Config("", "(watcher (ignore_durations 1))"));
    SongData song;
    Load(song, c.w.Bytes(), Song("(guitar)").Ptr());
    EXPECT_TRUE(song.GetGemListByDiff(0, 3)->GetGem(0).IgnoreDuration());
  }
  {
    // Read drum-style, the chord is one gem per slot.
    SongData song;
    // Guitar is not among the drum_style_instruments, so the drum_trainer file name alone switches
    // the track to drum style. The chord of 96 and 97 then gives two gems instead of one.
    Load(song, c.w.Bytes(), Song("(guitar)").Ptr(), nullptr, "songs/drum_trainer_1.mid");
    EXPECT_TRUE(song.GetTrackInfo(0)->mIsDrum);
    EXPECT_EQ(song.GetGemListByDiff(0, 3)->NumGems(), 2);
  }
}

// A gem's length is known at its note off, so a long note can finish after notes that started
// later. In the first case the note offs fall at 540, 1020 and 1920, yet the list must run 0, 480,
// 960.
TEST_F(SongDataTest, ALongNoteUnderShortOnesKeepsItsGemAndTheGemsKeepTheirStartOrder) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> notes;     // tick, length, note
    std::vector<std::array<int, 3>> expected;  // tick, slots, sustain ticks
  };
  // A note 5 ticks after one that still sounds joins it as a chord, and the first note off ends
  // the whole chord. In the third case that is 1925 + 60 = 1985, which is 65 ticks after 1920. In
  // the last case the first note is already over at tick 2, so there is nothing left to join.
  const Case cases[] = {
      {"a sustain under two short notes", {{0, 1920, 96}, {480, 60, 97}, {960, 60, 98}},
       {{0, 1, 1920}, {480, 2, 60}, {960, 4, 60}}},
      {"a chord keeps its first note's tick and ends with its first note",
       {{0, 480, 96}, {5, 960, 97}, {240, 60, 98}}, {{0, 3, 480}, {240, 4, 60}}},
      {"a chord whose later note ends first keeps its first note's tick and time",
       {{1920, 480, 96}, {1925, 60, 97}}, {{1920, 3, 65}}},
      {"a sustain under a chord", {{0, 1920, 96}, {480, 60, 97}, {480, 60, 98}}, {{0, 1, 1920}, {480, 6, 60}}},
      // A gem 1 to 10 ticks after the one before is still refused.
      {"a note 5 ticks after a short one", {{0, 2, 96}, {5, 95, 97}}, {{0, 1, 2}}},
  };
  for (const Case& k : cases) {
    SongDataChart c;
    MidiTrackWriter& g = c.Track("PART GUITAR");
    for (const std::array<int, 3>& n : k.notes) g.Note(n[0], n[1], 0, n[2]);
    SongData song;
    Load(song, c.w.Bytes(), Song("(guitar)").Ptr());
    const GameGemList* gems = song.GetGemListByDiff(0, 3);
    ASSERT_EQ(gems->NumGems(), int(k.expected.size())) << k.name;
    for (size_t i = 0; i < k.expected.size(); i++) {
      EXPECT_EQ(gems->GetGem(int(i)).GetTick(), k.expected[i][0]) << k.name << ", gem " << i;
      // Tick and time are stored separately, so a gem moved to its first note's tick must have its
      // time moved as well.
      EXPECT_FLOAT_EQ(gems->GetGem(int(i)).GetMs(), song.GetTempoMap()->TickToTime(float(k.expected[i][0])))
          << k.name << ", gem " << i;
      EXPECT_EQ(gems->GetGem(int(i)).GetSlots(), k.expected[i][1]) << k.name << ", gem " << i;
      EXPECT_EQ(gems->GetGem(int(i)).GetDurationTicks(), k.expected[i][2]) << k.name << ", gem " << i;
    }
  }
}

TEST_F(SongDataTest, AVocalTracksWaitingLyricAndPlayerPhrasesEndWithIt) {
  SongDataChart c;
  MidiTrackWriter& lead = c.Track("PART HARM1");
  lead.Note(0, 1920, 0, 105);
  lead.Lyric(0, "a");
  lead.Note(0, 240, 0, 60);
  // A lyric without its note, and a second one that waits for the next note.
  lead.Lyric(1200, "x");
  lead.Lyric(1200, "y");
  lead.NoteOn(1920, 0, 106, 100);  // player 2's phrase is still open when the track ends
  MidiTrackWriter& harmony = c.Track("PART HARM2");
  harmony.Note(0, 1920, 0, 105);
  harmony.Lyric(960, "c");
  harmony.Note(960, 240, 0, 62);
  // Tick 2400 lies after the phrase opened at 1920. If that phrase were carried over to this
  // track, the gem would be marked as player 2's.
  c.Track("PART GUITAR").Note(2400, 60, 0, 96);
  PlayerTrackConfigList players(2);
  // With harmony on, HARM1 and HARM2 each fill a note list of their own, which gives the two lists
  // checked below.
  players.SetUseVocalHarmony(true);
  players.AddConfig(UserGuid(1, 0, 0, 0), 0, Symbol("vocals"), 3, 0, false);
  players.AddConfig(UserGuid(2, 0, 0, 0), 1, Symbol("guitar"), 3, 1, false);
  NoticeCatcher notices;
  SongData song;
  song.SetSeparateParts(true);
  Load(song, c.w.Bytes(), Song("(vocals) (guitar)").Ptr(), &players);
  ASSERT_EQ(song.NumVocalNoteLists(), 2);
  ASSERT_EQ(song.GetVocalNoteList(1)->Notes().size(), 1u);
  EXPECT_STREQ(song.GetVocalNoteList(1)->Notes()[0].mLyric.c_str(), "c");
  EXPECT_FALSE(notices.Saw("a waiting lyric does not fall on its note")) << notices.Last();
  // The guitar's gem lies in no player's phrase: every player plays it.
  int guitar = song.TrackNamed(Symbol("PART GUITAR"));
  ASSERT_GE(guitar, 0);
  ASSERT_EQ(song.GetGemListByDiff(guitar, 3)->NumGems(), 1);
  // The value is a mask of players, and 0 means no restriction.
  EXPECT_EQ(song.GetGemListByDiff(guitar, 3)->GetGem(0).GetPlayers(), 0);
}

TEST_F(SongDataTest, AHarmonyTrackBeyondThreePartsGivesANotice) {
  SongDataChart c;
  c.Track("PART HARM9").Note(480, 60, 0, 60);
  PlayerTrackConfigList players(1);
  players.SetUseVocalHarmony(true);
  // HARM9 has to be mapped to vocals; otherwise the track would stop at the notice about a part
  // without an instrument and not reach the check of its part number.
  ScopedConfig harmonies(Config("(HARM9 vocals)"));
  NoticeCatcher notices;
  SongData song;
  Load(song, c.w.Bytes(), Song("(vocals)").Ptr(), &players);
  EXPECT_TRUE(notices.Saw("PART HARM9 is no vocal part 1 to 3"));
  // The refused track adds no list of its own. One vocal list is there all the same.
  EXPECT_EQ(song.NumVocalNoteLists(), 1);
}

TEST_F(SongDataTest, LoadsOverManyPollsAsWhenLoadedAtOnce) {
  SongDataChart c;
  MidiTrackWriter& g = c.Track("PART GUITAR");
  for (int i = 0; i < 100; i++) g.Note(480 * i, 100, 0, 96 + i % 5);
  std::vector<uint8_t> bytes = c.w.Bytes();
  SongData whole;
  Load(whole, bytes, Song("(guitar)").Ptr());

  SongData polled;
  std::vector<MidiReceiver*> receivers;
  polled.Load(Song("(guitar)").Ptr(), bytes.data(), int(bytes.size()), "test.mid", 4, nullptr, receivers, false,
              Symbol());
  // Starts at 1 because the loop counts the polls that return false; the last one, which returns
  // true, is the extra one.
  int polls = 1;
  while (!polled.Poll()) polls++;
  // 200 note events are read in the parts pass alone, at most 20 a poll.
  EXPECT_GE(polls, 10);
  ASSERT_EQ(polled.GetGemListByDiff(0, 3)->NumGems(), 100);
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(polled.GetGemListByDiff(0, 3)->GetGem(i).GetTick(), whole.GetGemListByDiff(0, 3)->GetGem(i).GetTick());
  }
  // Polling a finished song is allowed and goes on returning true.
  EXPECT_TRUE(polled.Poll());
}

namespace {
// Loads a song a poll at a time, as the song clock's loader does; each poll takes a millisecond of
// the manual clock.
class SongLoader : public Loader {
 public:
  // The test merely builds the loader and then polls TheLoadMgr, so the base constructor is what
  // enlists it there.
  SongLoader(SongData& song) : Loader(FilePath("song.mid"), kLoadBack), mSong(song) {}
  bool IsLoaded() const override { return mDone; }
  void PollLoading() override {
    // The clock moves by itself in no other place here, so the time spent in a frame equals the
    // number of polls, whatever the machine's speed.
    OSAdvanceClock(OSMillisecondsToTicks(1));
    mPolls++;
    mDone = mSong.Poll();
  }
  SongData& mSong;
  bool mDone = false;
  int mPolls = 0;
};
}  // namespace

TEST_F(SongDataTest, LoadingSpreadsOverFramesWithinTheLoadBudget) {
  SongDataChart c;
  MidiTrackWriter& g = c.Track("PART GUITAR");
  // 200 notes are 400 note events. At no more than 20 events a poll the parts pass alone needs 20
  // polls, or 20 ms, which cannot fit into one frame of 10 ms.
  for (int i = 0; i < 200; i++) g.Note(240 * i, 100, 0, 96 + i % 5);
  std::vector<uint8_t> bytes = c.w.Bytes();
  OSSetManualClock(true);
  // The period and the manual clock are global, so both are put back at the end. The checks in
  // between are EXPECTs, which do not leave the function, so a failed one does not skip that.
  float oldPeriod = TheLoadMgr.SetPeriod(10);
  {
    SongData song;
    std::vector<MidiReceiver*> receivers;
    song.Load(Song("(guitar)").Ptr(), bytes.data(), int(bytes.size()), "test.mid", 4, nullptr, receivers, false,
              Symbol());
    // Declared after the song it refers to, so it is destroyed first.
    SongLoader loader(song);
    int frames = 0, lastPolls = 0;
    // The cap of 100 frames turns a loader that never finishes into a failed test instead of an
    // endless loop.
    while (!loader.IsLoaded() && frames < 100) {
      TheLoadMgr.Poll();
      frames++;
      // The manager stops polling once the frame's 10 ms are spent.
      EXPECT_LE(loader.mPolls - lastPolls, 11);
      lastPolls = loader.mPolls;
    }
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_GT(frames, 1);
    EXPECT_EQ(song.GetGemListByDiff(0, 3)->NumGems(), 200);
  }
  TheLoadMgr.SetPeriod(oldPeriod);
  OSSetManualClock(false);
}

TEST_F(SongDataTest, DamagedChartsGiveNoticesAndASongAllTheSame) {
  SongDataChart one;
  std::vector<uint8_t> full;
  {
    MidiFileWriter w(480);
    MidiTrackWriter& t = w.AddTrack("PART GUITAR");  // a file of one track offers no maps
    // Tick 480 is one beat in, which comes to 500 ms at the default tempo.
    t.Note(480, 60, 0, 96);
    full = w.Bytes();
  }
  {
    SongData song;
    Load(song, full, Song("(guitar)").Ptr());
    ASSERT_EQ(song.NumTracks(), 1);
    // 120 beats a minute, the MIDI default.
    EXPECT_FLOAT_EQ(song.GetGemListByDiff(0, 3)->GetGem(0).GetMs(), 500);
  }
  SongDataChart c;
  // Track adds a new track on every pass, so this chart holds 20 tracks of the same name with one
  // gem each.
  for (int i = 0; i < 20; i++) c.Track("PART GUITAR").Note(480 * i, 60, 0, 96);
  std::vector<uint8_t> bytes = c.w.Bytes();
  // In order: no bytes at all, a header that stops after its tag, a chart cut at half its length,
  // and bytes without any header.
  std::vector<std::vector<uint8_t>> damaged = {
      {}, {'M', 'T', 'h', 'd'}, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)),
      std::vector<uint8_t>(300, 0xFF)};
  for (const std::vector<uint8_t>& d : damaged) {
    NoticeCatcher notices;
    SongData song;
    // For the empty vector data() may be null, so Load must cope with a null pointer and a length
    // of 0.
    Load(song, d, Song("(guitar)").Ptr());
    EXPECT_GT(notices.Count(), 0) << d.size();
    EXPECT_LE(song.NumTracks(), 1);
  }
}

TEST_F(SongDataTest, TicksBeforeTheFirstTempoEventRunAtTheMidiDefault) {
  struct Case {
    const char* name;
    int tempoTick;  // -1: no tempo event
    // With the tempo event at tick 960, the first 960 ticks run at 500 ms a beat and take 1000 ms;
    // the next 960 are two beats of 250 ms. The gem at 1920 is therefore at 1500 ms.
    float gemMs[2];  // of the gems at ticks 480 and 1920
  } cases[] = {
      {"no tempo event", -1, {500, 2000}},
      {"the first tempo event at tick 960", 960, {500, 1500}},
      {"a tempo event at tick 0", 0, {250, 1000}},
  };
  for (const Case& k : cases) {
    MidiFileWriter w(480);
    MidiTrackWriter& tempo = w.AddTrack("tempo");
    // The tempo track is written even without an event, so the file keeps two tracks and does not
    // become the one-track case, which offers no maps.
    if (k.tempoTick >= 0) tempo.Tempo(k.tempoTick, 250000);
    MidiTrackWriter& g = w.AddTrack("PART GUITAR");
    g.Note(480, 60, 0, 96);
    g.Note(1920, 60, 0, 97);
    SongData song;
    Load(song, w.Bytes(), Song("(guitar)").Ptr());
    ASSERT_EQ(song.GetGemListByDiff(0, 3)->NumGems(), 2) << k.name;
    EXPECT_FLOAT_EQ(song.GetGemListByDiff(0, 3)->GetGem(0).GetMs(), k.gemMs[0]) << k.name;
    EXPECT_FLOAT_EQ(song.GetGemListByDiff(0, 3)->GetGem(1).GetMs(), k.gemMs[1]) << k.name;
  }
}

TEST_F(SongDataTest, DamagedChartsKeepTheirCompleteTracks) {
  // A tempo of 100 beats a minute, a beat track, then guitar and bass of 20 gems each.
  MidiFileWriter w(480);
  w.AddTrack("tempo").Tempo(0, 600000);
  MidiTrackWriter& beat = w.AddTrack("BEAT");
  // Note 12 marks the first beat of a measure and 13 the others. 20 beats make five measures of
  // four.
  for (int i = 0; i < 20; i++) beat.Note(480 * i, 60, 0, i % 4 ? 13 : 12);
  MidiTrackWriter& guitar = w.AddTrack("PART GUITAR");
  MidiTrackWriter& bass = w.AddTrack("PART BASS");
  for (int i = 0; i < 20; i++) {
    guitar.Note(480 * i, 60, 0, 96);
    // Half a beat after the guitar's gems. At 600 ms a beat the first bass gem is at 300 ms.
    bass.Note(480 * i + 240, 60, 0, 96);
  }
  auto expectTempoAndBeats = [](SongData& song, const char* what) {
    // 600 ms differs from the 500 ms of the MIDI default, so this passes only if the chart's own
    // tempo event was read.
    EXPECT_FLOAT_EQ(song.GetTempoMap()->TickToTime(480), 600) << what;
    EXPECT_EQ(song.GetBeatMap()->NumBeats(), 20) << what;
  };
  {
    // The header declares a fifth track that is not there.
    w.SetDeclaredTrackCount(5);
    NoticeCatcher notices;
    SongData song;
    Load(song, w.Bytes(), Song("(guitar) (bass)").Ptr());
    // Takes the false count back, because the next block writes its bytes from the same writer.
    w.SetDeclaredTrackCount(-1);
    expectTempoAndBeats(song, "a track missing");
    ASSERT_EQ(song.NumTracks(), 2);
    EXPECT_EQ(song.GetGemListByDiff(0, 3)->NumGems(), 20);
    EXPECT_EQ(song.GetGemListByDiff(1, 3)->NumGems(), 20);
    EXPECT_FLOAT_EQ(song.GetGemListByDiff(1, 3)->GetGem(0).GetMs(), 300);
    // This notice counts tracks from 1, while "inside track 2" in the next block counts from 0 and
    // means the guitar, the third track in the file.
    EXPECT_TRUE(notices.Saw("test.mid: the file ends before track 5 of 5")) << notices.Last();
    EXPECT_FALSE(notices.Saw("too short")) << notices.Last();
  }
  {
    // Cut in the middle of the guitar's track: the bass is lost, the guitar keeps the gems before the cut.
    std::vector<uint8_t> bytes = w.Bytes();
    // 14 bytes is the MIDI header chunk: a 4-byte tag, a 4-byte length and 6 bytes of data. The
    // tempo and beat tracks follow it.
    size_t guitarStart = 14 + w.Track(0).Chunk().size() + w.Track(1).Chunk().size();
    bytes.resize(guitarStart + w.Track(2).Chunk().size() / 2);
    NoticeCatcher notices;
    SongData song;
    Load(song, bytes, Song("(guitar) (bass)").Ptr());
    expectTempoAndBeats(song, "cut inside the guitar");
    ASSERT_GE(song.NumTracks(), 1);
    EXPECT_EQ(song.GetTrackInfo(0)->mName, Symbol("PART GUITAR"));
    int gems = song.GetGemListByDiff(0, 3)->NumGems();
    // Half the chunk holds about half of the 20 gems, less the room taken by the track's header
    // and name. A range is checked, so the exact byte of the cut does not matter.
    EXPECT_GE(gems, 8);
    EXPECT_LT(gems, 20);
    EXPECT_TRUE(notices.Saw("test.mid: the file ends inside track 2")) << notices.Last();
    EXPECT_FALSE(notices.Saw("too short")) << notices.Last();
  }
}

TEST_F(SongDataTest, ChartFaultsThatWouldPassSilentlyGiveNotices) {
  struct Case {
    const char* name;
    std::function<void(SongDataChart&)> make;
    // Positions in notices count measures and beats from 1: tick 480 is the second beat of the
    // first measure, hence 1:2:000. In the last case 60 nines are about 1e60, far beyond the
    // largest float of about 3.4e38.
    const char* notice;
  } cases[] = {
      {"a note on never closed", [](SongDataChart& c) { c.Track("PART GUITAR").NoteOn(480, 0, 96, 100); },
       "test.mid (1:2:000): a note on of slot 0 of difficulty 3 never ends"},
      {"a track without a name", [](SongDataChart& c) { c.w.AddTrack().Note(480, 60, 0, 96); },
       "test.mid: track 1 has no name; it is not read"},
      {"data bytes with no running status",
       [](SongDataChart& c) {
         MidiTrackWriter& t = c.Track("PART GUITAR");
         // 0x3C has its high bit clear, so MIDI takes it as data. No channel event comes before it
         // in the track whose status it could run on.
         t.Raw(240, {0x3C});
         t.Note(480, 60, 0, 96);
       },
       "test.mid: track 1 holds data bytes with no status to run on; they are dropped"},
      {"a range shift of no finite value",
       [](SongDataChart& c) { c.Track("PART GUITAR").Text(480, 1, "[range_shift " + std::string(60, '9') + "]"); },
       "test.mid (1:2:000): a range shift of no finite value is refused"},
  };
  for (const Case& k : cases) {
    SongDataChart c;
    k.make(c);
    NoticeCatcher notices;
    SongData song;
    Load(song, c.w.Bytes(), Song("(guitar)").Ptr());
    EXPECT_TRUE(notices.Saw(k.notice)) << k.name << ": " << notices.Last();
    // Matters for the last case: the refused shift must not be stored. The other cases have no
    // range shift to begin with.
    EXPECT_TRUE(song.RangeShifts().empty()) << k.name;
  }
}

TEST_F(SongDataTest, AMissingChartFileGivesASongWithoutTracks) {
  TempDisc disc;
  NoticeCatcher notices;
  SongData song;
  std::vector<MidiReceiver*> receivers;
  DataArrayPtr meta = Array("(song (name \"songs/none\") (tracks ((guitar))))");
  // This overload takes no bytes: it finds the chart through the song's metadata, here the name
  // with ".mid" added.
  song.Load(meta.Ptr(), 4, nullptr, receivers, true, kSongDataNoValidate, Symbol());
  EXPECT_TRUE(notices.Saw("songs/none.mid: no such chart"));
  EXPECT_EQ(song.NumTracks(), 0);

  // One on the disc is read through the file layer.
  SongDataChart c;
  c.Track("PART GUITAR").Note(480, 60, 0, 96);
  std::vector<uint8_t> bytes = c.w.Bytes();
  // Built from the iterator pair because the chart contains zero bytes, at which a C string would
  // end.
  disc.Write("songs/one.mid", std::string(bytes.begin(), bytes.end()));
  SongData one;
  DataArrayPtr oneMeta = Array("(song (name \"songs/one\") (tracks ((guitar))))");
  one.Load(oneMeta.Ptr(), 4, nullptr, receivers, true, kSongDataNoValidate, Symbol());
  EXPECT_EQ(one.NumTracks(), 1);
  EXPECT_STREQ(one.SongName(), "one.mid");
}

TEST_F(SongDataTest, AChartCheckedAgainstTheDigestsLoadsOnlyWhenItsDigestMatches) {
  // In this style the child process runs the test again from its start up to the death check, so
  // all the setup before it must work a second time.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDisc disc;
  SongDataChart c;
  c.Track("PART GUITAR").Note(480, 60, 0, 96);
  std::vector<uint8_t> bytes = c.w.Bytes();
  disc.Write("songs/one.mid", std::string(bytes.begin(), bytes.end()));
  // The path has to be spelled with its leading "./" to match the lookup. The digest starts empty
  // and is filled in from the chart's bytes just below.
  static FileChecksum table[] = {{"./songs/one.mid", {}}};
  SHA1(bytes.data(), bytes.size(), table[0].checksum);
  DataArrayPtr meta = Array("(song (name \"songs/one\") (tracks ((guitar))))");
  std::vector<MidiReceiver*> receivers;
  SetFileChecksumData(table, 1);
  {
    SongData song;
    song.Load(meta.Ptr(), 4, nullptr, receivers, true, kSongDataValidatePath, Symbol());
    EXPECT_EQ(song.NumTracks(), 1);
  }
  // Changes one bit of the expected digest and leaves the chart alone. The table is already
  // registered, so this works because the check reads this very array.
  table[0].checksum[0] ^= 1;
  // The exit(0) is reached only if the load accepts the chart. The code would then be 0 instead of
  // 1, and the check fails.
  EXPECT_EXIT(
      {
        SongData song;
        song.Load(meta.Ptr(), 4, nullptr, receivers, true, kSongDataValidatePath, Symbol());
        std::exit(0);
      },
      testing::ExitedWithCode(1), "Checksum failure for file ./songs/one.mid");
  // The table is global, so it is withdrawn here; later tests would otherwise have their files
  // compared with it.
  ClearFileChecksumData();
}

TEST(SongDataNames, TheChartFileComesFromTheSongsMetadata) {
  struct Case {
    const char* song;
    const char* file;
    const char* name;
  } cases[] = {
      {"(song (midi_file \"songs/a/b.mid\") (name \"x\"))", "songs/a/b.mid", "b.mid"},
      {"(song (name \"songs/x/x\"))", "songs/x/x.mid", "x.mid"},
      {"(song (name \"x\"))", "x.mid", "x.mid"},
      {"(song)", "", ""},
  };
  // midi_file wins over name, and without it the name gets ".mid" added. With neither, both
  // results are empty strings rather than null, which EXPECT_STREQ tells apart.
  for (const Case& c : cases) {
    DataArrayPtr song = Array(c.song);
    EXPECT_STREQ(SongData::MidiFile(song.Ptr()), c.file) << c.song;
    EXPECT_STREQ(SongData::SongName(song.Ptr()), c.name) << c.song;
  }
}

TEST_F(SongDataTest, PositionsPitchOffsetsRangeShiftsAndPractice) {
  SongDataChart c;
  MidiTrackWriter& beat = c.Track("BEAT");
  for (int b = 0; b < 8; b++) beat.Note(480 * b, 60, 0, b % 4 ? 13 : 12);
  MidiTrackWriter& g = c.Track("PART GUITAR");  // easy gems: 1 ms is 0.96 ticks
  g.Note(960, 60, 0, 60);    // 1000 ms
  g.Note(1824, 192, 0, 61);  // 1900 ms with a 200 ms sustain
  g.Note(1920, 120, 0, 62);  // 2000 ms
  g.Note(2400, 60, 0, 60);   // 2500 ms
  c.Track("PART BASS").Note(1824, 60, 0, 60);  // 1900 ms without sustain
  SongData song;
  Load(song, c.w.Bytes(), Song("(guitar) (bass)").Ptr());
  EXPECT_EQ(song.GetBeatMap()->NumBeats(), 8);

  // 2250 ms × 0.96 = tick 2160, and 2160 / 480 = 4.5 beats. Measures and beats count from 0 here,
  // unlike in notices: four beats fill measure 0, which leaves measure 1, beat 0 and half a beat,
  // 240 ticks.
  SongPos pos = song.CalcSongPos(2250);  // tick 2160: beat 4.5, the second measure
  EXPECT_FLOAT_EQ(pos.GetTotalTick(), 2160);
  EXPECT_FLOAT_EQ(pos.GetTotalBeat(), 4.5f);
  EXPECT_EQ(pos.GetMeasure(), 1);
  EXPECT_EQ(pos.GetBeat(), 0);
  EXPECT_EQ(pos.GetTick(), 240);

  song.AddPitchOffset(480, 1);
  song.AddPitchOffset(240, 2);  // earlier than the last: dropped
  // The two entries are one that the song holds from the start, at tick -1, and the one at 480.
  EXPECT_EQ(song.PitchOffsets().Size(), 2);
  EXPECT_EQ(song.PitchOffsets()[0].mTick, -1);
  song.AddRangeShift(960, 0.5f);
  // A second shift at the same tick replaces the first.
  song.AddRangeShift(960, 0.75f);
  EXPECT_EQ(song.RangeShifts().size(), 1u);
  EXPECT_EQ(song.RangeShifts().at(960), 0.75f);

  // Only gems wholly inside the span stay playable; the others are played by no one, the one at
  // its end among them (the track does not show it either).
  song.EnableGems(0, 1000, 2000);
  song.EnableGems(1, 1000, 2000);
  std::vector<int> players;
  for (int t = 0; t < 2; t++) {
    for (const GameGem& gem : song.GetGemList(t)->GetGems()) players.push_back(gem.GetPlayers());
  }
  // Four guitar gems, then the bass gem; 0 is playable and 0x80 is played by no one. The gem at
  // 1000 ms sits on the start and counts as inside. The one at 1900 ms lasts until 2100 and is
  // out, while the bass gem at the same time has no sustain and stays.
  EXPECT_EQ(players, (std::vector<int>{0, 0x80, 0x80, 0x80, 0}));

  // A copied practice section starts its player's play-state bytes afresh.
  PlayerTrackConfigList one(1);
  UserGuid user(1, 0, 0, 0);
  one.AddConfig(user, 0, Symbol("guitar"), 0, 0, false);
  SongData practice;
  Load(practice, c.w.Bytes(), Song("(guitar)").Ptr(), &one);
  // A nonzero mark, so that the reset to 0 shows. The list is fetched again after the copy rather
  // than kept across it.
  practice.GetGemInfoList(user, 0)->GetInfos()[0] = 5;
  practice.CopyGems(960, 1920, 2400, 1, 0, 0, 0, 100000, user);
  EXPECT_EQ(practice.GetGemInfoList(user, 0)->GetInfos()[0], 0);
}
