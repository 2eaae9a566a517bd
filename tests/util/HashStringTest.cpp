#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/HashString.h"

namespace {
int HashByByte(const std::string& s, int size) {
  int h = 0;
  for (unsigned char c : s) h = int((int64_t(h) * 127 + c) % size);
  return h;
}

uint32_t CheckByByte(const std::string& s) {
  uint32_t g = 0;
  for (unsigned char c : s) g = g * 127 + c;
  return g;
}
}  // namespace

TEST(HashString, KnownValues) {
  EXPECT_EQ(HashString("abc", 1000), 58);
  EXPECT_EQ(HashString("", 29), 0);
  EXPECT_EQ(HashString("abc", 0), 0);
}

// The blocked reduction must give exactly the per-byte hash (tables built with it are walked in
// slot order), and the check the unreduced polynomial, at every length around the blocks.
TEST(HashString, MatchesPerByteReduction) {
  std::mt19937 rng(7);
  const int sizes[] = {1, 2, 29, 92681, 881743, 900000, 2147483647};
  for (int size : sizes) {
    for (int n = 0; n < 200; n++) {
      std::string s(size_t(rng() % 40), ' ');
      for (char& c : s) c = char(1 + rng() % 255);
      uint32_t check = 1;
      ASSERT_EQ(HashString(s.c_str(), size, &check), HashByByte(s, size)) << s << " " << size;
      ASSERT_EQ(check, CheckByByte(s)) << s;
    }
  }
}

TEST(NextHashPrime, PicksFromTheList) {
  EXPECT_EQ(NextHashPrime(1000), 1031);
  EXPECT_EQ(NextHashPrime(29), 29);
  EXPECT_EQ(NextHashPrime(0), 29);
  EXPECT_EQ(NextHashPrime(25), 29);
  EXPECT_EQ(NextHashPrime(58), 67);
  EXPECT_EQ(NextHashPrime(80000), 92681);
  EXPECT_EQ(NextHashPrime(881743), 881743);
  EXPECT_EQ(NextHashPrime(900000), 900000);
}
