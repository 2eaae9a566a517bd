// The vocal track: VocalTrack::Poll in a steady frame of a three-part song sung by three
// automatic singers, scrolling (aim 0.1 ms); and the full rebuild a change of the pitch span
// forces, every tube, lyric and zone in range laid out again (aim 2 ms).
#include <benchmark/benchmark.h>

#include "bandobjects/NoteTube.h"
#include "track/Lyric.h"
#include "track/VocalStage.h"

namespace {
constexpr float kVocalBenchFrame = 1000.0f / 60.0f;
constexpr float kVocalBenchSongMs = 10 * 60 * 1000;

// Ten minutes of phrases of 4 s in three parts, eight notes a phrase, every fourth reached by a
// slide, with a word of lyrics on each note.
void VocalBenchChart(VocalStage& stage) {
  const char* names[3] = {"PART HARM1", "PART HARM2", "PART HARM3"};
  for (int part = 0; part < 3; part++) {
    VocalChartTrack t = stage.mSong.Track(names[part]);
    for (float phrase = 1000; phrase + 4000 <= kVocalBenchSongMs; phrase += 4000) {
      t.Phrase(phrase, 4000);
      for (int n = 0; n < 8; n++) {
        const float ms = phrase + 200 + 400 * float(n);
        const int pitch = 52 + part * 4 + (int(phrase / 4000) * 3 + n * 2) % 12;
        t.Sing(ms, n % 4 == 3 ? 250 : 300, pitch, n % 4 == 3 ? "+" : n % 2 ? "sing-" : "word");
      }
    }
  }
  stage.mSong.Load(kVocalBenchSongMs + 1000, true);
}

void BM_VocalTrackPollSteady(benchmark::State& state) {
  VocalStage stage;
  VocalBenchChart(stage);
  stage.Start(kVocalStyleScrolling, false);
  float ms = 5000;
  for (int i = 0; i < 120; i++, ms += kVocalBenchFrame) stage.mTrack->Poll(ms);
  for (auto _ : state) {
    stage.mTrack->Poll(ms);
    ms += kVocalBenchFrame;
    if (ms > kVocalBenchSongMs - 10000) ms = kVocalBenchSongMs - 10000;
  }
}
BENCHMARK(BM_VocalTrackPollSteady)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_VocalTrackRebuildAfterSpanChange(benchmark::State& state) {
  VocalStage stage;
  VocalBenchChart(stage);
  stage.Start(kVocalStyleScrolling, false);
  float ms = 5000;
  for (int i = 0; i < 60; i++, ms += kVocalBenchFrame) stage.mTrack->Poll(ms);
  float widen = 1;
  for (auto _ : state) {
    const float b = stage.mTrack->GetBottomDisplayPitch(), t = stage.mTrack->GetTopDisplayPitch();
    stage.mTrack->QueueRangeShift({ms - 1, b, t, b - widen, t + widen, 0});
    // The frame that sees the change resets everything; the next lays it all out again.
    stage.mTrack->UpdateScrolling(ms);
    stage.mTrack->UpdateScrolling(ms);
    widen = -widen;
  }
  // What one rebuild lays out, to read the figure by.
  int verts = 0, lyrics = 0;
  for (int i = 0; i < VocalTrack::kNumTubePools; i++) {
    for (TubePlate* p : stage.mTrack->TubePool(i)) verts += p->numVerts;
  }
  for (LyricPlate* p : stage.mTrack->LeadPlates()) lyrics += int(p->Lyrics().size());
  for (LyricPlate* p : stage.mTrack->HarmonyPlates()) lyrics += int(p->Lyrics().size());
  state.counters["tube_verts"] = verts;
  state.counters["lyrics"] = lyrics;
}
BENCHMARK(BM_VocalTrackRebuildAfterSpanChange)->Unit(benchmark::kMicrosecond);
}  // namespace
