// The instrument track's frame with the shipped track graphics, on a 3,000-gem expert guitar
// chart dense enough that about 65 gems are in view, four of them sustained chords being played
// (the newest held, the three before let go with the rest of their tails on the track: eight
// lanes' tails wobbling and the four chords' 91-row strips rebuilt every frame): the gem
// manager's poll alone, and the gem track's (the gem manager, then the grid lines, the solo mask
// and the finish lines ahead) with the directory's poll of its widgets, which hold about 200
// instances. Every frame advances the song clock by a sixtieth of a second, so gems enter at the
// top and leave at the bottom as they do in play; after half a second of frames the track jumps
// back (outside the timing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gameplay/GemBand.h"
#include "midi/MidiWriter.h"
#include "render/NullRnd.h"
#include "script/Task.h"
#include "track/GemManager.h"
#include "track/GemReplay.h"
#include "track/GemTrack.h"

namespace {
constexpr int kBeat = 480;
constexpr float kFrameMs = 1000.0f / 60;
// The frames start here: the four chords sit just above the now line.
constexpr float kStartMs = 10000;

// 3,000 three-lane chords 20 ms apart (lanes in turn) and a solo over the whole minute.
std::vector<uint8_t> GemTrackChart() {
  MidiFileWriter w(kBeat);
  w.AddTrack("tempo").Tempo(0, 500000);
  MidiTrackWriter& t = w.AddTrack("PART GUITAR");
  auto tick = [](float ms) { return int(ms * kBeat / 500); };
  for (int i = 0; i < 3000; i++) {
    for (int k = 0; k < 3; k++) t.Note(tick(1000 + 20.0f * float(i)), 8, 0, 96 + (i + k) % 5);
  }
  t.Note(tick(1000), tick(60000), 0, 103);
  return w.Bytes();
}

// Four gems 100 ms apart from the start become two-lane chords sustained for 1 s (lanes a chart's
// notes could not share while held, so they are set in code).
void MakeSustainedChords() {
  std::vector<GameGem>& gems = TheSongDB->GetGemList(0)->GetGems();
  for (int k = 0; k < 4; k++) {
    const int i = int((kStartMs + 100 * float(k) - 1000) / 20);
    MultiGemInfo info;
    info.mMs = gems[size_t(i)].GetMs();
    info.mTick = gems[size_t(i)].GetTick();
    info.mDurationMs = 1000;
    info.mDurationTicks = 960;
    info.mSlots = (1 << k) | (1 << (k + 1));
    gems[size_t(i)] = GameGem(info);
  }
}

struct GemTrackBench {
  GemTrackBench() : mBand({{kTrackGuitar, false}}, "(guitar)", GemTrackChart(), {{140.0f, "end"}}) {
    StartShippedTrackGraphics(mRnd);
    MakeSustainedChords();
    mTrack = std::make_unique<GemTrack>(mBand.mPlayers[0]->GetUser());
    mTrack->SetDir(mScene.Build());
  }

  // The song back at the start, the four chords hit: three let go with their rest of the tail
  // left on the track, the newest held.
  void Restart() {
    TheTaskMgr.SetSecondsAndBeat(kStartMs / 1000, kStartMs / 500, true);
    mTrack->Jump(kStartMs);
    mTrack->RebuildBeats();
    mMs = kStartMs;
    GemManager* gm = mTrack->GetGemManager();
    std::vector<int> chords;
    for (int i = gm->WindowBegin(); i < gm->WindowEnd(); i++) {
      if (gm->GetGem(i).HasSustain()) chords.push_back(i);
    }
    for (size_t k = 0; k < chords.size(); k++) {
      const float start = gm->GetGem(chords[k]).Start() * 1000;
      mTrack->Hit(start, chords[k], 0);
      if (k + 1 < chords.size()) mTrack->ReleaseGem(start + 50, chords[k]);
    }
    mFrames = 0;
  }

  // The next frame's clock; every 30 frames, back to the start outside the timing.
  void Step(benchmark::State& state) {
    if (++mFrames == 30) {
      state.PauseTiming();
      Restart();
      state.ResumeTiming();
    }
    mMs += kFrameMs;
    TheTaskMgr.SetSecondsAndBeat(mMs / 1000, mMs / 500, false);
  }

  GemBand mBand;
  NullRnd mRnd;
  GemReplayScene mScene;
  std::unique_ptr<GemTrack> mTrack;
  float mMs = kStartMs;
  int mFrames = 0;
};

GemTrackBench& Bench() {
  static GemTrackBench* sBench = new GemTrackBench;
  return *sBench;
}

int Instances(GemReplayScene& scene) {
  int n = 0;
  for (TrackWidget* w : scene.mWidgets) n += int(w->Instances().size());
  return n;
}

int HeldTails(GemManager* gm) {
  int n = 0;
  for (int i = gm->WindowBegin(); i < gm->WindowEnd(); i++) {
    for (Tail* t : gm->GetGem(i).Tails()) n += t->State() >= Tail::kHeld && t->TailMesh() ? 1 : 0;
  }
  return n;
}

void BM_GemManagerPoll(benchmark::State& state) {
  GemTrackBench& b = Bench();
  b.Restart();
  GemManager* gm = b.mTrack->GetGemManager();
  PlayerState player;
  player.mWhammy = -0.5f;
  for (auto _ : state) {
    b.Step(state);
    gm->Poll(b.mMs, player);
  }
  state.counters["window"] = gm->WindowEnd() - gm->WindowBegin();
  state.counters["tails"] = HeldTails(gm);
}
BENCHMARK(BM_GemManagerPoll);

void BM_GemTrackPoll(benchmark::State& state) {
  GemTrackBench& b = Bench();
  b.Restart();
  PlayerState player;
  player.mWhammy = -0.5f;
  b.mTrack->SetPlayerState(player);
  for (auto _ : state) {
    b.Step(state);
    b.mTrack->Poll(b.mMs);
    b.mScene.mDir->Poll();
  }
  state.counters["instances"] = Instances(b.mScene);
  state.counters["window"] = b.mTrack->GetGemManager()->WindowEnd() - b.mTrack->GetGemManager()->WindowBegin();
}
BENCHMARK(BM_GemTrackPoll);

}  // namespace
