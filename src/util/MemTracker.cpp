// MemTracker: records in an address-keyed table, statistics, tables and reports.
#include "util/MemTracker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/System.h"
#include "util/MemMgr.h"
#include "util/TextStream.h"

namespace {
// Keeps a record per tracked block in an open-addressed table keyed by address, and builds heap
// totals, per-type tables and change reports from it. Alloc takes a record from a fixed pool and
// inserts it; Free removes it and either deletes it or parks it in mFreed. Report compares the
// live records with the tables of the previous Report, while CollatedDump uses a generation number
// to tell new blocks from old. The record pool is a static of AllocInfo, so a second tracker would
// replace the first one's pool.
AllocInfo* const kRemoved = reinterpret_cast<AllocInfo*>(intptr_t(-1));

const char* TrackerProgramName() { return TheSystemArgs.empty() ? "" : TheSystemArgs[0]; }

// Placement new on DebugHeapAlloc memory. Release it with DebugDelete, since a plain delete would
// hand the block to the wrong allocator.
template <class T>
T* DebugNew() {
  return new (DebugHeapAlloc(int(sizeof(T)))) T();
}
template <class T>
void DebugDelete(T* p) {
  if (!p) return;
  p->~T();
  DebugHeapFree(p);
}
}  // namespace

// A size of zero or less becomes one byte, because malloc(0) may return null and look like a
// failure.
void* DebugHeapAlloc(int bytes) { return std::malloc(size_t(bytes > 0 ? bytes : 1)); }
void DebugHeapFree(void* p) { std::free(p); }

// --- records ---

Pool* AllocInfo::sPool = nullptr;

// Puts AllocInfo's new and delete on a Pool laid over the caller's memory. Any earlier Pool is
// destroyed, so its records must be out of use by then.
void AllocInfo::SetPoolMemory(void* memory, int bytes) {
  if (sPool) {
    sPool->~Pool();
    DebugHeapFree(sPool);
  }
  sPool = new (DebugHeapAlloc(sizeof(Pool))) Pool(sizeof(AllocInfo), memory, bytes);
}

void* AllocInfo::operator new(size_t) noexcept { return sPool ? sPool->Alloc() : nullptr; }
void AllocInfo::operator delete(void* p) {
  if (sPool) sPool->Free(p);
}

// Returns 0 for equal type and requested size even at different addresses; CollatedDump relies on
// that to cancel pairs.
int AllocInfo::Compare(const AllocInfo& a, const AllocInfo& b) {
  int c = std::strcmp(a.TypeName(), b.TypeName());
  if (c) return c;
  return a.mReqSize < b.mReqSize ? -1 : a.mReqSize > b.mReqSize ? 1 : 0;
}

void AllocInfo::Print(TextStream& out) const {
  char buf[512];
  std::snprintf(buf, sizeof(buf), "(type \"%s\") (bytes %d) %s", TypeName(), mReqSize, mPooled ? "(pooled) " : "");
  out << buf;
}

// The peaks are taken after the totals rise, so they include this block. They are separate maxima
// and may come from different moments.
void HeapStats::Alloc(int actual, int requested) {
  mNumAllocs++;
  mBytesAlloc += actual;
  mBytesReq += requested;
  mPeakNumAllocs = std::max(mPeakNumAllocs, mNumAllocs);
  mPeakBytesAlloc = std::max(mPeakBytesAlloc, mBytesAlloc);
}

void HeapStats::Free(int actual, int requested) {
  mNumAllocs--;
  mBytesAlloc -= actual;
  mBytesReq -= requested;
}

