// Fuzz target: any bytes as a peer's end-of-song statistics block (first byte the plan, bit 0
// little-endian). A block that is taken is as long as its counts say, and what it saves reads
// back to the same counters (the pairs are ranked again, and may name parts twice).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gameplay/Stats.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size < 1) return 0;
  FuzzStream in(data, size);
  Stats stats;
  if (!stats.LoadForEndGame(in)) return 0;
  if (stats.mSingerCount > Stats::kMaxSingers || stats.mVocalPartCount > Stats::kMaxVocalParts) __builtin_trap();
  MemStream out(in.Plan() & 1);
  stats.SaveForEndGame(out);
  int expected = Stats::kBaseBlockBytes + 8 * stats.mSingerCount * stats.mVocalPartCount;
  if (out.BufferSize() != expected || in.Tell() != expected) __builtin_trap();
  BufStream again(const_cast<char*>(out.Buffer()), out.BufferSize(), in.Plan() & 1);
  Stats copy;
  if (!copy.LoadForEndGame(again)) __builtin_trap();
  MemStream twice(in.Plan() & 1);
  copy.SaveForEndGame(twice);
  int n = out.BufferSize();
  if (twice.BufferSize() != n || std::memcmp(twice.Buffer(), out.Buffer(), 59) != 0 ||
      std::memcmp(twice.Buffer() + n - 8, out.Buffer() + n - 8, 8) != 0) {
    __builtin_trap();
  }
  return 0;
}
