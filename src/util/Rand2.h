// Rand2: the minimal-standard generator (16807, 2^31 - 1) behind stream scrambling.
#pragma once

#include <cstdint>

class Rand2 {
 public:
  // 0 becomes 1 and a negative seed is negated (in 32-bit arithmetic: the most negative seed
  // stays as it is, and the step below still gives a valid state from it).
  explicit Rand2(int seed) : mSeed(seed == 0 ? 1 : seed < 0 ? int(0u - uint32_t(seed)) : seed) {}
  // The next state, in 1 .. 2^31 - 2. A state in that range steps in 64 bits, reduced modulo the
  // Mersenne prime by folding; any other (a seed of 2^31 - 1 or the most negative one) by
  // Schrage's method, as it always has, so that no seed's sequence changes.
  int Int() {
    if (mSeed > 0 && mSeed < 2147483647) {
      uint64_t x = uint64_t(uint32_t(mSeed)) * 16807u;
      x = (x & 0x7FFFFFFFu) + (x >> 31);
      if (x >= 0x7FFFFFFFu) x -= 0x7FFFFFFFu;
      mSeed = int(x);
      return mSeed;
    }
    int hi = mSeed / 127773, lo = mSeed % 127773;
    int t = 16807 * lo - 2836 * hi;
    mSeed = t > 0 ? t : t + 2147483647;
    return mSeed;
  }

 private:
  int mSeed;
};
