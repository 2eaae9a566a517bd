// Host memory on large pages: an anonymous mapping the host is asked to back with 2 MB pages.
#include "sdk/os/OSLargePages.h"

#include <sys/mman.h>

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
