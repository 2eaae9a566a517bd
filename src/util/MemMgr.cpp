// Memory: the heap table, the current-heap stack under the memory lock, routing between heaps,
// pools and the system allocator, and start-up from the "mem" configuration.
#include "util/MemMgr.h"

#include <malloc.h>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "platform/ThreadCall.h"
#include "sdk/os/OSArena.h"
#include "util/Heap.h"
#include "util/MemTrack.h"
#include "util/PoolAlloc.h"

#ifndef ZORA_SANITIZED
#define ZORA_SANITIZED 0
#endif

namespace {
// Constant-initialised: the game's operator new may run before any constructor.
constinit CriticalSection gMemLock;
// Never destroyed: static objects of every library free their blocks into the heaps while the
// program exits, in an order that the link decides.
union HeapStore {
  constexpr HeapStore() : heaps() {}
  ~HeapStore() {}
  Heap heaps[kMaxHeaps];
};
constinit HeapStore gHeapStore;
Heap (&gHeaps)[kMaxHeaps] = gHeapStore.heaps;
int gNumHeaps = 0;
int gStack[kMaxHeaps];
int gStackDepth = 0;
int gStackOverflow = 0;  // pushes beyond the 16 the stack holds, so pops stay balanced
MemConfig gConfig;
std::atomic<bool> gPassThrough{ZORA_SANITIZED};

int CurrentHeap() { return gStackDepth > 0 ? gStack[gStackDepth - 1] : -1; }

// The heap whose last free may be put off (Heap::Free), or none. An operation on another heap
// that could draw a time stamp does that free first, so the stamps, which every heap draws from
// one count, keep the order of the calls.
Heap* gPutOff = nullptr;
void CompleteOtherFree(Heap* h) {
  // A refused free's notice may free into yet another heap.
  while (gPutOff && gPutOff != h) {
    Heap* other = gPutOff;
    gPutOff = nullptr;
    other->CompleteFree();
  }
  gPutOff = h;
}

Heap* HeapOf(const void* p) {
  for (int i = 0; i < gNumHeaps; i++) {
    if (gHeaps[i].Contains(p)) return &gHeaps[i];
  }
  return nullptr;
}

// The host's allocator, honouring the alignment the caller asked for.
void* HostAlloc(int size, int align) {
  size_t n = size > 0 ? size_t(size) : 1;
  size_t a = align <= 0 ? 32 : size_t(align);
  if (a <= alignof(max_align_t)) return std::malloc(n);
  size_t pow = alignof(max_align_t);
  while (pow < a) pow <<= 1;
  void* p = nullptr;
  return posix_memalign(&p, pow, n) == 0 ? p : nullptr;
}

[[noreturn]] void OutOfMemory(int heap, int size, int align) {
  int count = 0, total = 0, largest = 0;
  if (heap >= 0) gHeaps[heap].FreeBlockStats(count, total, largest);
  char msg[256];
  std::snprintf(msg, sizeof(msg),
                "Out of memory: heap %d (%s) cannot give %d bytes (align %d); %d free bytes in %d "
                "blocks, the largest %d",
                heap, heap >= 0 ? gHeaps[heap].Name() : "system", size, align, total, count, largest);
  if (!MainThread()) gMemLock.Abandon();
  TheDebug.Fail(kNoticeMem, "%s", msg);
  std::abort();
}

void* SystemAlloc(int size, int align) {
  void* p = HostAlloc(size, align < 32 ? 32 : align);
  if (!p) OutOfMemory(-1, size, align);
  return p;
}
}  // namespace

CriticalSection& MemLock() { return gMemLock; }
bool MemPassThrough() { return gPassThrough; }
void MemSetPassThrough(bool on) { gPassThrough = on; }

// --- the system allocator and the arenas ---

void* WiiMalloc(int size) { return HostAlloc(size, 32); }
void WiiFree(void* p) { std::free(p); }

