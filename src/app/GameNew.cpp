// The game program's global new and delete, through the heap manager (only the game links this).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "sdk/os/OS.h"
#include "util/MemMgr.h"

namespace {
// Requests a heap's int size cannot state get a size that fails as out of memory.
int Bytes(std::size_t n) { return n > size_t(INT32_MAX) ? -1 : int(n); }
int Align(std::align_val_t a) { return std::size_t(a) > 0x40000000u ? 0x40000000 : int(std::size_t(a)); }

// The threads of host libraries (the graphics driver's) take their blocks from the host; the
// heaps' MemFree gives a block of no heap back to the host.
void* Alloc(std::size_t n, int align) {
  if (!OSHostAllocations()) return MemAlloc(Bytes(n), align);
  void* p = nullptr;
  if (posix_memalign(&p, align > 16 ? std::size_t(align) : 16, n ? n : 1) != 0) std::abort();
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return Alloc(n, 0); }
void* operator new[](std::size_t n) { return Alloc(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Alloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return Alloc(n, Align(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Alloc(n, Align(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Alloc(n, Align(a)); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Alloc(n, Align(a)); }

void operator delete(void* p) noexcept { MemFree(p); }
void operator delete[](void* p) noexcept { MemFree(p); }
void operator delete(void* p, std::size_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::size_t) noexcept { MemFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemFree(p); }
