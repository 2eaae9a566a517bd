// A whole song headless through the game panel: a 4-minute chart of guitar, bass, drums and vocals
// in three-part harmony with its six-channel stream, from the song library, loaded by the panel
// and played to "game_over" by four automatic players (guitar, bass, drums, and a vocal player of
// three singers), the mix pumped a frame at a time and discarded, on the simulated clock. Aims: the
// song in 2 s or less; the game's frame (Game::Poll through the panel, the song audio's mixing
// apart) in 0.2 ms or less. The counters give the game's frame and the audio's, per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchChart.h"
#include "binkaudio/BinkAudioWriter.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayWorld.h"
#include "gameplay/PumpedConsole.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalPlayer.h"
#include "midi/MidiWriter.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "songdata/BeatMatch.h"
#include "songdata/SongDB.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "track/VocalTrack.h"

namespace {
constexpr int kTick = 480;
constexpr int kBeats = 488;  // four minutes at 125 and 120 beats a minute by turns
constexpr int kRate = 32000;
constexpr int kSeconds = 242;
constexpr int kChannels = 6;

// Eighths on guitar with a chord a bar and a sustain every other bar, quarters on bass, kick and
// snare with eighth hi-hats on drums and a fill every 16 bars; a vocal phrase of four notes every
// four bars, the harmonies joining in every other one; sections and the end on the events track.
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
  MidiTrackWriter* parts[] = {&w.AddTrack("PART VOCALS"), &w.AddTrack("PART HARM1"), &w.AddTrack("PART HARM2"),
                              &w.AddTrack("PART HARM3")};
  const int kPitches[3] = {67, 64, 60};
  for (int bar = 1, phrase = 0; (bar + 4) * 4 < kBeats - 4; bar += 4, phrase++) {
    int start = bar * 4 * kTick;
    for (int t = 0; t < 4; t++) {
      int part = t < 2 ? 0 : t - 1;  // the lead twice, then the harmonies
      if (part > 0 && phrase % 2) continue;
      MidiTrackWriter& track = *parts[t];
      track.Note(start, 8 * kTick, 0, 105);
      for (int n = 0; n < 4; n++) {
        track.Lyric(start + n * 2 * kTick, "la");
        track.Note(start + n * 2 * kTick, 3 * kTick / 2, 0, kPitches[part] + n % 2 * 2);
      }
    }
  }
  MidiTrackWriter& e = w.AddTrack("EVENTS");
  e.Text(0, 1, "[section intro]");
  e.Text(16 * kTick, 1, "[section verse]");
  e.Text((kBeats - 2) * kTick, 1, "[end]");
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

const char* kSongs =
    "(b (song_id 9) (name \"B\")"
    " (song (name \"songs/b/b\") (tracks ((guitar (0 1)) (bass 2) (drum (drums1 3 4)) (vocals 5)))"
    "  (pans (-0.5 0.5 0 0 0 0)) (vols (0 0 0 0 0 0)) (cores (-1 -1 -1 -1 -1 -1)) (vocal_parts 3))"
    " (rank (band 1) (guitar 1) (bass 1) (drum 1) (vocals 1)) (vocal_harmony 1) (version 1))";

// The game's world once for the whole run: the shipped rules, modes and configuration, the users,
// the session and the set, the console synth on the pump output, the song on a disc of its own.
struct SongWorld {
  // The players' relay handlers too, as the shipped configuration takes them in.
  SongWorld() : world(ShippedScoringConfig() + SourceDataText("config/tqgame.dta") + ShippedModesConfig() +
                      SourceDataText("config/gameplay_relay.dta") +
                      "(joypad (controller_mapping (none drum)) (instrument_mapping (none 3)))"
                      "(song_mgr (alt_dir \"songs\"))") {
    BeatMatchInit();
    std::vector<uint8_t> chart = Chart(), stream = Stream();
    disc.Write("songs/b/b.mid", std::string(chart.begin(), chart.end()));
    disc.Write("songs/b/b.bik", std::string(stream.begin(), stream.end()));
    TheSongMgr->Init();
    DataArray* songs = DataReadString(kSongs, kDataReadDataOnly);
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    world.mSet.mSong = Symbol("b");
    world.mSet.mParts = {Symbol("guitar"), Symbol("bass"), Symbol("drum"), Symbol("vocals")};
    world.mSet.mHarmony = true;
    const TrackType tracks[] = {kTrackGuitar, kTrackBass, kTrackDrum, kTrackVocals};
    for (int i = 0; i < 4; i++) {
      BandUser* u = world.mUsers.GetLocalBandUsers()[size_t(i)];
      u->SetTrackType(tracks[i]);
      u->SetDifficulty(kDifficultyExpert);
      u->SetAutoplay(true);
      world.mSession.mMembers.insert(u);
    }
    world.mUsers.GetLocalBandUsers()[3]->SetTrack(&singerTrack);
  }

