// Heap: one named heap over a contiguous block, with four placement strategies.
#pragma once

#include <cstddef>
#include <cstdint>

class TextStream;

// Layout, in 4-byte words. A free block starts with three words: its size in words, its time
// stamp and the offset (in words from the heap's start) of the next free block, 0 at the end; the
// free list is in address order. An allocated block is its filler words (zero), one header word
// (size in words in bits 8..31, filler count in bits 4..7) and the caller's data.
//
// Beside the list the heap keeps an index over fixed cells of its address range: per cell the
// first and the last free block starting in it, and a max-tree of the largest free block per cell
// (less the filler a 32-byte aligned request would need there). It finds the lowest (or highest)
// fitting block and a block's free predecessor in logarithmic time, so the address-ordered first
// fit costs no walk of a long free list. Results are exactly the list's. Each free or placement
// works out the list's final words first, then brings the index up to date once.
//
// A free is put off until the heap's next operation, which does it first (at a debug level of 1
// or more a free is done at once, so its fill is seen): an allocation by first fit runs its search
// before it, while the freed block's header comes in from memory, then takes the block the free
// made when that one fits and starts no higher than the block found. Results, the report and the
// stamps are those of a free done at once; only the notice of a refused free comes with the next
// operation. A free draws its stamp when it is done, so a caller of several heaps has an
// operation on one do another's free put off first (as MemMgr does), to keep the calls' order.
class Heap {
 public:
  enum Strategy { kFirstFit = 0, kBestFit = 1, kLRFreedFit = 2, kLastFit = 3 };

  constexpr Heap() {}
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Makes the heap over [mem, mem + bytes): the start rounded up to 16 bytes, one free block.
  void Init(void* mem, uint32_t bytes, const char* name, int number, bool handle, int debugLevel,
            int strategy);
  bool Valid() const { return mStart != nullptr; }

  // Null when no free block fits. `align` in bytes; 0 means 32, anything below 16 gives 16.
  void* Alloc(int bytes, int align);
  void Free(void* p);
  // Does the free put off, if any, now; every reading of the heap below does it first.
  void CompleteFree() const;
  // Shrinks the block in place to `bytes` (rounded up to words) when 9 or more words come free.
  void Truncate(void* p, int bytes);
  // The usable bytes of a block of this heap.
  static int AllocSize(const void* p);

  bool Contains(const void* p) const {
    return p >= static_cast<const void*>(mStart) && p < static_cast<const void*>(mStart + mSizeWords);
  }
  void FreeBlockStats(int& count, int& totalBytes, int& largestBytes) const;
  // Whether the index describes the free list exactly (for tests).
  bool IndexConsistent() const;
  // The heap report; `typeOf` (may be null) names a block's type when the tracker knows it.
  void Print(TextStream& out, bool freeBlocksOnly, const char* (*typeOf)(void*)) const;

  const char* Name() const { return mName; }
  int SizeBytes() const { return int(mSizeWords * 4); }
  void* Start() const { return mStart; }
  int Strategy() const { return mStrategy; }
  void SetStrategy(int s) { mStrategy = s; }
  int DebugLevel() const { return mDebugLevel; }
  bool HandleFlag() const { return mHandle; }

  // Whether a block header could not describe the request (its size field has 24 bits, so a
  // block of 64 MB or more): such requests must be served elsewhere.
  static bool TooLarge(int bytes, int align) {
    // Below a megabyte at an alignment of 64 KB or less a request always fits.
    return (uint32_t(bytes) >= (1u << 20) || uint32_t(align) > (1u << 16)) && TooLargeFor(bytes, align);
  }

