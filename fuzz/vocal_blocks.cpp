// Fuzz target: microphone blocks of any size and content through the pitch detector, the speech
// analysis and the vibrato detector, at any of the rates the game may open. Pitches and levels
// must stay numbers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/vocal/PitchDetector.h"
#include "audio/vocal/VibratoDetector.h"
#include "audio/vocal/VocalEvaluator.h"
#include "audio/vocal/VocalInterpreter.h"
#include "support/FuzzEnv.h"

namespace {
const int kRates[8] = {11025, 16000, 6000, 8000, 22050, 48000, 7999, 44100};
const int kAnalysisRates[4] = {8000, 4000, 16000, 11025};
constexpr size_t kMaxBlock = 8192;
}  // namespace

// Byte 0 chooses the input and analysis rates; then each block is a 16-bit little-endian count
// (up to 8192) followed by as many samples as the input still holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  int rate = kRates[data[0] & 7];
  PitchDetector pitch(rate);
  VocalInterpreter vi(rate, kAnalysisRates[(data[0] >> 3) & 3]);
  VibratoDetector vibrato(0, 0);
  std::vector<short> block;
  size_t at = 1;
  while (at + 2 <= size) {
    size_t count = (size_t(data[at]) | size_t(data[at + 1]) << 8) % (kMaxBlock + 1);
    at += 2;
    count = std::min(count, (size - at) / 2);
    block.resize(count);
    if (count) std::memcpy(block.data(), data + at, count * 2);
    at += count * 2;
    float p = 0, level = 0;
    pitch.AnalyzeBlock(block.data(), int(count), p, level);
    if (!std::isfinite(p) || !std::isfinite(level) || level < 0 || p < 0 || p > 128) __builtin_trap();
    vibrato.Analyze(p);
    SpeechAnalysis a;
    float energy = 0;
    VocalEvaluator::EvaluateFrame(&vi, block.data(), int(count), a, energy);
    if (!(energy >= 0)) __builtin_trap();
  }
  return 0;
}