void* WiiAllocHeapAlign(int& size, bool secondArena, int align) {
  CritSecTracker lock(&gMemLock);
  if (!OSArenasReserved()) OSReserveArenas(64u << 20, 128u << 20);
  OSArenaId arena = secondArena ? kOSArena2 : kOSArena1;
  if (size <= 0) return nullptr;
  if (void* p = OSAllocFromArena(arena, uint32_t(size), uint32_t(align))) return p;
  size = int(OSArenaAllocatableSize(arena, uint32_t(align)) & ~31u);
  return size > 0 ? OSAllocFromArena(arena, uint32_t(size), uint32_t(align)) : nullptr;
}

void* WiiAllocHeap(int& size, bool secondArena) {
  CritSecTracker lock(&gMemLock);
  if (!OSArenasReserved()) OSReserveArenas(64u << 20, 128u << 20);
  OSArenaId arena = secondArena ? kOSArena2 : kOSArena1;
  if (size <= 0) return nullptr;
  if (void* p = OSAllocFromArena(arena, uint32_t(size), 32)) return p;
  // What fits, less a reserve for the system allocator.
  int avail = int(OSArenaAllocatableSize(arena, 32));
  size = avail > 10000 ? (avail - 10000) & ~31 : 0;
  return size > 0 ? OSAllocFromArena(arena, uint32_t(size), 32) : nullptr;
}

void WiiFreeHeap(void* p, bool secondArena) {
  CritSecTracker lock(&gMemLock);
  OSFreeToArena(secondArena ? kOSArena2 : kOSArena1, p);
}

int GetFreeSystemMemory() { return int(OSArenaAllocatableSize(kOSArena1, 32)); }

// --- start-up ---

void MemInit(const MemConfig& config) {
  CritSecTracker lock(&gMemLock);
  // Nearly every allocation comes from the main thread: it takes the lock without an atomic
  // operation, and the other threads pay for a barrier instead.
  if (MainThread()) gMemLock.Favour();
  if (gNumHeaps > 0) {
    TheDebug.Notify(kNoticeMem, "MemInit: the heaps already exist");
    return;
  }
  gConfig = config;
  PoolAllocInit(config.mBigHunk);
  if (!config.mDisableMgr) {
    int n = config.mNumHeaps < kMaxHeaps ? config.mNumHeaps : kMaxHeaps;
    uint64_t need[2] = {0, 0};
    for (int i = 0; i < n; i++) need[config.mHeaps[i].mRegion != 0 ? 1 : 0] += uint64_t(config.mHeaps[i].mSize) + 64;
    // Arenas sized to the configuration, with room for what the system allocator keeps.
    auto clamp = [](uint64_t v) { return uint32_t(v > 0xF0000000u ? 0xF0000000u : v); };
    OSReserveArenas(clamp(need[0] + (1u << 20)), clamp(need[1] + (1u << 20)));
    void* reserve = WiiMalloc(0x10000);
    for (int i = n - 1; i >= 0; i--) {
      const MemHeapConfig& h = config.mHeaps[i];
      int size = h.mSize;
      void* mem = WiiAllocHeap(size, h.mRegion != 0);
      if (!mem) {
        size = GetFreeSystemMemory();
        mem = WiiAllocHeap(size, false);
      }
      if (!mem) {
        char msg[128];
        std::snprintf(msg, sizeof(msg), "MemInit: no memory for heap %s (%d bytes)", h.mName, h.mSize);
        TheDebug.Fail(kNoticeMem, "%s", msg);
        std::abort();
      }
      gHeaps[i].Init(mem, uint32_t(size), h.mName, n, h.mHandle, h.mDebug, h.mStrategy);
    }
    WiiFree(reserve);
    gNumHeaps = n;
    if (n > 0) {
      // Heap 0 stays the base of the stack without holding the lock.
      MemPushHeap(0);
      gMemLock.Exit();
    }
  }
  if (config.mEnableTracking) MemTrackInit();
}

void MemTerminate() {}

// --- allocation ---

