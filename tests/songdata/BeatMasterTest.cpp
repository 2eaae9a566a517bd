// The song clock: loading over several load-manager polls, a chart without beats refused, beat
// and downbeat callbacks once per change and none on a jump, drum-mix and active-player
// announcements, and the sinks' position every frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/Synth.h"
#include "math/SongPos.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "songdata/BeatMaster.h"
#include "songdata/MasterAudio.h"
#include "songdata/Playback.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "songdata/SongDataTestUtil.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"

namespace {
const char* kConfig =
    "(beatmatcher"
    "  (parser (hopo_threshold 170) (track_mapping (GUITAR guitar) (DRUMS drum)) (drum_style_instruments drum)"
    "    (vocal_style_instruments vocals))"
    "  (audio (multiplayer_scale 0.5) (multiplayer_attenuation 3) (multiplayer_common_attenuation 3)"
    "    (background_attenuation 0) (submixes (drums0 (0 0 0 0 0)) (drums1 (0 1 1 1 1)) (drums2 (1 1 1 1 1))))"
    "  (callbacks"
    "    (beat {push_back $clock_log {sprint 'beat ' $beat}})"
    "    (downbeat {push_back $clock_log {sprint 'downbeat ' $measure}})"
    "    (reset {push_back $clock_log reset}))"
    "  (midi_parsers))"
    "(synth (use_null_synth 1) (mics 0) (mute 0) (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
    "  (fx (chain 0) (core_0 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))"
    "    (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))) (iop (max_slip 400.0)))";

// The game's view of the clock: every event it is told, one line each.
class BeatMasterRecordingSink : public BeatMasterSink {
 public:
  void Beat(int measure, int beat) override { mLines.push_back(MakeString("Beat %d %d", measure, beat)); }
  void UpdateSongPos(const SongPos& pos) override { mPositions++; }
  void ActivePlayersChanged(float ms, int mask) override { mLines.push_back(MakeString("players %d", mask)); }
  void HandleSubmix(int track, const char* name) override { mLines.push_back(MakeString("mix %d %s", track, name)); }
  std::vector<std::string> mLines;
  int mPositions = 0;
};

class BeatMasterTest : public testing::Test {
 protected:
  BeatMasterTest() {
    SynthInit();
    ClearLog();
    mChart.AddTrack("tempo").Tempo(0, 500000);  // 120 beats a minute: a beat every 500 ms
  }
  ~BeatMasterTest() override {
    mMaster.reset();
    mSong.reset();
    SynthTerminate();
    *DataVariable(Symbol("clock_log")) = DataNode(0);
  }

  // Beats at 480 ticks from tick 0, a downbeat every four.
  void Beats(int n) {
    MidiTrackWriter& b = mChart.AddTrack("BEAT");
    for (int i = 0; i < n; i++) b.Note(i * 480, 60, 0, i % 4 ? 13 : 12);
  }

  void WriteChart() {
    std::vector<uint8_t> bytes = mChart.Bytes();
    mDisc.Write("songs/t/t.mid", std::string(bytes.begin(), bytes.end()));
  }

  // Writes the chart to the disc and starts loading it.
  void Load(bool now, const char* tracks = "(guitar) (drum)") {
    WriteChart();
    mMeta = Array(MakeString("(song (name \"songs/t/t\") (tracks (%s)) (pans (0)) (vols (0)) (cores (-1)))", tracks));
    mSong = std::make_unique<SongData>();
    mMaster = std::make_unique<BeatMaster>(mSong.get(), 1);
    mMaster->RegisterSink(mSink);
    mMaster->Load(mMeta.Ptr(), 4, nullptr, now, kSongDataNoValidate, nullptr);
  }

  static void ClearLog() {
    DataArray* empty = new DataArray(0);
    *DataVariable(Symbol("clock_log")) = DataNode(empty, kDataArray);
    empty->Release();
  }

  std::vector<std::string> ClockLog() {
    std::vector<std::string> lines;
    DataArray* log = DataVariable(Symbol("clock_log"))->LiteralArray();
    for (int i = 0; i < log->Size(); i++) lines.push_back(log->Node(i).Type() == kDataSymbol ? log->Sym(i).Str() : log->Str(i));
    ClearLog();
    return lines;
  }

  ScopedConfig mConfig{kConfig};
  TempDisc mDisc;
  MidiFileWriter mChart{480};
  DataArrayPtr mMeta;
  std::unique_ptr<SongData> mSong;
  std::unique_ptr<BeatMaster> mMaster;
  BeatMasterRecordingSink mSink;
};
}  // namespace

TEST_F(BeatMasterTest, TheSongLoadsOverSeveralLoadManagerPollsThenItsAudio) {
  Beats(64);
  MidiTrackWriter& g = mChart.AddTrack("PART GUITAR");
  for (int i = 0; i < 200; i++) g.Note(i * 120, 60, 0, 96 + i % 3);
  Load(false);
  // A budget so small that each frame's poll steps the loader once.
  float period = TheLoadMgr.SetPeriod(0.0001f);
  int polls = 0;
  while (!mMaster->IsLoaded() && polls < 1000) {
    EXPECT_EQ(mMaster->GetAudio()->GetStream(), nullptr);  // the audio opens once the chart is parsed
    TheLoadMgr.Poll();
    polls++;
  }
  TheLoadMgr.SetPeriod(period);
  ASSERT_TRUE(mMaster->IsLoaded());
  EXPECT_GT(polls, 10);
  EXPECT_NE(mMaster->GetAudio()->GetStream(), nullptr);
  EXPECT_FALSE(mMaster->LoadFailed());
  EXPECT_EQ(TheLoadMgr.Head(), nullptr);  // the loader is gone from the queue
  EXPECT_EQ(mSong->GetGemListByDiff(0, 3)->NumGems(), 200);
}

