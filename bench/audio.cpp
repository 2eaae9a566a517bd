// Audio engine hot path: the synth's per-frame poll over 200 playing sequences (waits, serial and
// random groups, their volumes re-applied every poll) and 500 faders fading in their groups.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/Faders.h"
#include "audio/GroupSeq.h"
#include "audio/Synth.h"
#include "audio/SynthDir.h"
#include "audio/SynthPollable.h"
#include "platform/System.h"
#include "render/RndOverlay.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "util/MakeString.h"

namespace {

void StartSynth() {
  static bool sDone = [] {
    DataArray* config = DataReadString(
        "(synth (use_null_synth 1) (mics 2) (mute 0))"
        "(rnd (overlays (synth_hud)))"
        "(objects (Object (types)) (ObjectDir (types)) (SynthDir (types) (superclasses ObjectDir)))");
    SetSystemConfig(config);
    config->Release();
    RndOverlay::Init();
    TheTaskMgr.Init();
    TheSynth = new Synth;
    TheSynth->Init();
    return true;
  }();
  (void)sDone;
}

// 120 waits, 40 serial and 40 random groups of two waits each: 200 sequences in the poll list,
// every one with a live instance; 500 faders, two in each group's faders and the rest spread
// over the waits', all fading at once.
struct Scene {
  Scene() {
    StartSynth();
    bank = new SynthDir;
    bank->SetName("bench_bank", bank);
    std::vector<WaitSeq*> waits;
    for (int i = 0; i < 120; i++) {
      WaitSeq* w = new WaitSeq;
      w->SetName(MakeString("w%d", i), bank);
      w->mAvgWaitSecs = 1e6f;  // plays for the whole run
      waits.push_back(w);
    }
    std::vector<GroupSeq*> groups;
    for (int i = 0; i < 80; i++) {
      GroupSeq* g = i < 40 ? static_cast<GroupSeq*>(new SerialGroupSeq) : new RandomGroupSeq;
      g->SetName(MakeString("g%d", i), bank);
      g->AddChild(waits[size_t(i)]);
      g->AddChild(waits[size_t(i + 40)]);
      groups.push_back(g);
    }
    for (int i = 0; i < 500; i++) {
      Fader* f = new Fader;
      f->SetName(MakeString("f%d", i), bank);
      Sequence* owner = i < 160 ? static_cast<Sequence*>(groups[size_t(i / 2)]) : waits[size_t(i % 120)];
      owner->Faders().Add(f);
      faders.push_back(f);
    }
    for (GroupSeq* g : groups) g->Play(0.0f, 0.0f, 0.0f);
    for (int i = 80; i < 120; i++) waits[size_t(i)]->Play(0.0f, 0.0f, 0.0f);
  }
  ~Scene() {
    delete bank;
    FaderTask::PollAll();
  }
  // Every fader that has landed fades again.
  void KeepFading() {
    for (size_t i = 0; i < faders.size(); i++) {
      Fader* f = faders[i];
      if (!f->IsFading()) f->DoFade(f->mVal < -48.0f ? 0.0f : -96.0f, 2000.0f + float(i));
    }
  }

  SynthDir* bank;
  std::vector<Fader*> faders;
};

void BM_SynthPoll(benchmark::State& state) {
  Scene scene;
  scene.KeepFading();
  for (auto _ : state) {
    TheSynth->Poll();
    scene.KeepFading();
  }
  state.counters["sequences"] = double(SynthPollable::sPollables.size());
  state.counters["fades"] = double(FaderTask::sTasks.size());
}
BENCHMARK(BM_SynthPoll)->Unit(benchmark::kMicrosecond);

}  // namespace
