// Pools: the chunk allocator's classes, their hunks and the pool report.
#include "util/PoolAlloc.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/CriticalSection.h"
#include "util/MemMgr.h"
#include "util/MemTrack.h"
#include "util/TextStream.h"

namespace {
// Serves small allocations from 32 free lists, one per 16-byte step up to 512 bytes, and passes
// larger ones to the heap. PoolAlloc picks the list by size; an empty list refills itself with 20
// nodes cut from the current hunk by RawPoolAlloc. Freed nodes go back to their list, not to the
// hunk. Nodes carry no header, so PoolFree finds the list from the size alone and must be given
// the size that was allocated. The lists and hunk pointers are shared state; PoolAlloc and
// PoolFree hold the memory lock around them, while RawPoolAlloc takes no lock itself.
constexpr int kNumClasses = 32;
constexpr int kNodesPerRefill = 20;
constexpr int kHunkSize = 0xC800;
constexpr int kHunkSkip = 64;

bool gPoolsConfigured = false;
int gNextHunkSize = kHunkSize;
char* gHunkNext = nullptr;
char* gHunkEnd = nullptr;
int gTotalChunksSize = 0;

// The 32 classes, made together on first use; their storage is static so no heap is needed.
alignas(FixedSizeAlloc) unsigned char gClassStorage[kNumClasses][sizeof(FixedSizeAlloc)];
FixedSizeAlloc* gClasses[kNumClasses];
bool gChunkAllocator = false;

#ifndef ZORA_SANITIZED
#define ZORA_SANITIZED 0
#endif
// Fixed for the whole run: a node must go back to whoever made it, and a pool node has no header
// to tell.
constexpr bool kPoolPassThrough = ZORA_SANITIZED;

void MakeClasses() {
  for (int i = 0; i < kNumClasses; i++) {
    gClasses[i] = new (gClassStorage[i]) FixedSizeAlloc(16 * (i + 1), kNodesPerRefill);
  }
  gChunkAllocator = true;
}

// Callers have already limited size to 1..512: 16 gives class 0, 17 gives class 1 and 512 gives
// class 31.
inline int ClassOf(int size) { return (size - 1) / 16; }
}  // namespace

FixedSizeAlloc::FixedSizeAlloc(int nodeBytes, int nodesPerRefill)
    : mNodeWords(nodeBytes / 4), mNodesPerRefill(nodesPerRefill) {}

void* FixedSizeAlloc::RawAlloc(int bytes) { return RawPoolAlloc(bytes); }

// Runs only when the free list is empty, as the list is overwritten. Each free node holds the link
// to the next in its first bytes; for 32-byte nodes the 20 links sit at offsets 0, 32, up to 608,
// the last one null.
void FixedSizeAlloc::Refill() {
  int nodeBytes = mNodeWords * 4;
  char* mem = static_cast<char*>(RawAlloc(nodeBytes * mNodesPerRefill));
  mNumRefills++;
  for (int i = 0; i < mNodesPerRefill; i++) {
    void* next = i + 1 < mNodesPerRefill ? mem + (i + 1) * nodeBytes : nullptr;
    *reinterpret_cast<void**>(mem + i * nodeBytes) = next;
  }
  mFreeList = mem;
}

void FixedSizeAlloc::GetStats(int& nodeBytes, int& numAllocs, int& maxAllocs, int& capacity,
                              int& wasted) const {
  nodeBytes = mNodeWords * 4;
  numAllocs = mNumAllocs;
  maxAllocs = mMaxAllocs;
  capacity = mNumRefills * mNodesPerRefill;
  // Counts nodes not in use: 32-byte nodes with one refill and 3 in use waste 32 * 17 = 544 bytes.
  wasted = nodeBytes * (capacity - numAllocs);
}

Pool::Pool(int nodeSize, void* memory, int bytes) : mFree(nullptr) {
  // Every node must be able to hold the free-list link; with 8-byte pointers a size of 10 becomes
  // 16. Bytes left over at the block's end go unused.
  int n = (nodeSize + int(sizeof(void*)) - 1) & ~(int(sizeof(void*)) - 1);
  if (n <= 0 || !memory) return;
  int count = bytes / n;
  char* base = static_cast<char*>(memory);
  // Built from the last node back, so that the first Alloc returns the lowest address.
  for (int i = count - 1; i >= 0; i--) {
    *reinterpret_cast<void**>(base + i * n) = mFree;
    mFree = base + i * n;
  }
}

