// Host memory on large pages: an anonymous mapping the host is asked to back with 2 MB pages.
#include "sdk/os/OSLargePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void* OSAllocLargePages(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void OSFreeLargePages(void* p, size_t bytes) {
  if (p) munmap(p, bytes ? bytes : 1);
}

bool OSHostCommit(void* p, size_t bytes) {
  constexpr uintptr_t kPage = 4096, kLarge = 2u << 20;
  uintptr_t at = uintptr_t(p) & ~(kPage - 1), end = uintptr_t(p) + bytes;
  while (at < end) {
    // A large page at a time: the host's map lock is let go between them.
    uintptr_t next = (at + kLarge) & ~(kLarge - 1);
    if (next > end) next = (end + kPage - 1) & ~(kPage - 1);
    if (madvise(reinterpret_cast<void*>(at), next - at, MADV_POPULATE_WRITE) != 0) return false;
    at = next;
  }
  return true;
}

void OSHostCommitBehind(std::vector<std::pair<void*, size_t>> ranges) {
  std::thread([ranges = std::move(ranges)] {
    for (const auto& [p, bytes] : ranges) {
      if (!OSHostCommit(p, bytes)) return;
    }
  }).detach();
}
