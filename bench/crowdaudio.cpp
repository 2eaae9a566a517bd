// Crowd audio: the per-frame poll of a crowd at its peak with claps on, a bed of the old bank
// still fading after a bank change, the song clock moving a frame (1/60 s) each time, so a clap
// is considered once a beat.
#include <benchmark/benchmark.h>

#include "audio/Faders.h"
#include "audio/Synth.h"
#include "audio/SynthDir.h"
#include "audio/WavClip.h"
#include "bandobjects/TqCrowdAudio.h"
#include "render/RndOverlay.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"

namespace {
// Times TqCrowdAudio::Poll on a crowd driven by messages, over a null synth and two banks built by
// hand. The config lists the streams and levels of the bench type: the first four levels name bed,
// the fifth bed2. The crowd enters, takes one bank, is polled once at 1.5 seconds and then
// switches to the other bank, which leaves the fade that the loop runs against.
const char* const kCrowdBenchConfig =
    "(objects (Object (types)) (ObjectDir (types)) (SynthDir (types)) (SynthFader (types)) (Sequence (types))"
    " (WaitSeq (types)) (WavClip (types))"
    " (TqCrowdAudio (types (bench (streams (intro bed) (levels (l0 bed) (l1 bed) (l2 bed) (l3 bed) (l4 bed2)))))))"
    "(synth (use_null_synth 1) (mics 0) (mute 0)"
    "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
    "  (fx (chain 0) (core_0 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))"
    "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))))"
    "(rnd (overlays (synth_hud)))";

SynthDir* CrowdBenchBank(const char* name) {
  SynthDir* bank = new SynthDir;
  // The bank is named inside itself, and its two clips carry the names that the config's levels
  // ask for.
  bank->SetName(name, bank);
  bank->SetPathName(name);
  (new WavClip)->SetName("bed", bank);
  (new WavClip)->SetName("bed2", bank);
  return bank;
}

void BM_CrowdAudioPoll(benchmark::State& state) {
  ScopedConfig config(kCrowdBenchConfig);
  TheTaskMgr.Init();
  TheTaskMgr.SetSeconds(0.0f, true);
  RndOverlay::Init();
  TheSynth = new Synth;
  TheSynth->Init();
  SynthDir* a = CrowdBenchBank("sfx/venue_a.vesk");
  SynthDir* b = CrowdBenchBank("sfx/venue_b.vesk");
  {
    TqCrowdAudio crowd;
    crowd.SetType(Symbol("bench"));
    crowd.Enter();
    crowd.SetBank("venue_a");
    crowd.Handle(Message(Symbol("music_start")), false);
    crowd.Handle(Message(Symbol("excitement"), 4), false);
    crowd.Handle(Message(Symbol("crowd_clap")), false);
    TheTaskMgr.SetSeconds(1.5f, false);
    crowd.Poll();
    crowd.SetBank("venue_b");
    // A skip before the loop makes it run zero times, but the teardown below still happens.
    if (!crowd.FadingBed()) state.SkipWithError("no bed is fading");
    float seconds = 1.5f;
    for (auto _ : state) {
      seconds += 1.0f / 60.0f;
      TheTaskMgr.SetSeconds(seconds, false);
      crowd.Poll();
      benchmark::DoNotOptimize(crowd.FadingBed());
    }
    // The crowd exits, and is destroyed at the closing brace, before the banks and the synth are
    // deleted.
    crowd.Exit();
  }
  delete a;
  delete b;
  TheSynth->Terminate();
  delete TheSynth;
  TheSynth = nullptr;
  FaderTask::PollAll();
  RndOverlay::Terminate();
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_CrowdAudioPoll);
}  // namespace
