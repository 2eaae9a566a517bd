// A whole song headless: a 3-minute chart of guitar, bass and drums with its six-channel stream,
// loaded through the song clock and played to the end by four automatic players (guitar, bass,
// drums and a second guitarist on a copy of the guitar track), the mix pumped a frame at a time
// and discarded, on the simulated clock. Aim: 200 times real time or more on one core (the song in
// under 0.9 s). The counters give the per-frame cost of the song clock (with the song audio's
// poll), of the four beat matchers, and of the song audio's streaming and mixing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchChart.h"
#include "audio/Synth.h"
#include "audio/console/SynthWii.h"
#include "binkaudio/BinkAudioWriter.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/PumpedConsole.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "support/GameSongConfig.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

namespace {
constexpr int kTick = 480;
constexpr int kBeats = 366;  // three minutes at 125 and 120 beats a minute by turns
constexpr int kRate = 32000;
constexpr int kSeconds = 182;
constexpr int kChannels = 6;
constexpr float kFrameMs = 1000.0f / 60;
constexpr int kFrameSamples = AI_HOST_RATE / 60;


// Eighths on the guitars with a chord a bar and a sustain every other bar, quarters on bass,
// kick and snare with eighth hi-hats on drums and a fill every 16 bars; expert only.
std::vector<uint8_t> Chart() {
  MidiFileWriter w(kTick);
  BenchTempoAndBeats(w, "song", kBeats);
  MidiTrackWriter& g = w.AddTrack("PART GUITAR");
  MidiTrackWriter& b = w.AddTrack("PART BASS");
  MidiTrackWriter& d = w.AddTrack("PART DRUMS");
  for (int beat = 4; beat < kBeats - 4; beat++) {
    int tick = beat * kTick;
    bool sustain = beat % 8 == 4;
    g.Note(tick, sustain ? 3 * kTick / 2 : 60, 0, 96 + beat % 5);
    if (beat % 4 == 0) g.Note(tick, 60, 0, 96 + (beat + 2) % 5);
    if (!sustain) g.Note(tick + kTick / 2, 60, 0, 96 + (beat + 1) % 5);
    b.Note(tick, 60, 0, 96 + beat % 3);
    d.Note(tick, 60, 0, beat % 2 ? 97 : 96);
    d.Note(tick, 60, 0, 98);
    d.Note(tick + kTick / 2, 60, 0, 98);
    if (beat % 64 == 60) d.Note(tick, 4 * kTick, 0, 120);
  }
  return w.Bytes();
}

std::vector<uint8_t> Stream() {
  std::vector<std::vector<int16_t>> stems;
  for (int c = 0; c < kChannels; c++) {
    std::vector<int16_t> s(size_t(kRate) * kSeconds);
    for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(6000 * std::sin(2 * M_PI * (220.0 + 55 * c) * double(i) / kRate));
    stems.push_back(std::move(s));
  }
  std::vector<uint8_t> file;
  std::string error;
  BinkAudioWrite(stems, BinkAudioOptions(), file, error);
  return file;
}

// The game's set-up once: the configuration, the clocks, the console synth on the pump output.
TempDisc* Setup() {
  static TempDisc* sDisc = nullptr;
  if (sDisc) return sDisc;
  DataArray* cfg = DataReadString(GameSongConfig().c_str());
  SetSystemConfig(cfg);
  cfg->Release();
  new PumpedConsole;  // for the whole run
  GameModeInit();
  TheGameMode->SetMode("quickplay");
  GameInit();
  sDisc = new TempDisc;
  std::vector<uint8_t> chart = Chart(), stream = Stream();
  sDisc->Write("songs/b/b.mid", std::string(chart.begin(), chart.end()));
  sDisc->Write("songs/b/b.bik", std::string(stream.begin(), stream.end()));
  return sDisc;
}

// A frame of the simulated clock with a frame's mix.
void Tick() {
  OSAdvanceClock(OSTime(double(kFrameMs) * double(OS_TIMER_CLOCK) / 1000.0));
  AIHostPump(kFrameSamples, nullptr);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_WholeSongFourAutoplayers(benchmark::State& state) {
  Setup();
  DataArray* song = DataReadString(
      "(song (name \"songs/b/b\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4))))"
      " (pans (-0.5 0.5 0 0 0 0)) (vols (0 0 0 0 0 0)) (cores (-1 -1 -1 -1 -1 -1)))");
  std::vector<Symbol> players = {Symbol("guitar"), Symbol("bass"), Symbol("drum"), Symbol("guitar")};
  double clock = 0, matchers = 0, audio = 0, songMs = 0;
  int64_t frames = 0, hits = 0, misses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TheGame = new Game;
    TheGame->Load(song->Array(0), players, true);
    for (int i = 0; i < 2000 && TheGame->GetState() != Game::kPlaying && TheGame->GetState() != Game::kFailed; i++) {
      TheLoadMgr.Poll();
      TheSynth->Poll();
      TheGame->Poll();
      Tick();
    }
    if (TheGame->GetState() != Game::kPlaying) {
      state.SkipWithError("the song did not start");
      break;
    }
    state.ResumeTiming();
    BeatMaster* master = TheGame->GetBeatMaster();
    MasterAudio* songAudio = master->GetAudio();
    float end = TheSongDB->GetSongDurationMs();
    for (;;) {
      auto t0 = std::chrono::steady_clock::now();
      TheSynth->Poll();
      Tick();
      auto t1 = std::chrono::steady_clock::now();
      float ms = songAudio->GetTime();
      TheTaskMgr.SetSeconds(ms / 1000, false);
      master->Poll(ms);
      auto t2 = std::chrono::steady_clock::now();
      for (int p = 0; p < TheGame->NumPlayers(); p++) TheGame->GetMatcher(p)->Poll(ms);
      auto t3 = std::chrono::steady_clock::now();
      audio += Seconds(t1 - t0);
      clock += Seconds(t2 - t1);
      matchers += Seconds(t3 - t2);
      frames++;
      songMs = ms;
      if (songAudio->IsFinished() || (end > 0 && ms >= end) || ms > kSeconds * 1000.0f) break;
    }
    state.PauseTiming();
    for (int p = 0; p < TheGame->NumPlayers(); p++) {
      hits += TheGame->GetTally(p).mHits;
      misses += TheGame->GetTally(p).mMisses + TheGame->GetTally(p).mPasses;
    }
    delete TheGame;
    state.ResumeTiming();
  }
  song->Release();
  double n = double(frames);
  state.counters["song_s"] = songMs / 1000;
  state.counters["clock_us_per_frame"] = n > 0 ? 1e6 * clock / n : 0;
  state.counters["matchers_us_per_frame"] = n > 0 ? 1e6 * matchers / n : 0;
  state.counters["audio_us_per_frame"] = n > 0 ? 1e6 * audio / n : 0;
  state.counters["x_realtime"] = benchmark::Counter(double(songMs) / 1000 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["hits"] = double(hits) / double(state.iterations());
  state.counters["misses_and_passes"] = double(misses) / double(state.iterations());
}
BENCHMARK(BM_WholeSongFourAutoplayers)->Unit(benchmark::kMillisecond);
}  // namespace