  // Counts free-block insertions across all heaps; a free put off has not drawn its stamp yet.
  static uint32_t TimeStamp() { return sTimeStamp; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kCellShift = 7;  // 128 words (512 bytes) per cell
  static constexpr uint32_t kMinSplit = 9;

  static bool TooLargeFor(int bytes, int align);
  static uint32_t sTimeStamp;

  uint32_t& W(uint32_t o) const { return mStart[o]; }
  uint32_t Size(uint32_t o) const { return mStart[o]; }
  uint32_t NextOf(uint32_t o) const { return mStart[o + 2] ? mStart[o + 2] : kNone; }
  uint32_t CellOf(uint32_t o) const { return o >> kCellShift; }
  uint32_t Leaf(uint32_t c) const { return mLevel[0][c]; }
  static uint32_t Entry(uint32_t key);

  uint32_t FillerFirst(uint32_t o, int k) const;
  int64_t FillerLast(uint32_t o, uint32_t size, uint32_t w, int k) const;
  uint32_t Key(uint32_t o) const;
  uint32_t KeyOf(uint32_t o, uint32_t size) const;
  static uint32_t NeedKey(uint32_t w, int k);
  uint32_t FindFirstFit(uint32_t w, int k, uint32_t& p, uint32_t& prev) const;
  uint32_t FindLastFit(uint32_t w, int k, uint32_t& p) const;
  uint32_t FindListFit(uint32_t w, int k, bool byStamp, uint32_t& p) const;
  void* Place(uint32_t o, uint32_t prev, uint32_t p, uint32_t w);

  uint32_t FreeNow(uint32_t h);
  uint32_t Release(uint32_t o, uint32_t size, uint32_t prev, uint32_t next);
  void Link(uint32_t prev, uint32_t o);

  uint32_t Predecessor(uint32_t o) const;
  void IndexAdd(uint32_t o, uint32_t size);
  void IndexDrop(uint32_t o, uint32_t key, uint32_t prev, uint32_t next);
  void IndexResize(uint32_t o, uint32_t size, uint32_t oldKey);
  void IndexMove(uint32_t from, uint32_t key, uint32_t to, uint32_t size, uint32_t prev, uint32_t next);
  void RecomputeCell(uint32_t c);
  void SetLeaf(uint32_t c, uint32_t v);
  int64_t FindFirstCell(uint32_t need) const;
  int64_t FindCellRight(int64_t c0, uint32_t need) const;
  int64_t FindCellLeft(int64_t c0, uint32_t need) const;
  int64_t PrevNonEmptyCell(int64_t c0) const;
  void SetCellBit(uint32_t c, bool on);
  void Fill(uint32_t from, uint32_t to, uint32_t pattern) const;

  uint32_t* mStart = nullptr;
  uint32_t mSizeWords = 0;
  uint32_t mHead = kNone;
  // The header of the block whose free is put off, or kNone.
  uint32_t mPendingFree = kNone;
  char mName[32] = {};
  int mNumber = 0;
  bool mHandle = false;
  int mDebugLevel = 0;
  int mStrategy = 0;

  // The max-tree is 32-ary, one 64-byte line per node: level 0 holds a cell's largest free
  // block's key as a 16-bit entry (Entry), each level above the largest of 32 below; every level
  // is padded to whole nodes.
  static constexpr int kMaxLevels = 8;
  static constexpr uint32_t kFan = 32;
  static constexpr int kFanShift = 5;
  uint32_t mNumCells = 0;
  int mNumLevels = 0;
  int mTopLevel = 0;  // the search starts here: the lowest level of one node
  uint32_t mLevelSize[kMaxLevels] = {};
  uint16_t* mLevel[kMaxLevels] = {};
  // Per cell, where in it (in words) its first and its last free block start: two bytes a cell,
  // so the ends of a group of 32 cells are one line. An empty cell's first is 0xFF, above every
  // place in a cell, and its last -1, below every one.
  struct CellEnds {
    uint8_t first;
    int8_t last;
  };
  static constexpr uint32_t kCellMask = (1u << kCellShift) - 1;
  static int InCell(uint32_t o) { return int(o & kCellMask); }
  // A cell's first and last free block; the cell must hold one.
  uint32_t FirstIn(uint32_t c) const { return (c << kCellShift) + mEnds[c].first; }
  uint32_t LastIn(uint32_t c) const { return (c << kCellShift) + uint32_t(mEnds[c].last); }
  CellEnds* mEnds = nullptr;
  // Bit per cell with a free block, and a bit per word of the level below: the predecessor
  // search runs over these few kilobytes instead of the max-tree.
  static constexpr int kMaxBitLevels = 5;
  int mNumBitLevels = 0;
  uint64_t* mBits[kMaxBitLevels] = {};
  uint32_t mBitWords[kMaxBitLevels] = {};
  // The tree, the cell ends and the bits, in one block.
  void* mIndex = nullptr;
  size_t mIndexBytes = 0;
};

// The manager's heap number `heap` itself (MemMgr), or null: for tests and benchmarks that call
// a heap without the manager (no lock, no routing, no other heap's free put off done first).
Heap* MemHeapObject(int heap);