TEST_F(BeatMasterTest, AChartWithoutBeatsIsRefusedAndItsAudioNeverOpened) {
  mChart.AddTrack("PART GUITAR").Note(0, 60, 0, 96);
  NoticeCatcher notices;
  Load(true);
  EXPECT_TRUE(mMaster->IsLoaded());
  EXPECT_TRUE(mMaster->LoadFailed());
  EXPECT_EQ(mMaster->GetAudio()->GetStream(), nullptr);
  EXPECT_TRUE(notices.Saw("t.mid: the chart has no beat track; the song cannot be played"));
}

TEST_F(BeatMasterTest, AnInputLogOfAnotherSongIsDroppedOnceTheSongHasLoaded) {
  Beats(16);
  mChart.AddTrack("PART GUITAR").Note(0, 60, 0, 96);
  ASSERT_TRUE(TheBeatMatchPlayback.LoadText("( 0       0.0 TRACK\t7)\n", "other.rec"));
  NoticeCatcher notices;
  Load(true);
  EXPECT_FALSE(mMaster->LoadFailed());
  EXPECT_FALSE(TheBeatMatchPlayback.Loaded());
  EXPECT_TRUE(notices.Saw("the input log other.rec is not of the song")) << notices.Last();
  TheBeatMatchPlayback.Unload();
}

TEST_F(BeatMasterTest, BeatAndDownbeatFireOncePerChangeAndNoneOnAJump) {
  Beats(64);
  Load(true);
  EXPECT_EQ(ClockLog(), (std::vector<std::string>{"reset"}));  // made at the song's start
  struct Step {
    bool jump;
    float ms;
    std::vector<std::string> log;
  } steps[] = {
      {false, 0, {}},
      {false, 250, {}},
      {false, 520, {"beat 1"}},
      {false, 1600, {"beat 3"}},  // two beats in one frame: once, with the new beat
      {false, 2010, {"beat 4", "downbeat 1"}},
      {true, 10100, {}},  // into the middle of the song: nothing for the jump
      {false, 10200, {}},
      {false, 10500, {"beat 21"}},
      {true, 1000, {}},  // backwards too
      {false, 1500, {"beat 3"}},
  };
  for (const Step& s : steps) {
    if (s.jump) {
      mMaster->Jump(s.ms);
    } else {
      mMaster->Poll(s.ms);
    }
    EXPECT_EQ(ClockLog(), s.log) << s.ms;
  }
  EXPECT_EQ(mSink.mPositions, 8);
  EXPECT_EQ(*DataVariable(Symbol("beat")), DataNode(3));
  EXPECT_EQ(*DataVariable(Symbol("measure")), DataNode(1));
  mMaster->Reset();
  EXPECT_EQ(ClockLog(), (std::vector<std::string>{"reset"}));
  mMaster->Poll(600);
  EXPECT_EQ(ClockLog(), (std::vector<std::string>{"beat 1"}));
}

TEST_F(BeatMasterTest, DrumMixesAreAnnouncedInOrderAsTheSongReachesThemAndAgainAfterAJump) {
  Beats(64);
  MidiTrackWriter& d = mChart.AddTrack("PART DRUMS");
  d.Note(0, 60, 0, 96);
  d.Text(0, 1, "[mix 3 drums0]");
  d.Text(0, 1, "[mix 3 drums1]");
  d.Text(0, 1, "[mix 3 drums2]");
  d.Text(3840, 1, "[mix 3 drums0]");
  PlayerTrackConfigList players(1);
  players.AddConfig(UserGuid(1, 0, 0, 0), 0, Symbol("drum"), 3, 0, false);
  WriteChart();
  mMeta = Array("(song (name \"songs/t/t\") (tracks ((drum 0))) (pans (0)) (vols (0)) (cores (-1)))");
  mSong = std::make_unique<SongData>();
  mMaster = std::make_unique<BeatMaster>(mSong.get(), 1);
  mMaster->RegisterSink(mSink);
  mMaster->Load(mMeta.Ptr(), 4, &players, true, kSongDataNoValidate, nullptr);
  mSink.mLines.clear();
  mMaster->Poll(10);
  // All three at or before the first polled tick, in order; the active players begin too.
  EXPECT_EQ(mSink.mLines, (std::vector<std::string>{"mix 0 drums0", "mix 0 drums1", "mix 0 drums2", "players 0"}));
  mSink.mLines.clear();
  mMaster->Poll(4100);
  EXPECT_EQ(mSink.mLines, (std::vector<std::string>{"Beat 2 0", "mix 0 drums0"}));
  mSink.mLines.clear();
  // Back before the last change: the mix in force there is announced again.
  mMaster->Jump(500);
  mMaster->Poll(510);
  EXPECT_EQ(mSink.mLines, (std::vector<std::string>{"mix 0 drums0", "mix 0 drums1", "mix 0 drums2", "players 0"}));
  mSink.mLines.clear();
  mMaster->Reset();
  EXPECT_EQ(mSink.mLines, (std::vector<std::string>{"mix 0 drums0"}));
}
