// Gameplay speed with the shipped rules: what the HUD and the judging ask every frame of four
// players, their fractional stars from the cached thresholds and a note result on each crowd
// meter; and one judged hit through the player, its performer and the band's performer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/Scoring.h"
#include "gameplay/TestPlayer.h"
#include "gameplay/Zora.h"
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
  std::string text = "#define TRACK_SYMBOLS (drum bass guitar vocals none)\n" + ShippedScoringConfig() +
                     ShippedModesConfig();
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

// A band of four: each hit is counted, streaked, scored at the multipliers (and relayed by the
// player's type), moves the crowd, is checked for failure, and the band's score is summed.
static void BM_JudgedHitThroughPlayerAndBand(benchmark::State& state) {
  UseShippedRules();
  BandUserMgr users;
  BandUserMgr* savedUsers = TheBandUserMgr;
  TheBandUserMgr = &users;
  GameModeInit();
  TheGameMode->SetMode("quickplay");
  GameInit();
  new GamePanel;  // with the scoring rules; GameTerminate ends it
  Zora band(false, 0);
  const TrackType tracks[kPlayers] = {kTrackDrum, kTrackBass, kTrackGuitar, kTrackGuitar};
  TestPlayer* players[kPlayers];
  for (int p = 0; p < kPlayers; p++) {
    BandUser* u = users.GetLocalBandUsers()[size_t(p)];
    u->SetTrackType(tracks[p]);
    users.SetSlot(u->GetUserGuid(), p);
    players[p] = new TestPlayer(u, &band, p);
    band.AddPlayer(players[p]);
  }
  int hit = 0;
  for (auto _ : state) {
    TestPlayer* p = players[hit++ % kPlayers];
    p->Hit();
    p->BuildStreak();
    p->AddPoints(25, true, true, true);
    p->GetCrowd()->Update(1.0f, 1.0f);
    p->CheckCrowdFailure();
    benchmark::DoNotOptimize(band.MainPerformer()->GetScore());
  }
  GameTerminate();
  GameModeTerminate();
  TheBandUserMgr = savedUsers;
}
BENCHMARK(BM_JudgedHitThroughPlayerAndBand);
