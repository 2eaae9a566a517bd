// The parsed song: a 3-minute chart of guitar, bass, drums, vocals with three harmony parts, an
// events track and a venue track, parsed with its event parsers into a song, all at once and as
// the song clock loads it, a poll a frame, with the worst poll against the load manager's budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchChart.h"
#include "midi/MidiWriter.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/MidiParserMgr.h"
#include "songdata/PlayerTrackConfig.h"
#include "songdata/SongData.h"
#include "util/LoadMgr.h"

namespace {
// Writes a MIDI song into memory and times how SongData takes it in, either within one Load call
// or through Poll calls repeated until one reports completion. MakeSong builds the bytes, Song
// keeps them for both benchmarks, and Setup swaps in the configuration that the parsers work from.
// Parse joins the players, the song and the parser manager for a single load, so a Setup has to
// exist before it and outlast it. Both paths end with the manager's FinishLoad.
constexpr int kBeats = 360;  // three minutes at 120 beats a minute
constexpr int kTick = 480;
constexpr int kEnd = kBeats * kTick;

// Two parsers share the VENUE track: one takes its text, the other notes 40 and 41, which become
// left and right. The track and submix names have to match those MakeSong writes.
const char* kConfig =
    "(scoring (vocals (freestyle_min_duration 1500.0) (freestyle_pad 250.0)))"
    "(beatmatcher"
    "  (parser (hopo_threshold 170)"
    "    (track_mapping (GUITAR guitar) (BASS bass) (DRUMS drum) (VOCALS vocals) (HARM1 vocals) (HARM2 vocals)"
    "      (HARM3 vocals))"
    "    (drum_style_instruments drum) (vocal_style_instruments vocals))"
    "  (audio (submixes (drums0 (0 0 0 0 0)) (drums1 (0 1 1 1 1))))"
    "  (midi_parsers {new MidiParser events_parser events} {new MidiParser venue_parser venue}"
    "    {new MidiParser spot_parser spots}))"
    "(objects (MidiParser (types"
    "  (events (track_name EVENTS) (text {$this add_message $mp.data}))"
    "  (venue (track_name VENUE) (message_type venue) (text {$this add_message $mp.data}))"
    "  (spots (track_name VENUE) (compress 1) (message_type spotlight) (allowed_notes 40 41)"
    "    (midi {$this add_message {if_else {== $mp.data 40} left right}})"
    "    (idle {$this insert_idle dark 0.5 0 0})))))";

// One difficulty's gems every `step` ticks: chords now and then, a sustain every eighth gem, each
// note ending before the next begins.
void Gems(MidiTrackWriter& t, int difficulty, int step, bool drums) {
  // Difficulties sit an octave apart: 0 starts at note 60 and 3 at 96, each using five notes from
  // its base.
  int base = 60 + 12 * difficulty;
  for (int tick = 4 * kTick, i = 0; tick < kEnd - 4 * kTick; tick += step, i++) {
    // At a step of 160 a sustain lasts 120 ticks and any other gem 80; drums get no sustains.
    int length = i % 8 == 0 && !drums ? step - 40 : std::min(step / 2, 120);
    t.Note(tick, length, 0, base + i % 5);
    // Adding 2 modulo 5 cannot give the first note's lane again, so the chord has two distinct
    // notes. On drums the second ends 10 ticks after the first.
    if (i % 6 == 0) t.Note(tick, length + (drums ? 10 : 0), 0, base + (i + 2) % 5);
  }
}

void Vocals(MidiTrackWriter& t, int transpose) {
  for (int b = 8; b < kBeats - 8; b++) {
    if (b % 8 == 7) continue;  // a breath between phrases
    // The pitch climbs a semitone a beat and falls back every 12 beats, whatever the phrase: beat
    // 14 of the lead is 55 + 2 = 57.
    t.Note(b * kTick, 360, 0, 55 + transpose + b % 12);
    t.Lyric(b * kTick, b % 8 == 6 ? "la/" : b % 8 == 3 ? "+la" : "la");
  }
  // Seven beats span the phrase's seven notes and end where the skipped beat begins: the first
  // runs from beat 8 to beat 15.
  for (int phrase = 8; phrase < kBeats - 8; phrase += 8) t.Note(phrase * kTick, 7 * kTick, 0, 105);
  for (int shift = 32; shift < kBeats; shift += 64) t.Text(shift * kTick, 1, "[range_shift 0.5]");
}

std::vector<uint8_t> MakeSong() {
  MidiFileWriter w(kTick);
  BenchTempoAndBeats(w, "song", kBeats);

  struct Part {
    const char* name;
    int steps[4];
    bool drums;
  } parts[] = {{"PART GUITAR", {480, 320, 240, 160}, false},
               {"PART BASS", {960, 480, 320, 240}, false},
               {"PART DRUMS", {480, 240, 240, 160}, true}};
  for (const Part& p : parts) {
    MidiTrackWriter& t = w.AddTrack(p.name);
    t.SetRunningStatus(true);
    // Each pass starts again at beat 4, so events are added out of tick order and the writer has
    // to sort them.
    for (int d = 0; d < 4; d++) Gems(t, d, p.steps[d], p.drums);
    for (int phrase = 8; phrase < kBeats; phrase += 32) t.Note(phrase * kTick, 16 * kTick, 0, 116);
    for (int solo = 64; solo < kBeats; solo += 128) t.Note(solo * kTick, 8 * kTick, 0, 103);
    if (p.drums) {
      for (int d = 0; d < 4; d++) t.Text(0, 1, "[mix " + std::to_string(d) + " drums0]");
      t.Text(96 * kTick, 1, "[mix 3 drums1]");
      for (int fill = 28; fill < kBeats; fill += 32) t.Note(fill * kTick, 2 * kTick, 0, 120);
      for (int lane = 40; lane < kBeats; lane += 64) t.Note(lane * kTick, 16 * kTick, 0, 110);
    }
  }
  const char* vocals[] = {"PART VOCALS", "PART HARM1", "PART HARM2", "PART HARM3"};
  // The transposes are 0, 0, -4 and -8, so HARM1 doubles the lead and the other two lie below it.
  for (int v = 0; v < 4; v++) Vocals(w.AddTrack(vocals[v]), v == 0 ? 0 : -(v - 1) * 4);
  MidiTrackWriter& events = w.AddTrack("EVENTS");
  for (int section = 0; section < kBeats; section += 32) events.Text(section * kTick, 1, "[section verse]");
  events.Text((kBeats - 16) * kTick, 1, "[coda]");
  events.Text(kEnd, 1, "[end]");
  MidiTrackWriter& venue = w.AddTrack("VENUE");
  for (int b = 0; b < kBeats; b += 16) venue.Text(b * kTick, 1, "[lighting (verse)]");
  // The notes alternate, 40 at beat 2 and 41 at beat 6, each followed by three empty beats.
  for (int b = 2; b < kBeats; b += 4) venue.Note(b * kTick, kTick, 0, 40 + b / 4 % 2);
  return w.Bytes();
}

const std::vector<uint8_t>& Song() {
  static const std::vector<uint8_t> sSong = MakeSong();
  return sSong;
}

// The configuration and the song's metadata, set while a benchmark runs.
class Setup {
 public:
  Setup() : mSaved(SystemConfig()), mMeta(DataReadString("(song (name \"bench\") (tracks ((guitar) (bass) (drum) (vocals))))")) {
    // This reference keeps the old configuration alive while another is installed; the pointer is
    // null if there was none.
    if (mSaved) mSaved->AddRef();
    DataArray* config = DataReadString(kConfig);
    SetSystemConfig(config);
    config->Release();
  }
  ~Setup() {
    SetSystemConfig(mSaved);
    if (mSaved) mSaved->Release();
    mMeta->Release();
  }
  // Element 0 of the text read is the song array itself. The pointer is borrowed and good only
  // while this Setup lives.
  const DataArray* Meta() const { return mMeta->Array(0); }

