// Memory: the named heaps, the current-heap stack, the memory lock and the system allocator.
#pragma once

#include <cstdint>

class CriticalSection;
class DataArray;
class TextStream;

constexpr int kMaxHeaps = 16;

// One entry of the "mem" configuration's `heaps` list.
struct MemHeapConfig {
  char mName[32] = {};
  int mSize = 0;          // bytes
  bool mHandle = false;
  int mRegion = 0;        // 0 the first system arena, anything else the second
  int mDebug = 0;
  int mStrategy = 0;
};

// The "mem" configuration, read from its array or built in code.
struct MemConfig {
  int mCheckConsistency = 0;
  bool mEnableTracking = false;
  bool mDisableMgr = false;
  int mBigHunk = 0xC800;  // the pools' first hunk
  int mNumHeaps = 0;
  MemHeapConfig mHeaps[kMaxHeaps];
};

// Reads the "mem" array; false (with a notice) when a required key is missing or wrong.
bool MemReadConfig(DataArray* mem, MemConfig& out);
// Creates the heaps and the pools; heap 0 becomes the base of the current-heap stack.
void MemInit(const MemConfig& config);
void MemInit(DataArray* mem);
void MemTerminate();

// Alignment is in bytes; 0 means 32, below 16 gives 16. With no current heap the block comes from
// the system allocator. Blocks of 64 MB or more, which a heap block's header cannot describe, also
// come from the system allocator. Heap exhaustion is fatal: a heap never gives null.
void* MemAlloc(int size, int align = 0);
// The same with the current heap's last-fit strategy, for short-lived blocks at the heap's top.
void* MemAllocTemp(int size, int align = 0);
void MemFree(void* p);
void* MemTruncate(void* p, int size);
// Usable bytes of a heap block; 0 for null and for blocks of no heap.
int MemAllocSize(void* p);
void* MemRealloc(void* p, int size, int align = 0);

// Pushing takes the memory lock and keeps it until the matching pop.
void MemPushHeap(int heap);
void MemPopHeap();
int GetCurrentHeapNum();
int MemNumHeaps();
int MemFindHeap(const char* name);
const char* MemHeapName(int heap);
int MemHeapSize(int heap);
void* MemHeapStartAddr(int heap);
// Which heap owns the block, or -1.
int MemHeapOf(const void* p);
void MemFreeBlockStats(int heap, int& count, int& totalBytes, int& largestBytes);
void MemPrint(int heap, TextStream& out, bool freeBlocksOnly);

// A scope in which the current heap places blocks last fit, from its top.
class MemDoTempAllocations {
 public:
  MemDoTempAllocations();
  ~MemDoTempAllocations();
  MemDoTempAllocations(const MemDoTempAllocations&) = delete;
  MemDoTempAllocations& operator=(const MemDoTempAllocations&) = delete;

 private:
  int mHeap;
  int mStrategy;
};

// A relocatable block: the handle is a pool node pointing at the block, whose 16-byte header
// points back at the handle and holds the lock count.
class MemHandle {
 public:
  void* Lock();
  void Unlock();
  int LockCount() const;
  void* mBlock;
};
MemHandle* MemAllocH(int size);
void MemFreeH(MemHandle* h);

// Blocks of 1 to 128 bytes go to the size-class pools, larger ones to the heap. The caller frees
// with the size it allocated.
void* MemOrPoolAlloc(int size);
void MemOrPoolFree(int size, void* p);

// The memory lock that guards the heaps, the stack and the pools.
CriticalSection& MemLock();

// In the sanitizer build every block goes to the host allocator, so the sanitizers see it; the
// heaps still exist for their reports. Tests turn it off to exercise the heaps (MemFree returns
// every block to whoever owns it). The pools pass through for the whole run (PoolPassThrough).
bool MemPassThrough();
void MemSetPassThrough(bool on);

// The console layer's system allocator (the host's, 32-byte aligned) and the arenas' heap blocks.
void* WiiMalloc(int size);
void WiiFree(void* p);
void* WiiAllocHeap(int& size, bool secondArena);
void* WiiAllocHeapAlign(int& size, bool secondArena, int align);
void WiiFreeHeap(void* p, bool secondArena);
int GetFreeSystemMemory();