void* MemAlloc(int size, int align) {
  if (size < 0) OutOfMemory(GetCurrentHeapNum(), size, align);  // a size no block can have
  if (gPassThrough) {
    void* p = HostAlloc(size, align);
    if (!p) OutOfMemory(-1, size, align);
    return p;
  }
  CritSecTracker lock(&gMemLock);
  int heap = CurrentHeap();
  void* p;
  if (heap < 0 || Heap::TooLarge(size, align)) {
    p = SystemAlloc(size, align);
  } else {
    CompleteOtherFree(&gHeaps[heap]);
    p = gHeaps[heap].Alloc(size, align);
    if (!p) OutOfMemory(heap, size, align);
  }
  if (MemTracking()) MemTrackAlloc(size, MemAllocSize(p), nullptr, p, (signed char)heap, false, 0);
  return p;
}

void* MemAllocTemp(int size, int align) {
  if (gPassThrough) return MemAlloc(size, align);
  CritSecTracker lock(&gMemLock);
  if (gStackDepth == 0) return MemAlloc(size, align);
  MemDoTempAllocations temp;
  return MemAlloc(size, align);
}

void MemFree(void* p) {
  if (!p) return;
  if (gPassThrough && gNumHeaps == 0) {
    std::free(p);
    return;
  }
  // The heaps' ranges are fixed once MemInit made them, so the heap is found before the lock.
  Heap* h = HeapOf(p);
  CritSecTracker lock(&gMemLock);
  if (MemTracking()) MemTrackFree(p);
  if (h) {
    CompleteOtherFree(h);
    h->Free(p);
  } else {
    std::free(p);
  }
}

void* MemTruncate(void* p, int size) {
  if (!p) return nullptr;
  if (size == 0) {
    MemFree(p);
    return nullptr;
  }
  CritSecTracker lock(&gMemLock);
  void* result = p;
  if (Heap* h = HeapOf(p)) {
    CompleteOtherFree(h);
    h->Truncate(p, size);
  } else {
    result = std::realloc(p, size_t(size > 0 ? size : 1));
    if (!result) OutOfMemory(-1, size, 0);
  }
  if (MemTracking()) MemTrackRealloc(p, size, MemAllocSize(result), result);
  return result;
}

int MemAllocSize(void* p) {
  if (!p) return 0;
  CritSecTracker lock(&gMemLock);
  return HeapOf(p) ? Heap::AllocSize(p) : 0;
}

void* MemRealloc(void* p, int size, int align) {
  CritSecTracker lock(&gMemLock);
  bool inHeap = p && HeapOf(p);
  if (!inHeap && (gPassThrough || gNumHeaps == 0 || CurrentHeap() < 0)) {
    // The tracker keys on the old address only and never reads through it; held where the
    // compiler cannot follow it, so that it does not take the key for a use after the realloc.
    const volatile uintptr_t old = reinterpret_cast<uintptr_t>(p);
    void* q = std::realloc(p, size_t(size > 0 ? size : 1));
    if (!q) OutOfMemory(-1, size, align);
    if (MemTracking()) MemTrackRealloc(reinterpret_cast<void*>(old), size, size, q);
    return q;
  }
  void* q = MemAlloc(size, align);
  if (p) {
    // A block of the system allocator keeps its contents too (its size comes from the host).
    int old = inHeap ? Heap::AllocSize(p) : int(malloc_usable_size(p));
    std::memcpy(q, p, size_t(old < size ? old : size));
    MemFree(p);
  }
  return q;
}

// --- the current-heap stack ---

void MemPushHeap(int heap) {
  gMemLock.Enter();
  if (gStackDepth >= kMaxHeaps) {
    gStackOverflow++;
    TheDebug.Notify(kNoticeMem, "MemPushHeap: the heap stack is full");
    return;
  }
  gStack[gStackDepth++] = heap;
}

void MemPopHeap() {
  if (gStackOverflow > 0) gStackOverflow--;
  else if (gStackDepth > 0) gStackDepth--;
  gMemLock.Exit();
}

