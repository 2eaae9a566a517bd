// The system arenas: one host reservation each, with a small first-fit range list for the few
// heap-sized blocks taken from them.
#include "sdk/os/OSArena.h"

#include <sys/mman.h>

#include <map>
#include <mutex>

namespace {
struct Arena {
  uint8_t* mBase = nullptr;
  uint32_t mSize = 0;
  std::map<uintptr_t, uintptr_t> mFree;  // start -> end of each free range
  std::map<uintptr_t, uintptr_t> mUsed;  // start of each block -> end of its range
};

std::mutex gArenaLock;
Arena gArenas[2];
bool gReserved = false;

void Reserve(Arena& a, uint32_t bytes) {
  bytes = (bytes + 4095u) & ~4095u;
  if (bytes == 0) return;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return;
  // The heaps live here: large pages spare their scattered blocks most of the address
  // translation misses. Pages still come only as they are touched, 2 MB at a time.
  madvise(p, bytes, MADV_HUGEPAGE);
  a.mBase = static_cast<uint8_t*>(p);
  a.mSize = bytes;
  a.mFree[uintptr_t(p)] = uintptr_t(p) + bytes;
}

uintptr_t AlignUp(uintptr_t v, uintptr_t align) { return (v + align - 1) & ~(align - 1); }
uint32_t FixAlign(uint32_t align) {
  uint32_t a = 32;
  while (a < align) a <<= 1;
  return a;
}
}  // namespace

void OSReserveArenas(uint32_t arena1Bytes, uint32_t arena2Bytes) {
  std::lock_guard<std::mutex> lock(gArenaLock);
  if (gReserved) return;
  gReserved = true;
  Reserve(gArenas[0], arena1Bytes);
  Reserve(gArenas[1], arena2Bytes);
}

bool OSArenasReserved() {
  std::lock_guard<std::mutex> lock(gArenaLock);
  return gReserved;
}

void* OSAllocFromArena(OSArenaId id, uint32_t bytes, uint32_t align) {
  std::lock_guard<std::mutex> lock(gArenaLock);
  Arena& a = gArenas[id];
  uintptr_t al = FixAlign(align);
  uintptr_t n = AlignUp(bytes ? bytes : 1, 32);
  for (auto it = a.mFree.begin(); it != a.mFree.end(); ++it) {
    uintptr_t start = AlignUp(it->first, al);
    if (start + n > it->second) continue;
    uintptr_t lo = it->first, hi = it->second;
    a.mFree.erase(it);
    if (start > lo) a.mFree[lo] = start;
    if (start + n < hi) a.mFree[start + n] = hi;
    a.mUsed[start] = start + n;
    return reinterpret_cast<void*>(start);
  }
  return nullptr;
}

void OSFreeToArena(OSArenaId id, void* p) {
  std::lock_guard<std::mutex> lock(gArenaLock);
  Arena& a = gArenas[id];
  auto used = a.mUsed.find(uintptr_t(p));
  if (used == a.mUsed.end()) return;
  uintptr_t lo = used->first, hi = used->second;
  a.mUsed.erase(used);
  auto next = a.mFree.lower_bound(lo);
  if (next != a.mFree.end() && next->first == hi) {
    hi = next->second;
    next = a.mFree.erase(next);
  }
  if (next != a.mFree.begin()) {
    auto prev = std::prev(next);
    if (prev->second == lo) {
      lo = prev->first;
      a.mFree.erase(prev);
    }
  }
  a.mFree[lo] = hi;
}

uint32_t OSArenaAllocatableSize(OSArenaId id, uint32_t align) {
  std::lock_guard<std::mutex> lock(gArenaLock);
  uintptr_t al = FixAlign(align), best = 0;
  for (auto& [lo, hi] : gArenas[id].mFree) {
    uintptr_t start = AlignUp(lo, al);
    if (start < hi && ((hi - start) & ~uintptr_t(31)) > best) best = (hi - start) & ~uintptr_t(31);
  }
  return uint32_t(best);
}

uint32_t OSArenaSize(OSArenaId id) {
  std::lock_guard<std::mutex> lock(gArenaLock);
  return gArenas[id].mSize;
}
