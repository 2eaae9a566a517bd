// Heap and pool speed: MemAlloc/MemFree against the host's malloc/free on one pattern of sizes
// with 20,000 live blocks, the same on a heap alone (no lock, no routing), the heap and the host
// with 300 live blocks (all in the caches: what the work itself costs), and small-block pool
// allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "sdk/os/OSLargePages.h"
#include "util/Heap.h"
#include "util/MemMgr.h"
#include "util/PoolAlloc.h"

namespace {
constexpr int kLive = 20000;
constexpr int kPattern = 1 << 16;

// Mostly small blocks, some medium, a few large: the shape of an engine's traffic.
struct Pattern {
  Pattern() {
    std::mt19937 rng(7);
    for (int i = 0; i < kPattern; i++) {
      int r = int(rng() % 100);
      mSizes.push_back(r < 70 ? 16 + int(rng() % 112) : r < 95 ? 128 + int(rng() % 896) : 1024 + int(rng() % 7168));
      mVictims.push_back(int(rng() % kLive));
    }
  }
  std::vector<int> mSizes;
  std::vector<int> mVictims;
};
const Pattern& ThePattern() {
  static Pattern p;
  return p;
}

template <class Alloc, class Free>
void Churn(benchmark::State& state, Alloc alloc, Free free, int numLive = kLive) {
  const Pattern& pat = ThePattern();
  std::vector<void*> live(static_cast<size_t>(numLive));
  for (int i = 0; i < numLive; i++) live[i] = alloc(pat.mSizes[i]);
  int i = 0;
  for (auto _ : state) {
    int v = pat.mVictims[i] % numLive;
    free(live[v]);
    live[v] = alloc(pat.mSizes[i]);
    benchmark::DoNotOptimize(live[v]);
    i = (i + 1) & (kPattern - 1);
  }
  for (void* p : live) free(p);
  state.SetLabel("one free and one allocation per iteration");
}

void BM_MemAllocFree(benchmark::State& state) {
  Churn(state, [](int n) { return MemAlloc(n, 0); }, [](void* p) { MemFree(p); });
}
void BM_HostMallocFree(benchmark::State& state) {
  Churn(state, [](int n) { return std::malloc(size_t(n)); }, [](void* p) { std::free(p); });
}

// First fit on a heap of its own, to tell the heap's cost from the manager's.
void HeapChurn(benchmark::State& state, int numLive) {
  constexpr uint32_t kBytes = 64u << 20;
  // On large pages, as the heaps' arenas are.
  void* mem = OSAllocLargePages(kBytes);
  static Heap heap;
  heap.Init(mem, kBytes, "bench", 1, false, 0, Heap::kFirstFit);
  Churn(state, [](int n) { return heap.Alloc(n, 0); }, [](void* p) { heap.Free(p); }, numLive);
  OSFreeLargePages(mem, kBytes);
}
void BM_HeapAllocFree(benchmark::State& state) { HeapChurn(state, kLive); }

constexpr int kFewLive = 300;
void BM_HeapAllocFreeFewLive(benchmark::State& state) { HeapChurn(state, kFewLive); }
void BM_HostMallocFreeFewLive(benchmark::State& state) {
  Churn(state, [](int n) { return std::malloc(size_t(n)); }, [](void* p) { std::free(p); }, kFewLive);
}

void BM_PoolAllocFree(benchmark::State& state) {
  std::vector<void*> held(256);
  for (auto& p : held) p = PoolAlloc(32, 0);
  int i = 0;
  for (auto _ : state) {
    PoolFree(32, held[i]);
    held[i] = PoolAlloc(32, 0);
    benchmark::DoNotOptimize(held[i]);
    i = (i + 1) & 255;
  }
  for (void* p : held) PoolFree(32, p);
  state.SetLabel("one free and one allocation per iteration");
}
}  // namespace

BENCHMARK(BM_MemAllocFree)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HostMallocFree)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeapAllocFree)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeapAllocFreeFewLive)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HostMallocFreeFewLive)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PoolAllocFree)->Repetitions(5)->ReportAggregatesOnly(true);