 private:
  DataArray* mSaved;
  DataArray* mMeta;
};

void Counters(benchmark::State& state, const SongData& song, MidiParserMgr& mgr) {
  int gems = 0;
  for (int t = 0; t < song.NumTracks(); t++) {
    for (int d = 0; d < song.NumDifficulties(); d++) gems += song.GetGemListByDiff(t, d)->NumGems();
  }
  int notes = 0;
  for (int i = 0; i < song.NumVocalNoteLists(); i++) notes += int(song.GetVocalNoteList(i)->Notes().size());
  state.counters["bytes"] = double(Song().size());
  state.counters["tracks"] = song.NumTracks();
  state.counters["gems"] = gems;
  state.counters["vocal_notes"] = notes;
  // A null list counts as no events.
  state.counters["events"] = mgr.GetEventsList() ? mgr.GetEventsList()->Size() : 0;
}

// One load of the song by a band of four, vocals in harmony, with the song's event parsers.
struct Parse {
  Parse(const Setup& setup, bool all) : players(4), mgr(&song) {
    players.SetUseVocalHarmony(true);
    const char* instruments[] = {"guitar", "bass", "drum", "vocals"};
    for (int i = 0; i < 4; i++) {
      players.AddConfig(UserGuid(uint32_t(i + 1), 0, 0, 0), i, Symbol(instruments[i]), 3, i, false);
    }
    std::vector<MidiReceiver*> receivers{&mgr};
    const std::vector<uint8_t>& bytes = Song();
    // With all false the caller has to poll until the song is done. The bytes are in a static, so
    // they stay valid throughout.
    song.Load(setup.Meta(), bytes.data(), int(bytes.size()), "bench.mid", 4, &players, receivers, all, Symbol());
  }
  PlayerTrackConfigList players;
  SongData song;
  // Declared after song, whose address it is given, so that it is destroyed first.
  MidiParserMgr mgr;
};

void BM_ParseSongAtOnce(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    Parse p(setup, true);
    p.mgr.FinishLoad();
    // Counting stays out of the measured time, but p is destroyed after ResumeTiming, so its
    // teardown is included.
    state.PauseTiming();
    Counters(state, p.song, p.mgr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ParseSongAtOnce)->Unit(benchmark::kMillisecond);

// A poll a frame, as the song clock's loader gives them.
void BM_ParseSongPolled(benchmark::State& state) {
  Setup setup;
  double worst = 0, total = 0;
  int64_t polls = 0;
  for (auto _ : state) {
    Parse p(setup, false);
    // Polls at least once for each song, so the division for the mean never has a zero count.
    for (bool done = false; !done;) {
      auto start = std::chrono::steady_clock::now();
      done = p.song.Poll();
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      worst = std::max(worst, us);
      total += us;
      polls++;
    }
    p.mgr.FinishLoad();
  }
  state.counters["polls"] = double(polls) / double(state.iterations());
  state.counters["mean_poll_us"] = total / double(polls);
  state.counters["worst_poll_us"] = worst;
  // Scaled from milliseconds to microseconds, to be read beside worst_poll_us.
  state.counters["budget_us"] = double(TheLoadMgr.Period()) * 1000;
}
BENCHMARK(BM_ParseSongPolled)->Unit(benchmark::kMillisecond);
}  // namespace
