#include "util/MemMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/Debug.h"
#include "support/StringStream.h"
#include "util/PoolAlloc.h"

namespace {
// Routes blocks to the heaps for the test's duration, even in the sanitizer build.
class MemMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    mWas = MemPassThrough();
    MemSetPassThrough(false);
  }
  void TearDown() override { MemSetPassThrough(mWas); }
  bool mWas = false;
};
}  // namespace

TEST_F(MemMgrTest, HeapsComeFromTheConfiguration) {
  EXPECT_EQ(MemNumHeaps(), 4);
  EXPECT_EQ(MemFindHeap("main"), 0);
  EXPECT_EQ(MemFindHeap("net"), 2);
  EXPECT_EQ(MemFindHeap("nope"), -1);
  EXPECT_STREQ(MemHeapName(1), "fast");
  EXPECT_EQ(MemHeapSize(1), 12000000);
  EXPECT_EQ(GetCurrentHeapNum(), 0);
}

TEST_F(MemMgrTest, PushedHeapServesUntilPopped) {
  int fast = MemFindHeap("fast");
  MemPushHeap(fast);
  EXPECT_EQ(GetCurrentHeapNum(), fast);
  void* a = MemAlloc(100, 0);
  MemPopHeap();
  void* b = MemAlloc(100, 0);
  EXPECT_EQ(MemHeapOf(a), fast);
  EXPECT_EQ(MemHeapOf(b), 0);
  EXPECT_EQ(uintptr_t(a) % 32, 0u);
  MemFree(a);
  MemFree(b);
}

TEST_F(MemMgrTest, PushHoldsTheLockAgainstOtherThreads) {
  MemPushHeap(MemFindHeap("fast"));
  std::atomic<bool> done{false};
  std::thread other([&] {
    void* p = MemAlloc(16, 0);
    done = true;
    MemFree(p);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(done.load());
  MemPopHeap();
  other.join();
  EXPECT_TRUE(done.load());
}

TEST_F(MemMgrTest, TempAllocationsComeFromTheTop) {
  int fast = MemFindHeap("fast");
  MemPushHeap(fast);
  void* low = MemAlloc(64, 0);
  void* temp = MemAllocTemp(64, 0);
  MemPopHeap();
  char* end = static_cast<char*>(MemHeapStartAddr(fast)) + MemHeapSize(fast);
  EXPECT_GT(static_cast<char*>(temp), end - 256);
  EXPECT_LT(low, temp);
  MemFree(temp);
  MemFree(low);
}

TEST_F(MemMgrTest, SmallBlocksGoToThePools) {
  void* pooled = MemOrPoolAlloc(128);
  void* heap = MemOrPoolAlloc(129);
  EXPECT_EQ(MemOrPoolAlloc(0), nullptr);
  // Pool nodes live in hunks of heap 0 and have no header of their own.
  if (!PoolPassThrough()) { EXPECT_EQ(MemHeapOf(pooled), 0); }
  EXPECT_EQ(MemAllocSize(heap), 132);
  MemOrPoolFree(128, pooled);
  MemOrPoolFree(129, heap);
}

TEST_F(MemMgrTest, BlocksTooLargeForAHeaderGoToTheSystem) {
  char* p = static_cast<char*>(MemAlloc(64 << 20, 0));
  EXPECT_EQ(MemHeapOf(p), -1);
  EXPECT_EQ(MemAllocSize(p), 0);
  p[(64 << 20) - 1] = 1;
  MemFree(p);
}

TEST_F(MemMgrTest, ReallocKeepsTheContents) {
  char* p = static_cast<char*>(MemAlloc(10, 0));
  std::memcpy(p, "0123456789", 10);
  p = static_cast<char*>(MemRealloc(p, 1000, 0));
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  p = static_cast<char*>(MemTruncate(p, 20));
  EXPECT_EQ(MemAllocSize(p), 20);
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  EXPECT_EQ(MemTruncate(p, 0), nullptr);
  // A block of the system allocator (from before the heaps) keeps its bytes too.
  char* sys = static_cast<char*>(WiiMalloc(8));
  std::memcpy(sys, "abcdefg", 8);
  sys = static_cast<char*>(MemRealloc(sys, 64, 0));
  EXPECT_STREQ(sys, "abcdefg");
  MemFree(sys);
}

TEST_F(MemMgrTest, HandlesLockTheirBlock) {
  MemHandle* h = MemAllocH(40);
  EXPECT_EQ(h->LockCount(), 0);
  char* data = static_cast<char*>(h->Lock());
  EXPECT_EQ(data, static_cast<char*>(h->mBlock) + 16);
  EXPECT_EQ(*static_cast<MemHandle**>(h->mBlock), h);
  EXPECT_EQ(h->LockCount(), 1);
  EXPECT_GE(MemAllocSize(h->mBlock), 64);
  h->Unlock();
  EXPECT_EQ(h->LockCount(), 0);
  MemFreeH(h);
  MemFreeH(nullptr);
}

// A heap puts its last free off to its next operation and draws the free's stamp then; a free on
// another heap has that one done first, so the stamps keep the order of the frees.
TEST_F(MemMgrTest, FreesOnTwoHeapsKeepTheOrderOfTheirStamps) {
  int fast = MemFindHeap("fast"), net = MemFindHeap("net");
  std::vector<void*> blocks;
  for (int heap : {fast, net}) {
    MemPushHeap(heap);
    blocks.push_back(MemAlloc(64, 0));
    blocks.push_back(MemAlloc(64, 0));  // keeps the first from joining the heap's free rest
    MemPopHeap();
  }
  MemFree(blocks[0]);
  MemFree(blocks[2]);
  // The newest stamp in each heap's report is its freed block's; the later heap reports first.
  auto newest = [](int heap) {
    StringTextStream out;
    MemPrint(heap, out, true);
    static const std::regex time("\\(time +([0-9]+)\\)");
    long best = -1;
    for (std::sregex_iterator it(out.mText.begin(), out.mText.end(), time), end; it != end; ++it) {
      best = std::max(best, std::stol((*it)[1]));
    }
    return best;
  };
  long second = newest(net), first = newest(fast);
  EXPECT_LT(first, second);
  MemFree(blocks[1]);
  MemFree(blocks[3]);
}

TEST_F(MemMgrTest, FreeBlockStatsAndReport) {
  int heap = MemFindHeap("test_tiny");
  int count, total, largest;
  MemFreeBlockStats(heap, count, total, largest);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(total, MemHeapSize(heap));
  StringTextStream out;
  MemPrint(heap, out, true);
  EXPECT_NE(out.mText.find("(test_tiny)"), std::string::npos);
  EXPECT_NE(out.mText.find(";   Num Free Blocks =         1\n"), std::string::npos);
}

TEST_F(MemMgrTest, ExhaustingAHeapIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MemPushHeap(MemFindHeap("test_tiny"));
        MemAlloc(1 << 20, 0);
      },
      "Out of memory: heap 3 \\(test_tiny\\)");
}