// Adds a block to the row for its name and heap. Requests of 10 and 30 bytes of one type on heap 0
// give one row with mReqBytes 40, mMaxReq 30 and mCount 2; in exact-size mode they give two rows.
void BlockStatTable::Update(const char* name, int heap, int requested, int actual) {
  for (int i = 0; i < mNum; i++) {
    BlockStat& s = mStats[i];
    if (s.mHeap == heap && std::strcmp(s.mName, name) == 0 && (!mExactSize || s.mMaxReq == requested)) {
      s.mReqBytes += requested;
      s.mActBytes += actual;
      s.mMaxReq = std::max(s.mMaxReq, requested);
      s.mCount++;
      return;
    }
  }
  if (mNum == kMaxStats) return;  // types beyond the table's room are not counted
  // The name is kept as a pointer, so the type string must outlive the row, which is read again
  // one report later.
  mStats[mNum++] = {name, requested, actual, requested, 1, heap};
}

void BlockStatTable::SortBySize() {
  std::stable_sort(mStats, mStats + mNum, [](const BlockStat& a, const BlockStat& b) { return a.mActBytes > b.mActBytes; });
}

// PrintDiff's merge depends on this order, name and then heap; change both together.
void BlockStatTable::SortByName() {
  std::stable_sort(mStats, mStats + mNum, [](const BlockStat& a, const BlockStat& b) {
    int c = std::strcmp(a.mName, b.mName);
    return c ? c < 0 : a.mHeap < b.mHeap;
  });
}

// --- the tracker ---

MemTracker::MemTracker(int slots, int records, int freed) : mSlots(slots), mMaxFreed(freed) {
  mTable = static_cast<AllocInfo**>(DebugHeapAlloc(slots * int(sizeof(AllocInfo*))));
  std::memset(mTable, 0, size_t(slots) * sizeof(AllocInfo*));
  int poolBytes = records * int(sizeof(AllocInfo));
  mPoolMemory = DebugHeapAlloc(poolBytes);
  AllocInfo::SetPoolMemory(mPoolMemory, poolBytes);
  mFreed = static_cast<AllocInfo**>(DebugHeapAlloc(freed * int(sizeof(AllocInfo*))));
  for (int i = 0; i < 2; i++) {
    mHeapTables[i] = DebugNew<BlockStatTable>();
    mPoolTables[i] = DebugNew<BlockStatTable>();
  }
}

MemTracker::~MemTracker() {
  for (int i = 0; i < 2; i++) {
    DebugDelete(mHeapTables[i]);
    DebugDelete(mPoolTables[i]);
  }
  DebugHeapFree(mFreed);
  DebugHeapFree(mTable);
  DebugHeapFree(mPoolMemory);
  if (AllocInfo::sPool) {
    AllocInfo::sPool->~Pool();
    DebugHeapFree(AllocInfo::sPool);
    AllocInfo::sPool = nullptr;
  }
}

// Gives the address its home slot. The low four bits are dropped and the rest mixed to spread
// neighbouring blocks; addresses that collide are told apart by mMem while probing.
int MemTracker::Slot(void* p) const {
  uint64_t h = uint64_t(uintptr_t(p)) >> 4;
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull;
  return int((h >> 20) % uint64_t(mSlots));
}

// Probes linearly from the home slot, wrapping at the end. It does not look for an existing record
// of the same address, so Alloc has to Remove that first.
void MemTracker::Insert(AllocInfo* info) {
  int i = Slot(info->mMem);
  for (int n = 0; n < mSlots; n++) {
    if (!mTable[i] || mTable[i] == kRemoved) {
      mTable[i] = info;
      return;
    }
    if (++i == mSlots) i = 0;
  }
  delete info;  // the table is full: the block goes untracked
}

AllocInfo* MemTracker::GetInfo(void* p) const {
  int i = Slot(p);
  for (int n = 0; n < mSlots; n++) {
    AllocInfo* e = mTable[i];
    // A null slot ends the search, since Insert would have used it. A kRemoved slot proves
    // nothing, so probing continues past it.
    if (!e) return nullptr;
    if (e != kRemoved && e->mMem == p) return e;
    if (++i == mSlots) i = 0;
  }
  return nullptr;
}

