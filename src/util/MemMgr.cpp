// Memory: the host allocator until the heaps are configured.
#include "util/MemMgr.h"

#include <cstdlib>
#include <cstring>

namespace {
int RoundAlign(int align) { return align <= 0 ? 32 : align < 16 ? 16 : align; }
}  // namespace

void* MemAlloc(int size, int align) {
  size_t a = RoundAlign(align);
  size_t n = (size_t(size > 0 ? size : 1) + a - 1) / a * a;
  return std::aligned_alloc(a, n);
}

void* MemAllocTemp(int size, int align) { return MemAlloc(size, align); }

void MemFree(void* p) { std::free(p); }

void* MemRealloc(void* p, int size, int align) { return std::realloc(p, size_t(size)); }

void* MemOrPoolAlloc(int size) { return size <= 0 ? nullptr : std::malloc(size_t(size)); }

void MemOrPoolFree(int size, void* p) { std::free(p); }