// The worker fails before it takes the memory lock, and sleeps for good: a child process.
TEST_F(MemMgrTest, AFatalAllocationOnAnotherThreadLeavesTheLockAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TheDebug.SetModalCallback([](bool&, char*, bool) {});
        int before = MemLock().EntryCount();
        std::thread worker([] { MemAlloc(-1, 0); });
        std::thread::id id = worker.get_id();
        worker.detach();
        while (!TheDebug.ThreadParked(id)) std::this_thread::yield();
        bool ok = MemLock().EntryCount() == before;
        // Still a lock: another thread takes it and gives it back.
        std::thread other([] { MemFree(MemAlloc(64, 0)); });
        other.join();
        std::_Exit(ok && MemLock().EntryCount() == before ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MemMgr, PassThroughSeesEveryBlock) {
  // In the sanitizer build blocks go to the host; either way MemFree returns them correctly.
  void* p = MemAlloc(24, 64);
  EXPECT_EQ(uintptr_t(p) % 64, 0u);
  MemFree(p);
  void* q = MemOrPoolAlloc(24);
  MemOrPoolFree(24, q);
}

TEST(MemMgr, HeapBlocksThatDoNotFitAreReduced) {
  int avail = GetFreeSystemMemory();
  ASSERT_GT(avail, 20000);
  int size = 1 << 30;
  void* p = WiiAllocHeap(size, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, (avail - 10000) & ~31);
  EXPECT_EQ(uintptr_t(p) % 32, 0u);
  WiiFreeHeap(p, false);
  EXPECT_EQ(GetFreeSystemMemory(), avail);
  int exact = 1 << 30;
  void* q = WiiAllocHeapAlign(exact, false, 64);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(exact, avail & ~31);  // no reserve kept
  WiiFreeHeap(q, false);
}
