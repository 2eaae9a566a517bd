// The gem player's speed with the shipped rules: one judged gem through it (the hit's marks,
// streak, points at the multipliers, crowd, unison and solo bookkeeping and its relay, a miss
// every tenth gem), the same inside a long solo, and the frame of a band of four gem players on
// autoplay over a song (their beat matchers, judging, sustains, solos, fills, the band's poll).
#include <benchmark/benchmark.h>

#include <memory>

#include "gameplay/GemBand.h"
#include "midi/MidiWriter.h"

namespace {
constexpr int kBeat = 480;
constexpr float kFrameMs = 1000.0f / 60;

// Four parts of eighths and chords for 3 minutes at 120 beats a minute, with sustains, unisons,
// a solo of 200 notes on guitar, drum fills, and the end.
std::vector<uint8_t> SongChart() {
  MidiFileWriter w(kBeat);
  w.AddTrack("tempo").Tempo(0, 500000);
  const char* parts[] = {"PART GUITAR", "PART BASS", "PART DRUMS", "PART GUITAR"};
  for (int part = 0; part < 3; part++) {
    MidiTrackWriter& t = w.AddTrack(parts[part]);
    for (int i = 0; i < 700; i++) {
      int tick = 4 * kBeat + i * 240;
      t.Note(tick, i % 16 == 0 && part != 2 ? 720 : 60, 0, 96 + (i * (part + 1)) % 5);
      if (i % 4 == 0) t.Note(tick, 60, 0, 96 + (i + 2) % 5);
    }
    for (int phrase = 0; phrase < 20; phrase++) t.Note((8 + phrase * 16) * kBeat, 4 * kBeat, 0, 116);
    if (part == 0) t.Note(100 * kBeat, 200 * 240, 0, 103);
    if (part == 2) {
      for (int fill = 0; fill < 8; fill++) {
        for (int lane = 0; lane < 5; lane++) t.Note((20 + fill * 40) * kBeat, 4 * kBeat, 0, 120 + lane);
      }
    }
  }
  return w.Bytes();
}

GemBand& Band() {
  static GemBand* sBand = new GemBand(
      {{kTrackGuitar, false}, {kTrackBass, false}, {kTrackDrum, false}, {kTrackGuitar, false}},
      "(guitar) (bass) (drum) (guitar)", SongChart(), {{360.0f, "end"}});
  return *sBand;
}

// Judged gems by hand, cycling over first..first+count of the guitar's track.
void JudgeGems(benchmark::State& state, float fromMs, float toMs) {
  GemBand& b = Band();
  b.Restart();
  GemPlayer* p = b.mPlayers[0];
  const GameGemList* gems = TheSongDB->GetGemList(0);
  int first = gems->ClosestMarkerIdxAtOrAfter(fromMs), last = gems->ClosestMarkerIdxAtOrAfter(toMs);
  b.Poll(fromMs - 50);
  int gem = first, n = 0;
  for (auto _ : state) {
    float ms = gems->TimeAt(gem);
    if (++n % 10 == 0) {
      p->Miss(0, 0, ms, gem);
    } else {
      p->Hit(0, ms, gem, false, false);
    }
    if (++gem == last) {
      state.PauseTiming();
      p->ResetGemStates(0);
      gem = first;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
}  // namespace

static void BM_JudgedGemThroughGemPlayer(benchmark::State& state) { JudgeGems(state, 2000, 40000); }
BENCHMARK(BM_JudgedGemThroughGemPlayer);

// Inside the 200-note solo: the solo's counts follow each judgement, no walk of the solo.
static void BM_JudgedGemInsideALongSolo(benchmark::State& state) { JudgeGems(state, 50001, 74000); }
BENCHMARK(BM_JudgedGemInsideALongSolo);

static void BM_FourGemPlayersFrameOnAutoplay(benchmark::State& state) {
  GemBand& b = Band();
  b.Restart();
  for (GemPlayer* p : b.mPlayers) p->SetAutoplay(true);
  float ms = 0;
  for (auto _ : state) {
    b.Poll(ms);
    ms += kFrameMs;
    if (ms > 178000) {
      state.PauseTiming();
      b.Restart();
      for (GemPlayer* p : b.mPlayers) p->SetAutoplay(true);
      ms = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_FourGemPlayersFrameOnAutoplay);
