/*
 * Tests the fixed-size allocators from the bottom up: FixedSizeAlloc with its refills and
 * counters, Pool over a caller's buffer, and the global PoolAlloc with its size classes. The first
 * two are built fresh in each test, so their counts are exact; the global pools are shared by the
 * process and are measured against a baseline read from the printed report.
 */
#include "util/PoolAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <vector>

#include "support/StringStream.h"
#include "util/MemMgr.h"

namespace {
// A class whose refills come from the host, so its counts start from nothing.
class HostFixedSizeAlloc : public FixedSizeAlloc {
 public:
  using FixedSizeAlloc::FixedSizeAlloc;
  ~HostFixedSizeAlloc() override {
    // The blocks come from malloc, so they are kept in a list and freed here.
    for (void* p : mBlocks) std::free(p);
  }

 protected:
  void* RawAlloc(int bytes) override {
    mBlocks.push_back(std::malloc(size_t(bytes)));
    return mBlocks.back();
  }
  std::vector<void*> mBlocks;
};

// Reads the allocation count of one size class from the report text, or -1 if the class has no
// row, which the caller takes as zero.
int NumAllocsOfClass(int nodeBytes) {
  StringTextStream out;
  PoolReport(out);
  std::smatch m;
  std::regex row("   +" + std::to_string(nodeBytes) + " +(-?[0-9]+) ");
  return std::regex_search(out.mText, m, row) ? std::stoi(m[1]) : -1;
}
}  // namespace

TEST(FixedSizeAlloc, RefillsTwentyAtATimeAndCounts) {
  HostFixedSizeAlloc a(16, 20);
  std::vector<void*> nodes;
  for (int i = 0; i < 20; i++) nodes.push_back(a.Alloc());
  int nodeBytes, numAllocs, maxAllocs, capacity, wasted;
  a.GetStats(nodeBytes, numAllocs, maxAllocs, capacity, wasted);
  EXPECT_EQ(capacity, 20);
  // The first refill gave 20 nodes, so the twenty-first allocation brings a second and the
  // capacity becomes 40.
  nodes.push_back(a.Alloc());
  a.GetStats(nodeBytes, numAllocs, maxAllocs, capacity, wasted);
  EXPECT_EQ(capacity, 40);
  for (void* p : nodes) a.Free(p);
  a.GetStats(nodeBytes, numAllocs, maxAllocs, capacity, wasted);
  EXPECT_EQ(numAllocs, 0);
  EXPECT_EQ(maxAllocs, 21);
  // Waste counts the nodes not in use now, whatever the peak was: with all 40 free it is 640
  // bytes.
  EXPECT_EQ(wasted, 16 * 40);
}

TEST(FixedSizeAlloc, OneNodeAllocatedAndFreed) {
  HostFixedSizeAlloc a(16, 20);
  a.Free(a.Alloc());
  int nodeBytes, numAllocs, maxAllocs, capacity, wasted;
  a.GetStats(nodeBytes, numAllocs, maxAllocs, capacity, wasted);
  EXPECT_EQ(nodeBytes, 16);
  EXPECT_EQ(numAllocs, 0);
  EXPECT_EQ(maxAllocs, 1);
  EXPECT_EQ(capacity, 20);
  EXPECT_EQ(wasted, 320);
}

TEST(Pool, LinksWholeNodesAndRunsOut) {
  // Nodes round up to hold a pointer: 10 bytes become 16, so 100 bytes hold 6.
  alignas(16) char mem[100];
  Pool pool(10, mem, sizeof(mem));
  std::vector<void*> got;
  while (void* p = pool.Alloc()) got.push_back(p);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], mem);
  // Nodes are handed out in address order; the 4 bytes left after six nodes stay unused.
  EXPECT_EQ(got[1], mem + 16);
  pool.Free(nullptr);
  // The pool is empty at this point, so the returned node is the only one the next Alloc can give.
  pool.Free(got[3]);
  EXPECT_EQ(pool.Alloc(), got[3]);
}

TEST(PoolAlloc, SizeClassesAreSixteenBytesWide) {
  if (PoolPassThrough()) GTEST_SKIP() << "the sanitizer build's pools pass every node to the host";
  int base16 = NumAllocsOfClass(16), base32 = NumAllocsOfClass(32);
  // Sizes 1 and 16 share the 16-byte class and 17 falls into the 32-byte one, hence the increases
  // of 2 and 1.
  void* a = PoolAlloc(16, 0);
  void* b = PoolAlloc(1, 0);
  void* c = PoolAlloc(17, 0);
  EXPECT_EQ(NumAllocsOfClass(16), (base16 < 0 ? 0 : base16) + 2);
  EXPECT_EQ(NumAllocsOfClass(32), (base32 < 0 ? 0 : base32) + 1);
  EXPECT_EQ(uintptr_t(a) % 16, 0u);
  // Each free repeats the size requested at allocation.
  PoolFree(16, a);
  PoolFree(1, b);
  PoolFree(17, c);
  StringTextStream out;
  PoolReport(out);
  EXPECT_NE(out.mText.find("*** POOL REPORT (Total Capacity: "), std::string::npos);
  EXPECT_NE(out.mText.find("   NodeSize   NumAllocs  MaxAllocs  Capacity  Wasted\n"), std::string::npos);
  EXPECT_NE(out.mText.find("                             Total Waste = "), std::string::npos);
}
