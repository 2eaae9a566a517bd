// Console voices on the main thread, all 96 playing sound effects on the pump output: the
// per-frame voice poll (the pitch-shift pass over the voice table), and the console synth's whole
// poll, which also re-levels every sound effect's voice. Aim: the voice poll in 20 µs or less.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audio/Sfx.h"
#include "audio/SynthDir.h"
#include "audio/console/SynthWii.h"
#include "audio/console/Voice.h"
#include "platform/System.h"
#include "render/RndOverlay.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "support/TempDisc.h"

namespace {
std::string BE32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

struct Scene {
  Scene() {
    DataArray* config = DataReadString(
        "(synth (use_null_synth 0) (mics 2) (mute 0)"
        "  (mic (gain 1.0) (dma 0) (compressor 1 0.5) (fx 0) (volume 0.0))"
        "  (fx (chain 0) (core_0 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))"
        "      (core_1 (mode 0) (volume 0.0) (delay 0.0) (feedback 0.0))))"
        "(rnd (overlays (synth_hud)))"
        "(objects (Object (types)) (ObjectDir (types)) (SynthDir (types) (superclasses ObjectDir))"
        " (SynthFader (types)) (Sequence (types)) (Sfx (types) (superclasses Sequence)) (SynthSample (types)))");
    SetSystemConfig(config);
    config->Release();
    RndOverlay::Init();
    TheTaskMgr.Init();
    AIHostSetOutput("pump");
    TheSynth = new SynthWii;
    TheSynth->Init();
    // One second of a looping level at 32 kHz.
    std::string data(64000, '\x10');
    disc.Write("sfx/gen/hum.wav_wii", BE32(13) + BE32(1) + BE32(32000) + BE32(32000) + BE32(64000) + '\1' + data);
    bank = new SynthDir;
    bank->SetName("bench_bank", bank);
    Cvn::Object* sample = Cvn::Object::NewObject("SynthSample");
    sample->SetName("hum.smp", bank);
    sample->SetProperty("looped", DataNode(1));
    sample->SetProperty("file", DataNode("sfx/hum.wav"));
    Sfx* sfx = new Sfx;
    sfx->SetName("hum.sfx", bank);
    sfx->Maps().push_back(sfx->Maps().MakeElem());
    sfx->Maps()[0].mSample = dynamic_cast<SynthSample*>(sample);
    for (int i = 0; i < Voice::kNumVoices; i++) sfx->Play(-12.0f, float(i % 9) / 4 - 1, float(i % 5));
  }
  ~Scene() {
    delete bank;
    TheSynth->Terminate();
    delete TheSynth;
    TheSynth = nullptr;
    AIHostSetOutput("null");
  }
  static int Playing() {
    int n = 0;
    for (int i = 0; i < Voice::kNumVoices; i++) n += Voice::InTable(i) && Voice::InTable(i)->IsPlaying();
    return n;
  }

  TempDisc disc;
  SynthDir* bank;
};

void BM_VoicePoll96(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) Voice::SynthPollAll();
  state.counters["voices"] = double(Scene::Playing());
}
BENCHMARK(BM_VoicePoll96)->Unit(benchmark::kMicrosecond);

void BM_SynthPoll96Sfx(benchmark::State& state) {
  Scene scene;
  std::vector<float> block(2 * AI_HOST_BLOCK_FRAMES);
  for (auto _ : state) {
    TheSynth->Poll();
    // The mixer's frame between two polls, outside the timing.
    state.PauseTiming();
    AIHostPump(AI_HOST_BLOCK_FRAMES, block.data());
    state.ResumeTiming();
  }
  state.counters["voices"] = double(Scene::Playing());
}
BENCHMARK(BM_SynthPoll96Sfx)->Unit(benchmark::kMicrosecond);
}  // namespace
