// Stream readers: a 16-track song stream at 32 kHz decoded through the Bink reader, poll by
// poll as a stream takes it, read through the engine's file reading from a file in memory (aim:
// 50 times real time or more on one core); beside it the kit alone on the same file, so the
// reader's own cost shows as the ratio. And a stereo 48 kHz WAV file through the WAV reader
// (aim: 500 times real time). The counter x_realtime is seconds of audio a second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audio/BinkReader.h"
#include "audio/BufFile.h"
#include "audio/StandardStream.h"
#include "audio/Synth.h"
#include "audio/WavReader.h"
#include "binkaudio/BinkAudioWriter.h"
#include "platform/System.h"
#include "script/DataRead.h"
#include "sdk/bink/Bink.h"
#include "support/MemFile.h"
#include "support/Tones.h"
#include "util/BinkIO.h"

namespace {
constexpr int kRate = 32000;
constexpr int kTracks = 16;
constexpr int kSeconds = 20;

// Takes everything it is offered, touching every sample, as the receivers' copy would.
class TakingStream : public StandardStream {
 public:
  TakingStream() : StandardStream(new BufFile(nullptr, 0), 0.0f, 0.0f, Symbol("none"), false) {}
  void InitInfo(int channels, int sampleRate, bool floatSamples) override { mChannels = channels; }
  int ConsumeData(void** buffers, int frames, int start) override {
    for (int c = 0; c < mChannels; c++) {
      const int16_t* p = static_cast<const int16_t*>(buffers[c]);
      for (int i = 0; i < frames; i++) mSum += p[i];
    }
    mFrames += frames;
    return frames;
  }
  int mChannels = 0;
  int64_t mFrames = 0;
  int64_t mSum = 0;
};

void Setup() {
  static bool sDone = false;
  if (sDone) return;
  sDone = true;
  DataArray* cfg = DataReadString(
      "(synth (stream_buf_size 1.0) (oggvorbis (throttle 0.25)) (stream_readahead 2))"
      "(objects (Object (types)) (SynthFader (types)))");
  SetSystemConfig(cfg);
  cfg->Release();
  Synth::RegisterClasses();
}

const std::vector<uint8_t>& SongFile() {
  static std::vector<uint8_t> file;
  if (file.empty()) {
    std::vector<std::vector<int16_t>> stems;
    for (int t = 0; t < kTracks; t++) stems.push_back(MakeTone(Tone{45.0 + 2 * t, Timbre::kBright, 9000, 40, t + 1}, kRate, kRate * kSeconds));
    std::string error;
    BinkAudioWrite(stems, BinkAudioOptions(), file, error);
  }
  return file;
}

void BM_BinkReader16Tracks(benchmark::State& state) {
  Setup();
  const std::vector<uint8_t>& bytes = SongFile();
  double seconds = 0;
  for (auto _ : state) {
    MemFile file(bytes);
    TakingStream stream;
    BinkReader reader(&file, &stream);
    while (!reader.Done() && !reader.Fail()) reader.Poll(1.0f);
    if (reader.Fail()) {
      state.SkipWithError("the reader failed");
      return;
    }
    benchmark::DoNotOptimize(stream.mSum);
    seconds += double(stream.mFrames) / kRate;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BinkReader16Tracks)->Unit(benchmark::kMillisecond);

// The kit alone, frame by frame, on the same file.
void BM_BinkKit16Tracks(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = SongFile();
  BinkInit();
  double seconds = 0;
  for (auto _ : state) {
    MemFile file(bytes);
    HBINK bink = BinkOpen(reinterpret_cast<const char*>(&file), 0x02804400);
    std::vector<HBINKTRACK> tracks;
    for (int t = 0; t < kTracks; t++) tracks.push_back(BinkOpenTrack(bink, uint32_t(t)));
    std::vector<int16_t> buffer(tracks[0]->mMaxSize / 2);
    uint64_t out = 0;
    for (uint32_t n = 1; n <= bink->mFrames; n++) {
      for (HBINKTRACK track : tracks) out += BinkGetTrackData(track, buffer.data());
      BinkNextFrame(bink);
    }
    benchmark::DoNotOptimize(buffer.data());
    for (HBINKTRACK track : tracks) BinkCloseTrack(track);
    BinkClose(bink);
    seconds += double(out) / 2 / kTracks / kRate;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BinkKit16Tracks)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> StereoWav(int rate, int frames) {
  std::vector<int16_t> l = MakeTone(Tone{57, Timbre::kBright, 9000, 40, 1}, rate, frames);
  std::vector<int16_t> r = MakeTone(Tone{64, Timbre::kBright, 9000, 40, 2}, rate, frames);
  std::vector<uint8_t> b;
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(uint8_t(v >> (8 * i)));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + uint32_t(frames) * 4, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(uint32_t(rate), 4);
  put(uint32_t(rate) * 4, 4);
  put(4, 2);
  put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(uint32_t(frames) * 4, 4);
  for (int i = 0; i < frames; i++) {
    put(uint16_t(l[size_t(i)]), 2);
    put(uint16_t(r[size_t(i)]), 2);
  }
  return b;
}

void BM_WavReaderStereo48k(benchmark::State& state) {
  Setup();
  constexpr int kWavRate = 48000;
  static const std::vector<uint8_t> bytes = StereoWav(kWavRate, kWavRate * 30);
  double seconds = 0;
  for (auto _ : state) {
    MemFile file(bytes);
    TakingStream stream;
    WavReader reader(&file, true, &stream);
    while (!reader.Done() && !reader.Fail()) reader.Poll(1.0f);
    benchmark::DoNotOptimize(stream.mSum);
    seconds += double(stream.mFrames) / kWavRate;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WavReaderStereo48k)->Unit(benchmark::kMillisecond);
}  // namespace
