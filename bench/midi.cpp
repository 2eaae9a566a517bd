// MIDI reading: a 3-minute chart of four parts (about 20,000 events) written by our writer, read
// whole by MidiReader and by libsmf side by side, and read as the song loader does, 20 events a
// poll, with the worst poll against the load manager's per-frame budget.
#include <benchmark/benchmark.h>

#include <smf.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchChart.h"
#include "midi/MidiWriter.h"
#include "songdata/MidiReader.h"
#include "util/BufStream.h"
#include "util/LoadMgr.h"

namespace {
constexpr int kBeats = 360;  // three minutes at 120 beats a minute
constexpr int kTick = 480;

// Notes every `step` ticks on one difficulty's five slots, some chords, held notes now and then.
void Difficulty(MidiTrackWriter& t, int difficulty, int step) {
  // Difficulties 0 to 3 give bases 60, 72, 84 and 96, each using five pitches up from its base, so
  // the highest is 100. The ranges never meet, and the phrase notes at 105 and 116 stay clear of
  // them.
  int base = 60 + 12 * difficulty;
  for (int tick = kTick, i = 0; tick < kBeats * kTick; tick += step, i++) {
    // Every eighth note is held for almost two steps. The 20 ticks taken off matter when it is
    // also a chord: at i = 0 with step 160 the second note sits on slot 2 and ends at 300 ticks
    // after its start, just before i = 2 strikes slot 2 again at 320.
    int length = i % 8 == 0 ? step * 2 - 20 : step / 2;
    t.Note(tick, length, 0, base + i % 5, 100);
    if (i % 6 == 0) t.Note(tick, length, 0, base + (i + 2) % 5, 100);
  }
}

std::vector<uint8_t> MakeChart() {
  MidiFileWriter w(kTick);
  BenchTempoAndBeats(w, "chart", kBeats);

  const char* parts[] = {"PART GUITAR", "PART BASS", "PART DRUMS"};
  // Ticks between notes, one row for each part and one column for each difficulty: 480 is a note a
  // beat, 160 three a beat.
  const int steps[][4] = {{480, 320, 240, 160}, {960, 480, 320, 240}, {480, 240, 240, 160}};
  for (int p = 0; p < 3; p++) {
    MidiTrackWriter& t = w.AddTrack(parts[p]);
    // Under running status a MIDI event leaves out its status byte when it equals the previous
    // one, so a reader has to remember the last status.
    t.SetRunningStatus(true);
    // Each difficulty starts again from the first beat, so the track is given its notes out of
    // time order.
    for (int d = 0; d < 4; d++) Difficulty(t, d, steps[p][d]);
    for (int phrase = 8; phrase < kBeats; phrase += 32) t.Note(phrase * kTick, 16 * kTick, 0, 116);
    if (p == 2) t.Text(0, 1, "[mix 3 drums0]");
  }
  MidiTrackWriter& vocals = w.AddTrack("PART VOCALS");
  for (int b = 4; b < kBeats; b += 1) {
    // 360 of a beat's 480 ticks, which leaves a gap before the next syllable even when the pitch
    // repeats.
    vocals.Note(b * kTick, 360, 0, 48 + b % 24);
    vocals.Lyric(b * kTick, b % 7 ? "la" : "la/");
  }
  for (int phrase = 4; phrase < kBeats; phrase += 8) vocals.Note(phrase * kTick, 7 * kTick, 0, 105);
  MidiTrackWriter& events = w.AddTrack("EVENTS");
  for (int section = 0; section < kBeats; section += 32) events.Text(section * kTick, 1, "[section verse]");
  events.Text(kBeats * kTick, 1, "[end]");
  return w.Bytes();
}

const std::vector<uint8_t>& Chart() {
  // Built on the first call, which each benchmark makes before its timed loop, and shared by them
  // all afterwards.
  static const std::vector<uint8_t> sChart = MakeChart();
  return sChart;
}

// Takes what a chart parser would and does next to nothing with it.
class CountingReceiver : public MidiReceiver {
 public:
  void OnNewTrack(unsigned char) override {}
  void OnEndOfTrack() override {}
  void OnAllTracksRead() override {}
  void OnMidiMessage(int tick, unsigned char status, unsigned char, unsigned char) override {
    // Track starts and ends are not counted, only messages, texts, tempos and time signatures.
    mEvents++;
    mSum += tick + status;
  }
  void OnText(int tick, const char*, unsigned char) override {
    mEvents++;
    mSum += tick;
  }
  void OnTempo(int, int) override { mEvents++; }
  void OnTimeSig(int, int, int) override { mEvents++; }
  int64_t mEvents = 0;
  int64_t mSum = 0;
};

void BM_MidiReaderWholeChart(benchmark::State& state) {
  // A copy gives the stream non-const bytes and leaves the shared chart alone; it is made outside
  // the timed loop.
  std::vector<uint8_t> bytes = Chart();
  int64_t events = 0;
  for (auto _ : state) {
    BufStream stream(bytes.data(), int(bytes.size()));
    CountingReceiver receiver;
    MidiReader reader(stream, receiver, "bench.mid");
    reader.ReadAllTracks();
    benchmark::DoNotOptimize(receiver.mSum);
    // Overwritten rather than added up, since the rate counter below multiplies one pass's count
    // by the number of iterations itself.
    events = receiver.mEvents;
  }
  state.counters["events"] = double(events);
  state.counters["bytes"] = double(bytes.size());
  state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MidiReaderWholeChart)->Unit(benchmark::kMicrosecond);

void BM_LibsmfWholeChart(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Chart();
  int64_t events = 0;
  for (auto _ : state) {
    smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
    if (!smf) {
      state.SkipWithError("libsmf did not load the chart");
      return;
    }
    events = 0;
    // libsmf numbers tracks from 1. These are its own totals, so they need not equal the
    // receiver's count.
    for (int t = 1; t <= smf->number_of_tracks; t++) events += smf_get_track_by_number(smf, t)->number_of_events;
    benchmark::DoNotOptimize(events);
    // Freeing the loaded tracks is part of the timed work, as building them is.
    smf_delete(smf);
  }
  state.counters["events"] = double(events);
  state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LibsmfWholeChart)->Unit(benchmark::kMicrosecond);

// As the song loader reads: 20 events a poll, one poll a frame.
void BM_MidiReaderPolled(benchmark::State& state) {
  std::vector<uint8_t> bytes = Chart();
  double worst = 0, total = 0;
  int64_t polls = 0;
  for (auto _ : state) {
    BufStream stream(bytes.data(), int(bytes.size()));
    CountingReceiver receiver;
    MidiReader reader(stream, receiver, "bench.mid");
    for (bool done = false; !done;) {
      // Only the poll lies between the two clock readings, so setting up the stream and reader
      // counts in the benchmark's time but not in the poll figures.
      auto start = std::chrono::steady_clock::now();
      done = reader.ReadSomeEvents(20);
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      // The maximum runs over every pass, so a single interruption by the system can set it.
      worst = std::max(worst, us);
      total += us;
      polls++;
    }
    benchmark::DoNotOptimize(receiver.mSum);
  }
  // Polls for one pass: about 20,000 events at 20 a poll come to roughly 1,000.
  state.counters["polls"] = double(polls) / double(state.iterations());
  state.counters["mean_poll_us"] = total / double(polls);
  state.counters["worst_poll_us"] = worst;
  // The factor of 1000 turns milliseconds into the microseconds of the poll figures, so the two
  // can be compared directly.
  state.counters["budget_us"] = double(TheLoadMgr.Period()) * 1000;
}
BENCHMARK(BM_MidiReaderPolled)->Unit(benchmark::kMillisecond);
}  // namespace