  GameplayWorld world;
  PumpedConsole console;
  TempDisc disc;
  VocalTrack singerTrack{3};
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The band seated, the song loaded and the in-game panel entered; false (the run told) when the
// song did not load.
bool EnterSong(GameplayWorld& w, benchmark::State& state) {
  GamePanel* panel = w.mPanel.get();
  for (int i = 0; i < 4; i++) w.mUsers.SetSlot(w.mUsers.GetLocalBandUsers()[size_t(i)]->GetUserGuid(), i);
  w.mSession.mInGame = true;
  panel->Load();
  for (int i = 0; i < 2000 && !panel->IsLoaded(); i++) PumpedConsole::Frame();
  if (!panel->IsLoaded() || panel->LoadFailed()) {
    state.SkipWithError("the song did not load");
    return false;
  }
  panel->FinishLoad();
  panel->Enter();
  for (Player* p : TheGame->GetActivePlayers()) p->Handle(Message(Symbol("on_new_track")), false);
  return true;
}

void BM_WholeSongThroughTheGamePanel(benchmark::State& state) {
  static SongWorld* sWorld = new SongWorld;
  GameplayWorld& w = sWorld->world;
  GamePanel* panel = w.mPanel.get();
  double game = 0, audio = 0, songMs = 0;
  int64_t frames = 0;
  int band = 0, vocals = 0, result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!EnterSong(w, state)) break;
    state.ResumeTiming();
    while (!panel->IsGameOver() && frames < 100000000) {
      auto t0 = std::chrono::steady_clock::now();
      PumpedConsole::Frame();
      auto t1 = std::chrono::steady_clock::now();
      panel->Poll();
      auto t2 = std::chrono::steady_clock::now();
      audio += Seconds(t1 - t0);
      game += Seconds(t2 - t1);
      frames++;
    }
    state.PauseTiming();
    songMs += TheGame->SongMs();
    band = TheGame->GetMainPerformer()->GetScore();
    if (auto* v = dynamic_cast<VocalPlayer*>(w.mUsers.GetLocalBandUsers()[3]->GetPlayer())) vocals = v->GetScore();
    result = panel->GetResult();
    panel->Exit();
    panel->Unload();
    state.ResumeTiming();
  }
  double n = double(frames);
  state.counters["song_s"] = songMs / 1000 / double(state.iterations());
  state.counters["game_poll_us_per_frame"] = n > 0 ? 1e6 * game / n : 0;
  state.counters["audio_us_per_frame"] = n > 0 ? 1e6 * audio / n : 0;
  state.counters["x_realtime"] = benchmark::Counter(songMs / 1000, benchmark::Counter::kIsRate);
  state.counters["band_score"] = band;
  state.counters["vocal_score"] = vocals;
  state.counters["result"] = result;
}
BENCHMARK(BM_WholeSongThroughTheGamePanel)->Unit(benchmark::kMillisecond);

// What the gameplay relay sends for a four-player song (the automatic band of the world above, a
// guitarist, a bassist, a drummer and three singers' parts): every message the players' handlers
// hand to the session, in bytes a second of the song. A console sends its own players' messages
// only: the figure is what one console would send were all four its own, and a quarter of it
// each console of four. "wire" counts each message as a datagram of its own: its code and body,
// the transport's command and reliable headers (16 bytes) and UDP over IPv4 (28).
void BM_RelayTrafficFourPlayerSong(benchmark::State& state) {
  static SongWorld* sWorld = new SongWorld;
  GameplayWorld& w = sWorld->world;
  GamePanel* panel = w.mPanel.get();
  double bodies = 0, messages = 0, songMs = 0;
  for (auto _ : state) {
    w.mSession.mSent.clear();
    if (!EnterSong(w, state)) break;
    for (int64_t frames = 0; !panel->IsGameOver() && frames < 100000000; frames++) {
      PumpedConsole::Frame();
      panel->Poll();
    }
    songMs += TheGame->SongMs();
    for (const SessionDouble::Sent& m : w.mSession.mSent) {
      if (m.name != "PlayerGameplayMsg") continue;
      bodies += double(1 + m.bytes.size());
      messages++;
    }
    panel->Exit();
    panel->Unload();
  }
  const double seconds = songMs / 1000;
  state.counters["song_s"] = seconds / double(state.iterations());
  state.counters["msgs_per_s"] = seconds > 0 ? messages / seconds : 0;
  state.counters["body_B_per_s"] = seconds > 0 ? bodies / seconds : 0;
  state.counters["wire_B_per_s"] = seconds > 0 ? (bodies + 44 * messages) / seconds : 0;
  state.counters["wire_B_per_s_per_player"] = seconds > 0 ? (bodies + 44 * messages) / seconds / 4 : 0;
}
BENCHMARK(BM_RelayTrafficFourPlayerSong)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace
