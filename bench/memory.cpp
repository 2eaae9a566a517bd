// Heap and pool speed: MemAlloc/MemFree against the host's malloc/free on one pattern of sizes
// with 20,000 live blocks, the same on a heap alone (no lock, no routing), the heap and the host
// with 300 live blocks (all in the caches: what the work itself costs), and small-block pool
// allocation. The ...Beside... benchmarks run two allocators in alternating rounds in one
// process, so that whatever the machine does at a moment falls on both alike: on a shared
// machine the figures of separate benchmarks move by 2x from one moment to the next. The manager
// is measured beside the same heap called directly: beside a heap of its own it also measures
// the other heap's layout (the main heap holds the environment's blocks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
// Pairs run before any timing: every live block replaced several times over, so each allocator
// is measured in the layout the pattern settles into, with its pages already touched, rather
// than from the tidy layout of its first allocations.
constexpr int kWarmPairs = 2 * kPattern;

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

// One allocator's live blocks and its place in the pattern.
template <class Alloc, class Free>
class Churner {
 public:
  Churner(Alloc alloc, Free free) : mAlloc(alloc), mFree(free) {}
  ~Churner() {
    for (void* p : mLive) mFree(p);
  }
  Churner(const Churner&) = delete;
  Churner& operator=(const Churner&) = delete;

  // One more live block, of the pattern's next size.
  void Add() { mLive.push_back(mAlloc(ThePattern().mSizes[mLive.size()])); }
  // One free and one allocation.
  void Pair() {
    const Pattern& pat = ThePattern();
    size_t v = size_t(pat.mVictims[size_t(mAt)] % int(mLive.size()));
    mFree(mLive[v]);
    mLive[v] = mAlloc(pat.mSizes[size_t(mAt)]);
    benchmark::DoNotOptimize(mLive[v]);
    mAt = (mAt + 1) & (kPattern - 1);
  }
  void Run(int pairs) {
    for (int n = 0; n < pairs; n++) Pair();
  }

 private:
  Alloc mAlloc;
  Free mFree;
  std::vector<void*> mLive;
  int mAt = 0;
};

// Makes the live blocks of each churner and warms them; the blocks are made in turns and the
// warming is in turns, so where two share a heap neither gets the lower addresses or the layout
// of the first warming to itself.
template <class... C>
void Prepare(int numLive, C&... c) {
  for (int i = 0; i < numLive; i++) (c.Add(), ...);
  for (int n = 0; n < kWarmPairs; n += kPattern / 4) (c.Run(kPattern / 4), ...);
}

template <class Alloc, class Free>
void Churn(benchmark::State& state, Alloc alloc, Free free, int numLive = kLive) {
  Churner<Alloc, Free> c(alloc, free);
  Prepare(numLive, c);
  for (auto _ : state) c.Pair();
  state.SetLabel("one free and one allocation per iteration");
}

auto MemAllocOf = [](int n) { return MemAlloc(n, 0); };
auto MemFreeOf = [](void* p) { MemFree(p); };
auto HostAllocOf = [](int n) { return std::malloc(size_t(n)); };
auto HostFreeOf = [](void* p) { std::free(p); };

void BM_MemAllocFree(benchmark::State& state) { Churn(state, MemAllocOf, MemFreeOf); }
void BM_HostMallocFree(benchmark::State& state) { Churn(state, HostAllocOf, HostFreeOf); }

// A heap of its own, as the heaps' arenas are (on large pages), to tell the heap's cost from the
// manager's.
class LoneHeap {
 public:
  static constexpr uint32_t kBytes = 64u << 20;
  LoneHeap() : mMem(OSAllocLargePages(kBytes)) { sHeap.Init(mMem, kBytes, "bench", 1, false, 0, Heap::kFirstFit); }
  ~LoneHeap() { OSFreeLargePages(mMem, kBytes); }
  LoneHeap(const LoneHeap&) = delete;
  LoneHeap& operator=(const LoneHeap&) = delete;
  static void* Alloc(int n) { return sHeap.Alloc(n, 0); }
  static void Free(void* p) { sHeap.Free(p); }

 private:
  static Heap sHeap;
  void* mMem;
};
Heap LoneHeap::sHeap;

void HeapChurn(benchmark::State& state, int numLive) {
  LoneHeap heap;
  Churn(state, LoneHeap::Alloc, LoneHeap::Free, numLive);
}
void BM_HeapAllocFree(benchmark::State& state) { HeapChurn(state, kLive); }

constexpr int kFewLive = 300;
void BM_HeapAllocFreeFewLive(benchmark::State& state) { HeapChurn(state, kFewLive); }
void BM_HostMallocFreeFewLive(benchmark::State& state) { Churn(state, HostAllocOf, HostFreeOf, kFewLive); }

// Two allocators, each with its own live blocks on the same pattern, warmed alike, then timed in
// alternating rounds (the first of each two rounds swapped, so neither always runs in the
// other's wake). Counters: each one's median nanoseconds a pair over the rounds, and the first's
// over the second's.
//
// Beside the host a round is long: each live block is freed about 13 times in it, so the round
// soon has the caches to itself again. In rounds of a few thousand pairs each allocator finds
// its blocks evicted by the other's, which costs the host's allocator (whose next block is
// mostly one it freed lately) far more than a first fit: the ratio came out 1.1-1.3 instead of
// about 1.5. Two callers of one heap lose alike, so there short rounds follow the machine's
// moments more closely.
constexpr int kLongRound = 4 * kPattern;
constexpr int kShortRound = 4096;
template <class A, class B>
void Beside(benchmark::State& state, int roundPairs, A& a, B& b, const char* nameA, const char* nameB) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ta, tb;
  auto round = [roundPairs](auto& c) {
    auto t0 = Clock::now();
    c.Run(roundPairs);
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / roundPairs;
  };
  bool aFirst = true;
  for (auto _ : state) {
    if (aFirst) {
      ta.push_back(round(a));
      tb.push_back(round(b));
    } else {
      tb.push_back(round(b));
      ta.push_back(round(a));
    }
    aFirst = !aFirst;
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  double ma = median(ta), mb = median(tb);
  state.counters[nameA] = ma;
  state.counters[nameB] = mb;
  state.counters["ratio"] = ma / mb;
  state.SetLabel("per iteration a round on each; counters ns a pair");
}

void BM_MemAllocFreeBesideHost(benchmark::State& state) {
  Churner mem(MemAllocOf, MemFreeOf);
  Churner host(HostAllocOf, HostFreeOf);
  Prepare(kLive, mem, host);
  Beside(state, kLongRound, mem, host, "mem", "host");
}

// The manager's own cost: MemAlloc/MemFree against calls of the same heap (the current one)
// without the manager, each with its own live blocks among the other's.
void BM_MemAllocFreeBesideHeap(benchmark::State& state) {
  static Heap* sHeap;
  sHeap = MemHeapObject(GetCurrentHeapNum());
  Churner mem(MemAllocOf, MemFreeOf);
  Churner heap([](int n) { return sHeap->Alloc(n, 0); }, [](void* p) { sHeap->Free(p); });
  Prepare(kLive, mem, heap);
  Beside(state, kShortRound, mem, heap, "mem", "heap");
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
// About 0.8 s and 0.3 s a repetition at these speeds.
BENCHMARK(BM_MemAllocFreeBesideHost)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemAllocFreeBesideHeap)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PoolAllocFree)->Repetitions(5)->ReportAggregatesOnly(true);
