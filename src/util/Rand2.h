// Rand2: the minimal-standard generator (16807, 2^31 - 1) behind stream scrambling.
#pragma once

#include <cstdint>

class Rand2 {
 public:
  // 0 becomes 1 and a negative seed is negated (in 32-bit arithmetic: the most negative seed
  // stays as it is, and the step below still gives a valid state from it).
  explicit Rand2(int seed) : mSeed(seed == 0 ? 1 : seed < 0 ? int(0u - uint32_t(seed)) : seed) {}
  // The next state, in 1 .. 2^31 - 2 (Schrage's method: nothing overflows 32 bits).
  int Int() {
    int hi = mSeed / 127773, lo = mSeed % 127773;
    int t = 16807 * lo - 2836 * hi;
    mSeed = t > 0 ? t : t + 2147483647;
    return mSeed;
  }

 private:
  int mSeed;
};
