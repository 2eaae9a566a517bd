// AllocationCounter: the test program's global operator new and delete, over malloc and free,
// counting the allocations of each thread. Beside the sanitizers' runtime they must be strong to
// be the ones used; elsewhere they are weak, so that a program linking the game's own new and
// delete (the heaps' build) takes those, and the counter then counts nothing (Counts()).
#include "gameplay/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if ZORA_SANITIZED
#define REPLACEABLE
#else
#define REPLACEABLE __attribute__((weak))
#endif

namespace {
thread_local long tAllocations = 0;
thread_local int tCounters = 0;

void* Allocate(std::size_t n) {
  if (tCounters > 0) tAllocations++;
  void* p = std::malloc(n ? n : 1);
  if (!p) std::abort();
  return p;
}
}  // namespace

REPLACEABLE void* operator new(std::size_t n) { return Allocate(n); }
REPLACEABLE void* operator new[](std::size_t n) { return Allocate(n); }
REPLACEABLE void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
REPLACEABLE void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
REPLACEABLE void operator delete(void* p) noexcept { std::free(p); }
REPLACEABLE void operator delete[](void* p) noexcept { std::free(p); }
REPLACEABLE void operator delete(void* p, std::size_t) noexcept { std::free(p); }
REPLACEABLE void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
REPLACEABLE void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
REPLACEABLE void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

AllocationCounter::AllocationCounter() : mStart(tAllocations) { tCounters++; }
AllocationCounter::~AllocationCounter() { tCounters--; }
long AllocationCounter::Count() const { return tAllocations - mStart; }

bool AllocationCounter::Counts() {
  AllocationCounter probe;
  delete new int(1);
  return probe.Count() == 1;
}