AllocInfo* MemTracker::Remove(void* p) {
  int i = Slot(p);
  for (int n = 0; n < mSlots; n++) {
    AllocInfo* e = mTable[i];
    if (!e) return nullptr;
    if (e != kRemoved && e->mMem == p) {
      // Null here would cut the probe chain. If A and B share home slot 5 and B sits in 6, a
      // lookup of B must still step over 5 after A is gone.
      mTable[i] = kRemoved;
      return e;
    }
    if (++i == mSlots) i = 0;
  }
  return nullptr;
}

void MemTracker::LogOp(const char* op, const AllocInfo& info) {
  if (!mLog || info.mPooled || info.mHeap > 0 || info.mFlag) return;
  *mLog << op << (info.mMem ? "true" : "false") << ") ";
  info.Print(*mLog);
  *mLog << ")\n";
}

void MemTracker::Alloc(int requested, int actual, const char* type, void* address, signed char heap, bool pooled,
                       unsigned char flag) {
  if (!address) return;
  if (AllocInfo* stale = Remove(address)) delete stale;  // an address reused without a free
  // The generation stamped here is what Free and CollatedDump compare later. The type is stored as
  // a pointer, not copied.
  AllocInfo* info = new AllocInfo{requested, actual, type, address, heap, pooled, mGeneration, flag};
  if (!info) return;  // the record pool is used up: untracked
  Insert(info);
  LogOp(" ((com new) (mem ", *info);
  if (!pooled && heap >= 0 && heap < 16) mHeapStats[int(heap)].Alloc(actual, requested);
}

void MemTracker::Free(void* p) {
  AllocInfo* info = Remove(p);
  if (!info) return;
  LogOp(" ((com free) (", *info);
  // Uses Alloc's test and the recorded sizes, so a free takes away what its allocation added.
  if (!info->mPooled && info->mHeap >= 0 && info->mHeap < 16) mHeapStats[int(info->mHeap)].Free(info->mActSize, info->mReqSize);
  // A block made and freed in one generation would cancel out in the next dump, so its record goes
  // at once. Older ones are parked to be listed as frees; once mFreed is full, further ones are
  // dropped and go unlisted.
  if (info->mGeneration == mGeneration || mNumFreed == mMaxFreed) delete info;
  else mFreed[mNumFreed++] = info;
}

void MemTracker::Realloc(void* old, int requested, int actual, void* p) {
  AllocInfo* info = GetInfo(old);
  if (!info) return;
  // Copied because Free may delete the record.
  AllocInfo keep = *info;
  // Must precede Alloc: if the block did not move, p equals old, and a later Free would remove the
  // new record.
  Free(old);
  // A size of -1 keeps the recorded one: with mReqSize 40, a request of -1 records 40 again.
  Alloc(requested == -1 ? keep.mReqSize : requested, actual == -1 ? keep.mActSize : actual, keep.mType, p,
        keep.mHeap, false, keep.mFlag);
}