int GetCurrentHeapNum() {
  CritSecTracker lock(&gMemLock);
  return CurrentHeap();
}

int MemNumHeaps() { return gNumHeaps; }

int MemFindHeap(const char* name) {
  for (int i = 0; name && i < gNumHeaps; i++) {
    if (std::strcmp(gHeaps[i].Name(), name) == 0) return i;
  }
  return -1;
}

const char* MemHeapName(int heap) { return heap >= 0 && heap < gNumHeaps ? gHeaps[heap].Name() : ""; }
int MemHeapSize(int heap) { return heap >= 0 && heap < gNumHeaps ? gHeaps[heap].SizeBytes() : 0; }
void* MemHeapStartAddr(int heap) { return heap >= 0 && heap < gNumHeaps ? gHeaps[heap].Start() : nullptr; }

Heap* MemHeapObject(int heap) { return heap >= 0 && heap < gNumHeaps ? &gHeaps[heap] : nullptr; }

int MemHeapOf(const void* p) {
  CritSecTracker lock(&gMemLock);
  Heap* h = HeapOf(p);
  return h ? int(h - gHeaps) : -1;
}

void MemFreeBlockStats(int heap, int& count, int& totalBytes, int& largestBytes) {
  CritSecTracker lock(&gMemLock);
  count = totalBytes = largestBytes = 0;
  if (heap >= 0 && heap < gNumHeaps) gHeaps[heap].FreeBlockStats(count, totalBytes, largestBytes);
}

void MemPrint(int heap, TextStream& out, bool freeBlocksOnly) {
  CritSecTracker lock(&gMemLock);
  if (heap >= 0 && heap < gNumHeaps) gHeaps[heap].Print(out, freeBlocksOnly, MemTracking() ? MemTrackType : nullptr);
}

MemDoTempAllocations::MemDoTempAllocations() : mHeap(-1), mStrategy(-1) {
  CritSecTracker lock(&gMemLock);
  mHeap = CurrentHeap();
  if (mHeap >= 0) {
    mStrategy = gHeaps[mHeap].Strategy();
    gHeaps[mHeap].SetStrategy(Heap::kLastFit);
  }
}

MemDoTempAllocations::~MemDoTempAllocations() {
  CritSecTracker lock(&gMemLock);
  if (mHeap >= 0 && mStrategy >= 0) gHeaps[mHeap].SetStrategy(mStrategy);
}

// --- handles and small blocks ---

namespace {
struct MemHandleHeader {
  MemHandle* mHandle;
  int mLockCount;
  int mPad;
};
static_assert(sizeof(MemHandleHeader) == 16);
}  // namespace

void* MemHandle::Lock() {
  MemHandleHeader* h = static_cast<MemHandleHeader*>(mBlock);
  h->mLockCount++;
  return h + 1;
}

void MemHandle::Unlock() { static_cast<MemHandleHeader*>(mBlock)->mLockCount--; }
int MemHandle::LockCount() const { return static_cast<MemHandleHeader*>(mBlock)->mLockCount; }

MemHandle* MemAllocH(int size) {
  int bytes = ((size - 1) & ~15) + 32;
  MemHandleHeader* block = static_cast<MemHandleHeader*>(MemAlloc(bytes, 16));
  MemHandle* handle = static_cast<MemHandle*>(PoolAlloc(sizeof(MemHandle), 0));
  handle->mBlock = block;
  block->mHandle = handle;
  block->mLockCount = 0;
  block->mPad = 0;
  return handle;
}

void MemFreeH(MemHandle* h) {
  if (!h) return;
  MemFree(h->mBlock);
  PoolFree(sizeof(MemHandle), h);
}

void* MemOrPoolAlloc(int size) {
  if (size <= 0) return nullptr;
  return size <= 128 ? PoolAlloc(size, 0) : MemAlloc(size, 0);
}

void MemOrPoolFree(int size, void* p) {
  if (!p) return;
  if (size <= 128) PoolFree(size, p);
  else MemFree(p);
}
