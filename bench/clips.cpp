// Character animation: a clip's channel evaluated at a beat (the lookup of its sample and one
// channel's interpolation), and the edits of a whole clip: relativising and recompressing it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "character/CharClipBuilder.h"
#include "character/CharClipSamples.h"
#include "math/Rand.h"
#include "util/MakeString.h"

namespace {
constexpr int kSamples = 300;
constexpr int kBones = 100;

// 300 samples of 100 bones, each with a position and a rotation that move, over 75 beats.
CharClipSamples* BenchClip(CharBones::CompressionType level, float phase) {
  CharClipBuilder b(kSamples);
  for (int bone = 0; bone < kBones; bone++) {
    const Symbol pos(MakeString("bone%03d.pos", bone)), quat(MakeString("bone%03d.quat", bone));
    for (int s = 0; s < kSamples; s++) {
      const float a = phase + 0.01f * float(s + bone);
      b.Set(pos, s, Vector3(std::sin(a) * 10, std::cos(a) * 10, float(bone)));
      b.Set(quat, s, Cvn::Quat(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f)));
    }
  }
  auto* clip = new CharClipSamples;
  clip->SetEnd(75);
  b.Build(*clip, level);
  return clip;
}

void BM_ClipChannelAtBeat(benchmark::State& state) {
  CharClipSamples::Init();
  CharClipSamples* clip = BenchClip(CharBones::CompressionType(state.range(0)), 0);
  const void* channel = clip->GetChannel(Symbol("bone050.quat"));
  std::vector<float> beats(1024);
  Rand r(3);
  for (float& beat : beats) beat = r.Float(0, 75);
  float out[4];
  size_t i = 0;
  for (auto _ : state) {
    clip->EvaluateChannel(out, channel, beats[i++ & 1023]);
    benchmark::DoNotOptimize(out);
  }
  delete clip;
}
BENCHMARK(BM_ClipChannelAtBeat)->Arg(CharBones::kCompressionOff)->Arg(CharBones::kCompressionVectors);

void BM_RelativizeClip(benchmark::State& state) {
  CharClipSamples::Init();
  CharClipSamples* base = BenchClip(CharBones::kCompressionOff, 1);
  CharClipSamples* clip = BenchClip(CharBones::CompressionType(state.range(0)), 0);
  // Relative to what it already is relative to costs the same: every sample is measured again.
  for (auto _ : state) clip->Full().Relativize(base);
  delete clip;
  delete base;
}
BENCHMARK(BM_RelativizeClip)->Arg(CharBones::kCompressionOff)->Arg(CharBones::kCompressionVectors)->Unit(benchmark::kMillisecond);

void BM_ChangeClipCompression(benchmark::State& state) {
  CharClipSamples::Init();
  CharClipSamples* clip = BenchClip(CharBones::kCompressionOff, 0);
  bool packed = false;
  for (auto _ : state) {
    packed = !packed;
    clip->ChangeCompression(packed ? CharBones::kCompressionQuatBytes : CharBones::kCompressionOff);
  }
  delete clip;
}
BENCHMARK(BM_ChangeClipCompression)->Unit(benchmark::kMillisecond);
}  // namespace
