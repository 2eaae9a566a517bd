// Rand: seeding and normal values.
#include "math/Rand.h"

#include <cmath>
#include <cstring>

// Draws numbers by XORing two table words a fixed distance apart and storing the result back,
// after a linear congruence has filled the table.
Rand gRand(0x29A);

Rand& LookRand() {
  static Rand sLook(0x10C);
  return sLook;
}

Rand::Rand(int seed) : mI(0), mJ(0), mSpareGaussian(0), mSpareReady(false) {
  std::memset(mTable, 0, sizeof(mTable));
  Seed(seed);
}

void Rand::Seed(int seed) {
  uint32_t s = uint32_t(seed);
  for (uint32_t& word : mTable) {
    uint32_t s1 = s * 1103515245u + 12345u;
    uint32_t s2 = s1 * 1103515245u + 12345u;
    // Joins the upper bits of two successive steps and leaves bit 31 clear, so XORed values stay
    // non-negative.
    word = (s2 & 0x7FFF0000u) | (s1 >> 16);
    s = s2;
  }
  mI = 0;
  mJ = 103;
}

float Rand::Gaussian() {
  if (mSpareReady) {
    mSpareReady = false;
    return mSpareGaussian;
  }
  float u, v, w;
  // Points outside the unit circle are redrawn, as is the centre, where log(w) / w has no value.
  do {
    u = Float(-1, 1);
    v = Float(-1, 1);
    w = u * u + v * v;
  } while (w >= 1 || w == 0);
  float c = std::sqrt(-2 * std::log(w) / w);
  mSpareGaussian = u * c;
  mSpareReady = true;
  return v * c;
}