void MemTracker::Report(TextStream& out, int threshold) {
  char buf[512];
  for (int i = 0; i < MemNumHeaps(); i++) {
    int count, total, largest;
    MemFreeBlockStats(i, count, total, largest);
    const HeapStats& s = mHeapStats[i];
    std::snprintf(buf, sizeof(buf),
                  "\n*** FREE LIST for heap #%d ***\n"
                  "  Heap name          = %14s\n  Heap size          = %14d\n  Num Free Bytes     = %14d\n"
                  "  Biggest Free Block = %14d\n  Num Free Blocks    = %14d\n"
                  "  Num Allocs         = %14d\n  Bytes Requested    = %14d\n  Bytes Allocated    = %14d\n"
                  "  Peak Num Allocs    = %14d\n  Peak Bytes Alloc'd = %14d\n",
                  i, MemHeapName(i), MemHeapSize(i), total, largest, count, s.mNumAllocs, s.mBytesReq,
                  s.mBytesAlloc, s.mPeakNumAllocs, s.mPeakBytesAlloc);
    out << buf;
  }
  // Two sets of tables take turns. This one is rebuilt from the live records while the other still
  // holds the previous report; on the first report the other is empty, so the diff lists every
  // row.
  BlockStatTable& heapNow = *mHeapTables[mCurTable];
  BlockStatTable& poolNow = *mPoolTables[mCurTable];
  heapNow.Clear();
  poolNow.Clear();
  for (int i = 0; i < mSlots; i++) {
    AllocInfo* e = mTable[i];
    if (!e || e == kRemoved) continue;
    if (e->mPooled) poolNow.Update(e->TypeName(), e->mHeap, e->mReqSize, e->mActSize);
    else heapNow.Update(e->TypeName(), e->mHeap, e->mReqSize, e->mActSize);
  }
  heapNow.SortBySize();
  poolNow.SortBySize();
  std::snprintf(buf, sizeof(buf), "\n  %-70s %2s %5s %10s %10s\n", "TYPE", "Hp", "Num", "SzRequest", "SzActual");
  out << buf;
  for (int i = 0; i < heapNow.Size(); i++) {
    const BlockStat& s = heapNow.GetBlockStat(i);
    // The threshold is on the row's total actual bytes and hides it from this listing; the diff
    // still counts it.
    if (s.mActBytes < threshold) continue;
    std::snprintf(buf, sizeof(buf), "  %-70s %2d %5d %10d %10d\n", s.mName, s.mHeap, s.mCount, s.mReqBytes, s.mActBytes);
    out << buf;
  }
  std::snprintf(buf, sizeof(buf), "\n  %-130s %5s %10s %10s\n", "POOL TYPE", "Num", "SzRequest", "SzActual");
  out << buf;
  for (int i = 0; i < poolNow.Size(); i++) {
    const BlockStat& s = poolNow.GetBlockStat(i);
    if (s.mActBytes < threshold) continue;
    std::snprintf(buf, sizeof(buf), "  %-130s %5d %10d %10d\n", s.mName, s.mCount, s.mReqBytes, s.mActBytes);
    out << buf;
  }
  out << "Diff from last report:\n";
  // PrintDiff sorts both tables by name, so it has to come after the listings, which need the size
  // order.
  PrintDiff(out, "MALLOC DIFF TYPES", heapNow, *mHeapTables[1 - mCurTable]);
  PrintDiff(out, "POOL DIFF TYPES", poolNow, *mPoolTables[1 - mCurTable]);
  mCurTable = 1 - mCurTable;
}

