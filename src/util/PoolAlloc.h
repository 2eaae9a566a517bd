// Pools: 32 size classes of 16-byte steps carved from hunks of heap 0, and a simple node pool.
#pragma once

class DataArray;
class TextStream;

// One size class: a free list of equal nodes, refilled 20 nodes at a time.
class FixedSizeAlloc {
 public:
  FixedSizeAlloc(int nodeBytes, int nodesPerRefill);
  virtual ~FixedSizeAlloc() {}
  void* Alloc() {
    if (!mFreeList) Refill();
    void** node = static_cast<void**>(mFreeList);
    mFreeList = *node;
    if (++mNumAllocs > mMaxAllocs) mMaxAllocs = mNumAllocs;
    return node;
  }
  void Free(void* p) {
    *static_cast<void**>(p) = mFreeList;
    mFreeList = p;
    mNumAllocs--;
  }
  void GetStats(int& nodeBytes, int& numAllocs, int& maxAllocs, int& capacity, int& wasted) const;

 protected:
  virtual void* RawAlloc(int bytes);

 private:
  void Refill();

  int mNodeWords;
  int mNumAllocs = 0;
  int mMaxAllocs = 0;
  int mNumRefills = 0;
  void* mFreeList = nullptr;
  int mNodesPerRefill;
};

// A free list over a caller's block, nodes of the given size rounded up to pointers.
class Pool {
 public:
  Pool(int nodeSize, void* memory, int bytes);
  void* Alloc();
  void Free(void* p);

 private:
  void* mFree;
};

// Records the first hunk's size (the configuration's `big_hunk`).
void PoolAllocInit(int bigHunk);
void PoolAllocInit(DataArray* pool);
// Under the memory lock. The caller frees with the size it allocated with; sizes above 512 go to
// the heap.
void* PoolAlloc(int size, int);
void PoolFree(int size, void* p);
void PoolReport(TextStream& out);
// In the sanitizer build every node comes from the host allocator, for the whole run.
bool PoolPassThrough();
// Hands out hunk memory that is never returned.
void* RawPoolAlloc(int bytes);
