// Bink audio speed: a 16-track song stream at 32 kHz decoded frame by frame through the video
// kit, read through the engine's file reading from a file in memory, as a song plays it. Aim:
// 50 times real time or more on one core (the counter x_realtime). Beside it, the encoder that
// makes the demo songs' streams.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "binkaudio/BinkAudioEncoder.h"
#include "binkaudio/BinkAudioWriter.h"
#include "sdk/bink/Bink.h"
#include "support/MemFile.h"
#include "support/Tones.h"
#include "util/BinkIO.h"

namespace {
constexpr int kRate = 32000;
constexpr int kTracks = 16;
constexpr int kSeconds = 20;

// Bright harmonic tones, a different note on each track, so every band carries something.
const std::vector<uint8_t>& SongFile() {
  static std::vector<uint8_t> file;
  if (file.empty()) {
    std::vector<std::vector<int16_t>> stems;
    for (int t = 0; t < kTracks; t++) {
      Tone tone{45.0 + 2 * t, Timbre::kBright, 9000, 40, t + 1};
      stems.push_back(MakeTone(tone, kRate, kRate * kSeconds));
    }
    std::string error;
    BinkAudioWrite(stems, BinkAudioOptions(), file, error);
  }
  return file;
}

void BM_BinkDecode16Tracks(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = SongFile();
  BinkInit();
  double seconds = 0;
  for (auto _ : state) {
    MemFile file(bytes);
    HBINK bink = BinkOpen(reinterpret_cast<const char*>(&file), 0x02804400);
    if (!bink) {
      state.SkipWithError(BinkGetError());
      return;
    }
    std::vector<HBINKTRACK> tracks;
    for (int t = 0; t < kTracks; t++) tracks.push_back(BinkOpenTrack(bink, uint32_t(t)));
    std::vector<int16_t> buffer(tracks[0]->mMaxSize / 2);
    uint64_t bytesOut = 0;
    for (uint32_t n = 1; n <= bink->mFrames; n++) {
      for (HBINKTRACK track : tracks) bytesOut += BinkGetTrackData(track, buffer.data());
      BinkNextFrame(bink);
    }
    benchmark::DoNotOptimize(buffer.data());
    if (bink->mReadError) state.SkipWithError(BinkGetError());
    for (HBINKTRACK track : tracks) BinkCloseTrack(track);
    BinkClose(bink);
    seconds += double(bytesOut) / 2 / kTracks / kRate;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.counters["file_kb"] = double(bytes.size()) / 1024;
}
// In real time: the kit decodes on a thread of its own, so the caller's CPU time would flatter it.
BENCHMARK(BM_BinkDecode16Tracks)->Unit(benchmark::kMillisecond)->UseRealTime();

// One track's encoding, in seconds of audio a second.
void BM_BinkAudioEncode(benchmark::State& state) {
  std::vector<int16_t> tone = MakeTone(Tone{57, Timbre::kBright, 9000, 40, 1}, kRate, kRate * 4);
  tone.resize(tone.size() + 1024, 0);
  BinkAudioEncoder enc(kRate, 24);
  std::vector<uint8_t> out;
  int blocks = 0;
  for (auto _ : state) {
    out.clear();
    for (size_t at = 0; at + 1024 <= tone.size(); at += size_t(enc.BlockSamples()), blocks++) enc.EncodeBlock(tone.data() + at, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(double(blocks) * enc.BlockSamples() / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BinkAudioEncode)->Unit(benchmark::kMillisecond);
}  // namespace
