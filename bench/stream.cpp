// Stream speed: 32-bit values read from memory streams in both storage orders, scrambled reads,
// and SHA-1 over file reads.
#include <benchmark/benchmark.h>

#include <vector>

#include "util/BufStream.h"
#include "util/MemStream.h"

namespace {
// Times sequential reads from in-memory streams. Each benchmark prepares its source before the
// timed loop and goes back to the start on each pass, by seeking the MemStream or by building a
// new BufStream over the same buffer. The bytes reported count only the values or payload read.
constexpr int kValues = 1 << 16;

void ReadInts(benchmark::State& state, bool little) {
  MemStream s(little);
  for (int i = 0; i < kValues; i++) s << int32_t(i);
  // Keeps growing across passes, hence 64 bits: one pass adds 0 to 65535, or 2,147,450,880, just
  // under the int32_t limit, so a second would overflow it.
  int64_t sum = 0;
  for (auto _ : state) {
    s.Seek(0, BinStream::kSeekBegin);
    for (int i = 0; i < kValues; i++) {
      int32_t v;
      s >> v;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}

void BM_MemStreamReadInt32BigEndian(benchmark::State& state) { ReadInts(state, false); }
void BM_MemStreamReadInt32LittleEndian(benchmark::State& state) { ReadInts(state, true); }

void BM_BufStreamReadInt32(benchmark::State& state) {
  // Zero-filled, so sum stays 0 and only the reading costs time.
  std::vector<char> buf(size_t(kValues) * 4);
  int64_t sum = 0;
  for (auto _ : state) {
    BufStream s(buf.data(), int(buf.size()), false);
    for (int i = 0; i < kValues; i++) {
      int32_t v;
      s >> v;
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}

void BM_ScrambledRead(benchmark::State& state) {
  MemStream s;
  s.EnableWriteEncryption(1234);
  std::vector<char> data(1 << 16, 'x');
  s.Write(data.data(), int(data.size()));
  for (auto _ : state) {
    s.Seek(0, BinStream::kSeekBegin);
    s.EnableReadEncryption();
    // Reads back into the vector that supplied the payload, so the timed loop allocates no buffer.
    s.Read(data.data(), int(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
}  // namespace

BENCHMARK(BM_MemStreamReadInt32BigEndian);
BENCHMARK(BM_MemStreamReadInt32LittleEndian);
BENCHMARK(BM_BufStreamReadInt32);
BENCHMARK(BM_ScrambledRead);
