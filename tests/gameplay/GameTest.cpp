// A whole song through the game: loaded through the song clock over load-manager polls, then
// played to its end by four automatic players (guitar, bass, drums and a second guitarist on a
// copy of the guitar track) with the console synth on the pump output and the simulated clock:
// every gem hit, nothing missed or passed, no stem ever muted; the end, coda and sections from the
// events track. A song whose chart has no beats, or whose stream is short of channels, is never
// played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/Synth.h"
#include "audio/console/SynthWii.h"
#include "binkaudio/BinkAudioWriter.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/PumpedConsole.h"
#include "midi/MidiWriter.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatch.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "support/GameSongConfig.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

namespace {
constexpr int kTick = 480;
constexpr int kBeats = 40;  // 20 s at 120 beats a minute

// The events track's parser, which gives the test the song's sections and end.
const char* kEventsParserType =
    "(MidiParser (types (events (track_name EVENTS) (text {$this add_message $mp.data}))))";
const char* kEventsParser = "{new MidiParser events_parser events}";

const char* kSong =
    "(song (name \"songs/g/g\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4))))"
    " (pans (-0.5 0.5 0 0 0 0)) (vols (0 0 0 0 0 0)) (cores (-1 -1 -1 -1 -1 -1)))";

// Eighths and chords on guitar with a sustain, quarters on bass, kick, snare and hi-hat with a
// fill into the coda on drums; sections, the coda and the end on the events track.
std::vector<uint8_t> Chart(bool beats) {
  MidiFileWriter w(kTick);
  MidiTrackWriter& tempo = w.AddTrack("g");
  tempo.Tempo(0, 500000);
  if (beats) {
    MidiTrackWriter& b = w.AddTrack("BEAT");
    for (int i = 0; i < kBeats; i++) b.Note(i * kTick, 60, 0, i % 4 ? 13 : 12);
  }
  MidiTrackWriter& g = w.AddTrack("PART GUITAR");
  MidiTrackWriter& bass = w.AddTrack("PART BASS");
  MidiTrackWriter& d = w.AddTrack("PART DRUMS");
  for (int beat = 4; beat < kBeats - 4; beat++) {
    int tick = beat * kTick;
    g.Note(tick, beat % 8 == 4 ? 720 : 60, 0, 96 + beat % 5);
    if (beat % 4 == 0) g.Note(tick, 60, 0, 96 + (beat + 2) % 5);
    if (beat % 8 != 4) g.Note(tick + kTick / 2, 60, 0, 96 + (beat + 1) % 5);
    bass.Note(tick, 60, 0, 96 + beat % 3);
    d.Note(tick, 60, 0, beat % 2 ? 97 : 96);
    d.Note(tick + kTick / 2, 60, 0, 98);
  }
  d.Note(28 * kTick, 4 * kTick, 0, 120);
  MidiTrackWriter& e = w.AddTrack("EVENTS");
  e.Text(0, 1, "[section intro]");
  e.Text(8 * kTick, 1, "[section verse]");
  e.Text(24 * kTick, 1, "[section outro]");
  e.Text(28 * kTick, 1, "[coda]");
  e.Text(38 * kTick, 1, "[end]");
  return w.Bytes();
}

std::string Stream(int channels) {
  std::vector<std::vector<int16_t>> stems;
  for (int c = 0; c < channels; c++) {
    std::vector<int16_t> s(32000 * 21);
    for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(6000 * std::sin(2 * M_PI * (220.0 + 55 * c) * double(i) / 32000));
    stems.push_back(std::move(s));
  }
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(BinkAudioWrite(stems, BinkAudioOptions(), file, error)) << error;
  return std::string(file.begin(), file.end());
}

class GameTest : public testing::Test {
 protected:
  GameTest() {
    BeatMatchInit();
    GameModeInit();
    TheGameMode->SetMode("quickplay");
    GameInit();
  }
  ~GameTest() override {
    delete TheGame;
    GameTerminate();
    GameModeTerminate();
  }

