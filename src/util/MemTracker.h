// MemTracker: the optional allocation tracker: a record per tracked block, per-heap statistics,
// per-type tables, and the reports and logs built from them. Its memory comes from the C
// library's allocator, never from the heaps it watches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/PoolAlloc.h"

class TextStream;

void* DebugHeapAlloc(int bytes);
void DebugHeapFree(void* p);

struct AllocInfo {
  int mReqSize;
  int mActSize;
  const char* mType;
  void* mMem;
  signed char mHeap;
  bool mPooled;
  short mGeneration;
  unsigned char mFlag;

  // By type name, then requested size.
  static int Compare(const AllocInfo& a, const AllocInfo& b);
  void Print(TextStream& out) const;
  const char* TypeName() const { return mType ? mType : "(unknown)"; }

  static void SetPoolMemory(void* memory, int bytes);
  // Null when the pool is used up (noexcept, so the new-expression checks).
  static void* operator new(size_t) noexcept;
  static void operator delete(void* p);
  static Pool* sPool;
};

struct HeapStats {
  int mNumAllocs = 0, mBytesAlloc = 0, mBytesReq = 0, mPeakNumAllocs = 0, mPeakBytesAlloc = 0;
  void Alloc(int actual, int requested);
  void Free(int actual, int requested);
};

struct BlockStat {
  const char* mName;
  int mReqBytes;
  int mActBytes;
  int mMaxReq;
  int mCount;
  int mHeap;
};

class BlockStatTable {
 public:
  explicit BlockStatTable(bool exactSize = false) : mExactSize(exactSize) {}
  void Update(const char* name, int heap, int requested, int actual);
  void Clear() { mNum = 0; }
  void SortBySize();
  void SortByName();
  int Size() const { return mNum; }
  const BlockStat& GetBlockStat(int i) const { return mStats[i]; }

  static constexpr int kMaxStats = 1024;

 private:
  bool mExactSize;
  int mNum = 0;
  BlockStat mStats[kMaxStats];
};

class MemTracker {
 public:
  // Capacities default to the design's: 800,000 slots, 400,000 records, 400,000 freed records.
  MemTracker(int slots = 800000, int records = 400000, int freed = 400000);
  ~MemTracker();

  void Alloc(int requested, int actual, const char* type, void* address, signed char heap, bool pooled,
             unsigned char flag);
  void Free(void* p);
  void Realloc(void* old, int requested, int actual, void* p);
  AllocInfo* GetInfo(void* p) const;
  const HeapStats& Stats(int heap) const { return mHeapStats[heap]; }

  // The free lists and statistics of every heap, the per-type tables and their differences
  // from the previous report.
  void Report(TextStream& out, int threshold);
  // What was allocated and freed since the previous dump (skipped the first time).
  void CollatedDump(TextStream& out);
  // An operation log of untyped heap-0 traffic while set.
  void SetLog(TextStream* log) { mLog = log; }
  TextStream* Log() const { return mLog; }
  short Generation() const { return mGeneration; }

 private:
  int Slot(void* p) const;
  void Insert(AllocInfo* info);
  AllocInfo* Remove(void* p);
  void LogOp(const char* op, const AllocInfo& info);
  void PrintDiff(TextStream& out, const char* title, BlockStatTable& now, BlockStatTable& before);

  AllocInfo** mTable;
  int mSlots;
  void* mPoolMemory;
  AllocInfo** mFreed;
  int mNumFreed = 0;
  int mMaxFreed;
  short mGeneration = 0;
  HeapStats mHeapStats[16];
  BlockStatTable* mHeapTables[2];
  BlockStatTable* mPoolTables[2];
  int mCurTable = 0;
  TextStream* mLog = nullptr;
};
