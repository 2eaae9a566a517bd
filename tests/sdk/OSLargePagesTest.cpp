#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sdk/os/OSLargePages.h"

namespace {
constexpr size_t kBytes = 6u << 20;

// How many of the range's small pages the host holds.
size_t Resident(void* p, size_t bytes) {
  std::vector<unsigned char> in((bytes + 4095) / 4096);
  if (mincore(p, bytes, in.data()) != 0) return 0;
  size_t n = 0;
  for (unsigned char v : in) n += v & 1;
  return n;
}
}  // namespace

// Committing pages keeps what was written in them, before or while it runs, and leaves every page
// of the range held; nothing past the range is written.
TEST(OSLargePages, CommittingKeepsWhatThePagesHoldAndHoldsThemAll) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "on a thread of its own" : "on the caller's thread");
    auto* p = static_cast<uint32_t*>(OSAllocLargePages(kBytes));
    ASSERT_NE(p, nullptr);
    const size_t words = kBytes / 4, range = kBytes - (1u << 20);
    for (size_t i = 0; i < words; i += 40000) p[i] = uint32_t(i) ^ 0xA5A5A5A5u;
    if (behind) {
      OSHostCommitBehind({{p, range}});
      // Written meanwhile, from the far end of the range in.
      for (size_t i = range / 4 - 1; i > 20000; i -= 50000) p[i] = uint32_t(i) * 3u;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Resident(p, range) < range / 4096 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      ASSERT_TRUE(OSHostCommit(p, range));
    }
    EXPECT_EQ(Resident(p, range), range / 4096);
    for (size_t i = 0; i < words; i += 40000) EXPECT_EQ(p[i], uint32_t(i) ^ 0xA5A5A5A5u) << i;
    if (behind) {
      for (size_t i = range / 4 - 1; i > 20000; i -= 50000) EXPECT_EQ(p[i], uint32_t(i) * 3u) << i;
    }
    EXPECT_EQ(p[words - 1], 0u);
    OSFreeLargePages(p, kBytes);
  }
}