// Prints the change per type and heap. If now has A with 3 blocks and 48 bytes, and before has A
// with 1 and 16 and B with 2 and 64, the rows are A 2, 32 and B -2, -64, and the total is 0, -32.
void MemTracker::PrintDiff(TextStream& out, const char* title, BlockStatTable& now, BlockStatTable& before) {
  struct Entry {
    char mName[59];
    int mCount;
    int mBytes;
    int mHeap;
  };
  now.SortByName();
  before.SortByName();
  // A merge of the two name-sorted tables.
  Entry* entries = static_cast<Entry*>(DebugHeapAlloc(int(sizeof(Entry)) * BlockStatTable::kMaxStats * 2));
  int n = 0, i = 0, j = 0;
  // Unchanged rows are left out. The array can hold both tables in full, for the case where no row
  // finds a partner.
  auto add = [&](const char* name, int count, int bytes, int heap) {
    if (count == 0 && bytes == 0) return;
    Entry& e = entries[n++];
    std::snprintf(e.mName, sizeof(e.mName), "%s", name);
    e.mCount = count;
    e.mBytes = bytes;
    e.mHeap = heap;
  };
  while (i < now.Size() || j < before.Size()) {
    // When one table is used up the other must advance; 0 means both still have rows and the names
    // decide.
    int c = i == now.Size() ? 1 : j == before.Size() ? -1 : 0;
    if (c == 0) {
      const BlockStat &a = now.GetBlockStat(i), &b = before.GetBlockStat(j);
      c = std::strcmp(a.mName, b.mName);
      if (c == 0) c = a.mHeap < b.mHeap ? -1 : a.mHeap > b.mHeap ? 1 : 0;
    }
    if (c < 0) {
      const BlockStat& a = now.GetBlockStat(i++);
      add(a.mName, a.mCount, a.mActBytes, a.mHeap);
    } else if (c > 0) {
      const BlockStat& b = before.GetBlockStat(j++);
      add(b.mName, -b.mCount, -b.mActBytes, b.mHeap);
    } else {
      const BlockStat &a = now.GetBlockStat(i++), &b = before.GetBlockStat(j++);
      add(a.mName, a.mCount - b.mCount, a.mActBytes - b.mActBytes, a.mHeap);
    }
  }
  // Grouped by heap because the printing loop starts a heading whenever the heap number changes.
  std::stable_sort(entries, entries + n, [](const Entry& a, const Entry& b) {
    if (a.mHeap != b.mHeap) return a.mHeap < b.mHeap;
    return std::strcmp(a.mName, b.mName) < 0;
  });
  char buf[256];
  std::snprintf(buf, sizeof(buf), "%-62s %8s %8s\n", title, "Num", "Bytes");
  out << buf;
  // Starting at -2 makes the first row print its heading even for heap 0 or -1.
  int totalCount = 0, totalBytes = 0, heap = -2;
  for (int k = 0; k < n; k++) {
    if (entries[k].mHeap != heap) {
      heap = entries[k].mHeap;
      std::snprintf(buf, sizeof(buf), " HEAP %d ------------------\n", heap);
      out << buf;
    }
    std::snprintf(buf, sizeof(buf), "  %-60s %8d %8d\n", entries[k].mName, entries[k].mCount, entries[k].mBytes);
    out << buf;
    totalCount += entries[k].mCount;
    totalBytes += entries[k].mBytes;
  }
  std::snprintf(buf, sizeof(buf), " %-61s %8d %8d\n\n", "TOTAL ------", totalCount, totalBytes);
  out << buf;
  DebugHeapFree(entries);
}

void MemTracker::CollatedDump(TextStream& out) {
  auto less = [](const AllocInfo* a, const AllocInfo* b) { return AllocInfo::Compare(*a, *b) < 0; };
  if (mGeneration > 0) {
    int numNew = 0;
    for (int i = 0; i < mSlots; i++) {
      if (mTable[i] && mTable[i] != kRemoved && mTable[i]->mGeneration == mGeneration) numNew++;
    }
    AllocInfo** fresh = static_cast<AllocInfo**>(DebugHeapAlloc(int(sizeof(AllocInfo*)) * (numNew + 1)));
    int k = 0;
    for (int i = 0; i < mSlots; i++) {
      if (mTable[i] && mTable[i] != kRemoved && mTable[i]->mGeneration == mGeneration) fresh[k++] = mTable[i];
    }
    // Both lists need Compare's order for the merge below, which walks them side by side.
    std::stable_sort(fresh, fresh + numNew, less);
    std::stable_sort(mFreed, mFreed + mNumFreed, less);
    out << "(executable " << TrackerProgramName() << ")\n(data\n";
    auto line = [&](const char* com, const AllocInfo& info) {
      out << "  ((com " << com << ") (rep 1 ) ";
      info.Print(out);
      out << ")\n";
    };
    int a = 0, f = 0;
    while (a < numNew || f < mNumFreed) {
      // With two fresh Foo of 16 bytes and one freed Foo of 16, the first pair compares equal and
      // both indexes move. The freed list is then used up, c is -1, and the second Foo prints as
      // one alloc line.
      int c = a == numNew ? 1 : f == mNumFreed ? -1 : AllocInfo::Compare(*fresh[a], *mFreed[f]);
      if (c < 0) line("alloc", *fresh[a++]);
      else if (c > 0) line("free", *mFreed[f++]);
      else a++, f++;  // allocated and freed alike: they cancel
    }
    out << ")\n";
    DebugHeapFree(fresh);
  }
  // Free already took these records out of the table, so deleting them here returns their room to
  // the record pool.
  for (int i = 0; i < mNumFreed; i++) delete mFreed[i];
  mNumFreed = 0;
  mGeneration++;
}
