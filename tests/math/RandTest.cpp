// The random generator: its sequence from a seed, ranges, and normal values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "math/Rand.h"

namespace {

TEST(Rand, SequenceFromASeed) {
  struct Case {
    int seed;
    int first[6];
  } cases[] = {
      {0, {1608431416, 996201243, 1580445329, 2030558004, 825327526, 2037536752}},
      {1, {13557849, 1958910700, 1436629461, 1606284521, 1299623972, 1813006091}},
      {12345, {1394335710, 781302624, 1530158643, 2141649159, 1475391793, 466909554}},
      {-7, {1076723194, 1203392879, 1778272714, 1475014978, 717300808, 101094217}},
  };
  for (const Case& k : cases) {
    Rand r(k.seed);
    for (int v : k.first) EXPECT_EQ(r.Int(), v) << "seed " << k.seed;
  }
  // Values 249 to 251 of seed 1: the positions have wrapped at 249.
  Rand r(1);
  for (int i = 0; i < 248; i++) r.Int();
  EXPECT_EQ(r.Int(), 317487744);
  EXPECT_EQ(r.Int(), 35149752);
  EXPECT_EQ(r.Int(), 241853393);
}

TEST(Rand, SeedRestartsTheSequence) {
  Rand a(77), b(77);
  int first[20];
  for (int& v : first) {
    v = a.Int();
    EXPECT_EQ(v, b.Int());
    EXPECT_GE(v, 0);
  }
  for (int i = 0; i < 1000; i++) a.Int();
  a.Seed(77);
  for (int v : first) EXPECT_EQ(a.Int(), v);
}

TEST(Rand, Ranges) {
  Rand r(3);
  for (int i = 0; i < 2000; i++) {
    EXPECT_EQ(r.Int(5, 6), 5);
    int v = r.Int(-3, 4);
    EXPECT_GE(v, -3);
    EXPECT_LT(v, 4);
    float f = r.Float();
    EXPECT_GE(f, 0);
    EXPECT_LT(f, 1);
    float g = r.Float(2, 3);
    EXPECT_GE(g, 2);
    EXPECT_LT(g, 3);
  }
  // Degenerate and reversed bounds, and spans too wide for an int, stay defined.
  EXPECT_EQ(r.Int(5, 5), 5);
  for (int i = 0; i < 200; i++) {
    int v = r.Int(10, 7);
    EXPECT_GT(v, 7);
    EXPECT_LE(v, 10);
    r.Int(INT_MIN, INT_MAX);
    r.Int(INT_MAX, INT_MIN);
  }
  // Float() is the low 16 bits of the raw value over 65536.
  Rand a(9), b(9);
  EXPECT_EQ(a.Float(), float(b.Int() & 0xFFFF) / 65536.0f);
}

TEST(Rand, GaussianReturnsThePairOfOneDraw) {
  Rand a(42), b(42);
  float first = a.Gaussian();
  float second = a.Gaussian();
  // Replay the polar method on a twin to find the accepted pair.
  float u, v, w;
  do {
    u = b.Float(-1, 1);
    v = b.Float(-1, 1);
    w = u * u + v * v;
  } while (w >= 1 || w == 0);
  float c = std::sqrt(-2 * std::log(w) / w);
  EXPECT_EQ(first, v * c);
  EXPECT_EQ(second, u * c);
  // The spare was served without drawing: both generators are at the same place.
  EXPECT_EQ(a.Int(), b.Int());
}

TEST(Rand, GlobalGenerator) {
  SeedRand(5);
  Rand r(5);
  EXPECT_EQ(RandomInt(), r.Int());
  EXPECT_EQ(RandomInt(0, 100), r.Int(0, 100));
  EXPECT_EQ(RandomFloat(), r.Float());
  EXPECT_EQ(RandomFloat(-1, 1), r.Float(-1, 1));
}

}  // namespace
