// Mixer speed: one second of the 48 kHz stereo mix with all 96 voices playing, half DSP-ADPCM
// and half PCM16, every one resampled, with a frame callback that sets every channel's input
// and updates the mixer as the console voices do each frame. Aim: a second in 50 ms or less
// (5% of one core). Beside it the same voices at their own rates (32 and 48 kHz, not transposed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "support/DspAdpcm.h"
#include "support/PumpedAudio.h"

namespace {
constexpr int kBuffers = 8;

std::vector<AXVPB*> gVoices;

void EveryFrame() {
  for (AXVPB* v : gVoices) MIXSetInput(v, 0);
  MIXUpdateSettings();
}

// 96 voices for a second of the mix, each at the rate and speed the function gives voice i.
template <class Ratio>
void Mix96Voices(benchmark::State& state, uint32_t srcType, Ratio ratio) {
  PumpedAudio audio;
  std::vector<std::vector<int16_t>> pcm;
  std::vector<DspAdpcmSound> adpcm;
  for (int i = 0; i < kBuffers; i++) {
    std::vector<int16_t> tone = Sine(220.0 * (i + 1), 44100, 44100, 0.3);
    adpcm.push_back(DspAdpcmEncode(tone, true, 0, int(tone.size()) - 1));
    pcm.push_back(std::move(tone));
  }
  gVoices.clear();
  for (int i = 0; i < AX_MAX_VOICES; i++) {
    VoiceSetup s;
    ratio(i, s);
    s.mSrcType = srcType;
    s.mPan = float(i % 128);
    s.mFader = -200;
    AXVPB* v = (i % 2) ? StartAdpcmVoice(adpcm[size_t(i % kBuffers)], s)
                       : StartPcm16Voice(pcm[size_t(i % kBuffers)], s, 0, int(pcm[size_t(i % kBuffers)].size()) - 1);
    gVoices.push_back(v);
  }
  AXRegisterCallback(EveryFrame);
  std::vector<float> out(size_t(AI_HOST_RATE) * 2);
  for (auto _ : state) {
    AIHostPump(AI_HOST_RATE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  for (AXVPB* v : gVoices) {
    if (AXGetVoiceState(v) != AX_PB_STATE_RUN) state.SkipWithError("a voice stopped");
  }
  gVoices.clear();
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(double(state.iterations()) * AI_HOST_RATE * AX_MAX_VOICES, benchmark::Counter::kIsRate);
}

void BM_Mix96Voices(benchmark::State& state) {
  Mix96Voices(state, uint32_t(state.range(0)), [](int i, VoiceSetup& s) {
    s.mRate = (i % 3 == 0) ? 32000 : 44100;
    s.mSpeed = 0.8f + 0.01f * float(i);  // never the one ratio that needs no resampling
  });
}
BENCHMARK(BM_Mix96Voices)->ArgName("src_type")->Arg(AX_SRC_TYPE_LINEAR)->Arg(AX_SRC_TYPE_4TAP)->Unit(benchmark::kMillisecond);
// The song's stems and the sounds of 48 kHz played at their own pitch: two thirds of the voices
// at 32 kHz, a third at 48 kHz, none transposed.
void BM_Mix96VoicesAtTheirOwnRate(benchmark::State& state) {
  Mix96Voices(state, AX_SRC_TYPE_LINEAR, [](int i, VoiceSetup& s) { s.mRate = (i % 3 == 0) ? 48000 : 32000; });
}
BENCHMARK(BM_Mix96VoicesAtTheirOwnRate)->Unit(benchmark::kMillisecond);
}  // namespace
