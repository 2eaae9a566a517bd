// Gameplay speed with the shipped rules: what the HUD and the judging ask every frame of four
// players, their fractional stars from the cached thresholds and a note result on each crowd meter.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gameplay/CrowdRating.h"
#include "gameplay/Scoring.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/SourceData.h"

namespace {
constexpr int kPlayers = 4;

void UseShippedRules() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  std::string text = "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n" + ShippedScoringConfig();
  DataArray* config = DataReadString(text.c_str());
  SetSystemConfig(config);
  config->Release();
}
}  // namespace

static void BM_StarsAndCrowdFourPlayers(benchmark::State& state) {
  UseShippedRules();
  Scoring scoring;
  std::unique_ptr<CrowdRating> crowds[kPlayers];
  Scoring::StarCache caches[kPlayers];
  const int masks[kPlayers] = {1 << kTrackDrum, 1 << kTrackBass, 1 << kTrackGuitar, 1 << kTrackVocals};
  for (int p = 0; p < kPlayers; p++) {
    crowds[p] = std::make_unique<CrowdRating>(nullptr, kDifficultyExpert);
    scoring.GetNumStarsFloatStore(0, masks[p], 40000, 2000, caches[p]);
  }
  int frame = 0;
  for (auto _ : state) {
    frame++;
    float fraction = float(frame % 10000) / 10000.0f;
    for (int p = 0; p < kPlayers; p++) {
      crowds[p]->Poll(fraction);
      crowds[p]->Update((frame + p) % 7 ? 1.0f : 0.0f, 1.0f);
      int score = (frame * 37 + p * 1000) % 150000;
      benchmark::DoNotOptimize(Scoring::GetNumStarsFloatFast(score, 40000, 2000, true, caches[p]));
      benchmark::DoNotOptimize(crowds[p]->GetDisplayValue());
    }
  }
}
BENCHMARK(BM_StarsAndCrowdFourPlayers);