// Returns null when the block is used up; this pool does not grow.
void* Pool::Alloc() {
  void* p = mFree;
  if (p) mFree = *static_cast<void**>(p);
  return p;
}

void Pool::Free(void* p) {
  if (!p) return;
  *static_cast<void**>(p) = mFree;
  mFree = p;
}

void PoolAllocInit(int bigHunk) {
  CritSecTracker lock(&MemLock());
  gNextHunkSize = bigHunk > 0 ? bigHunk : kHunkSize;
  gPoolsConfigured = true;
  // Nodes made before the heaps existed came from a hunk of the system allocator: the rest of it
  // is left, so the next refill takes the configured first hunk from heap 0.
  gHunkNext = gHunkEnd = nullptr;
}

void* RawPoolAlloc(int bytes) {
  gTotalChunksSize += bytes;
  int n = bytes & ~3;
  // When the request does not fit, the rest of the old hunk is abandoned.
  if (!gHunkNext || gHunkEnd - gHunkNext < n) {
    int size = gNextHunkSize;
    // A request larger than the usual hunk gets one of its own size plus the skipped start.
    if (size < n + kHunkSkip) size = n + kHunkSkip;
    bool heaps = MemNumHeaps() > 0;
    if (heaps) MemPushHeap(0);
    char* hunk = static_cast<char*>(MemAlloc(size, 0));
    if (heaps) MemPopHeap();
    gHunkEnd = hunk + (size & ~3);
    gHunkNext = hunk + kHunkSkip;
    // The configured size applies to one hunk only; later ones use the default of 51200 bytes.
    gNextHunkSize = kHunkSize;
  }
  void* p = gHunkNext;
  gHunkNext += n;
  return p;
}

void* PoolAlloc(int size, int) {
  if (size > 16 * kNumClasses) return MemAlloc(size, 0);
  if (size <= 0) size = 1;
  if (kPoolPassThrough) return std::malloc(size_t(size));
  CritSecTracker lock(&MemLock());
  if (!gChunkAllocator) MakeClasses();
  void* p = gClasses[ClassOf(size)]->Alloc();
  // The tracker gets both the requested and the rounded size: 20 bytes are recorded with 32.
  if (MemTracking()) MemTrackAlloc(size, 16 * (ClassOf(size) + 1), nullptr, p, 0, true, 0);
  return p;
}

void PoolFree(int size, void* p) {
  if (!p) return;
  if (size > 16 * kNumClasses) {
    MemFree(p);
    return;
  }
  // The same adjustment as in PoolAlloc, so a zero-size node returns to class 0, where it came
  // from.
  if (size <= 0) size = 1;
  if (kPoolPassThrough) {
    std::free(p);
    return;
  }
  CritSecTracker lock(&MemLock());
  if (MemTracking()) MemTrackFree(p);
  gClasses[ClassOf(size)]->Free(p);
}

bool PoolPassThrough() { return kPoolPassThrough; }

void PoolReport(TextStream& out) {
  CritSecTracker lock(&MemLock());
  char buf[256];
  std::snprintf(buf, sizeof(buf), "\n*** POOL REPORT (Total Capacity: %d)***\n", gTotalChunksSize);
  out << buf << "   NodeSize   NumAllocs  MaxAllocs  Capacity  Wasted\n";
  int totalWaste = 0;
  // Before the first pooled allocation the classes do not exist, and the table stays empty.
  for (int i = 0; gChunkAllocator && i < kNumClasses; i++) {
    int nodeBytes, numAllocs, maxAllocs, capacity, wasted;
    gClasses[i]->GetStats(nodeBytes, numAllocs, maxAllocs, capacity, wasted);
    std::snprintf(buf, sizeof(buf), "   %8d  %8d  %8d  %8d  %8d\n", nodeBytes, numAllocs, maxAllocs, capacity, wasted);
    out << buf;
    totalWaste += wasted;
  }
  std::snprintf(buf, sizeof(buf), "                             Total Waste = %8d\n", totalWaste);
  out << buf;
}