  // A frame: the clock and the mix move on a frame, the loads, the synth and the game are polled.
  void Frame() {
    PumpedConsole::Frame();
    TheGame->Poll();
  }

  // Plays the song until the game ends, at most a minute; the frames it took.
  int Play(bool beats, int channels) {
    mDisc.Write("songs/g/g.mid", [&] {
      std::vector<uint8_t> c = Chart(beats);
      return std::string(c.begin(), c.end());
    }());
    mDisc.Write("songs/g/g.bik", Stream(channels));
    mSong = DataReadString(kSong);
    TheGame = new Game;
    TheGame->Load(mSong->Array(0), {Symbol("guitar"), Symbol("bass"), Symbol("drum"), Symbol("guitar")}, true);
    int frames = 0;
    while (TheGame->GetState() != Game::kFinished && TheGame->GetState() != Game::kFailed && frames < 3600) {
      Frame();
      frames++;
    }
    mSong->Release();
    return frames;
  }

  ScopedConfig mConfig{GameSongConfig(kEventsParserType, kEventsParser).c_str()};
  PumpedConsole mConsole;
  TempDisc mDisc;
  DataArray* mSong = nullptr;
};
}  // namespace

TEST_F(GameTest, FourAutomaticPlayersHitEveryGemOfTheWholeSongWithNoStemMuted) {
  Play(true, 6);
  ASSERT_EQ(TheGame->GetState(), Game::kFinished);
  EXPECT_GE(TheGame->LoadPolls(), 1);
  EXPECT_GE(TheGame->SongMs(), 19000);
  const char* const instruments[] = {"guitar", "bass", "drum", "guitar"};
  for (int p = 0; p < 4; p++) {
    const Game::Tally& t = TheGame->GetTally(p);
    int track = TheGame->GetMatcher(p)->GetCurrentTrack();
    EXPECT_EQ(t.mInstrument, Symbol(instruments[p]));
    // Every gem but the coda fill's, which nobody has to play.
    int gems = 0;
    for (const GameGem& g : TheSongDB->GetGems(track)) gems += g.GetPlayers() != 0x80;
    EXPECT_GT(gems, 30) << p;
    EXPECT_EQ(t.mHits, gems) << p;
    EXPECT_EQ(t.mMisses, 0) << p;
    EXPECT_EQ(t.mPasses, 0) << p;
  }
  // The second guitarist plays a copy of the guitar track.
  int first = TheGame->GetMatcher(0)->GetCurrentTrack(), second = TheGame->GetMatcher(3)->GetCurrentTrack();
  EXPECT_EQ(std::min(first, second), 0);
  EXPECT_EQ(std::max(first, second), 3);
  EXPECT_EQ(TheGame->MutedPolls(), 0);
  EXPECT_FLOAT_EQ(TheSongDB->GetSongDurationMs(), 19000);
  EXPECT_EQ(TheSongDB->GetCodaStartTick(), 28 * kTick);
  const auto& s = TheSongDB->GetPracticeSections();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].mName, Symbol("verse"));
  EXPECT_EQ(s[1].mEndTick, 24 * kTick);
  EXPECT_EQ(s[2].mEndTick, 28 * kTick);
}

TEST_F(GameTest, ASongWhoseDataFailedIsNeverPlayed) {
  struct Case {
    bool beats;
    int channels;
    const char* notice;
  } cases[] = {
      {false, 6, "g.mid: the chart has no beat track; the song cannot be played"},
      {true, 4, "g.mid: the song's"},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    Play(c.beats, c.channels);
    EXPECT_EQ(TheGame->GetState(), Game::kFailed) << c.notice;
    EXPECT_TRUE(notices.Saw(c.notice)) << c.notice;
    EXPECT_FALSE(TheGame->GetBeatMaster()->GetAudio()->IsPlaying()) << c.notice;
    EXPECT_EQ(TheGame->GetTally(0).mHits, 0) << c.notice;
    delete TheGame;
    TheGame = nullptr;
  }
}
