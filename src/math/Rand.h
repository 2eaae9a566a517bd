// Rand: the lagged-XOR random generator seeded by a linear congruence, and the one global
// generator behind RandomInt and RandomFloat.
#pragma once

#include <cstdint>

class Rand {
 public:
  explicit Rand(int seed);
  // Restarts the sequence.
  void Seed(int seed);

  // The next raw value, in [0, 2^31).
  int Int() {
    uint32_t v = mTable[mI] ^ mTable[mJ];
    mTable[mI] = v;
    if (++mI == kCycle) mI = 0;
    if (++mJ == kCycle) mJ = 0;
    return int(v);
  }
  // lo + Int() % (hi − lo): in [lo, hi) for hi > lo, in (hi, lo] for hi < lo, lo when they are
  // equal.
  int Int(int lo, int hi) {
    if (hi > lo) return int(uint32_t(lo) + uint32_t(Int()) % (uint32_t(hi) - uint32_t(lo)));
    if (hi < lo) return int(uint32_t(lo) - uint32_t(Int()) % (uint32_t(lo) - uint32_t(hi)));
    return lo;
  }
  // In [0, 1) in steps of 1/65536.
  float Float() { return float(Int() & 0xFFFF) / 65536.0f; }
  float Float(float lo, float hi) { return lo + (hi - lo) * Float(); }
  // A standard normal value (polar method); every second call returns the stored spare.
  float Gaussian();

 private:
  // Only the first 249 words take part once seeded.
  static constexpr int kCycle = 249;

  int mI;  // the word replaced next
  int mJ;  // its partner
  uint32_t mTable[256];
  float mSpareGaussian;
  bool mSpareReady;
};

// The program's shared generator, reseeded from the time of day at start-up.
extern Rand gRand;

// What only the pictures use (particles, generators, shakes and jitters, the characters' clip
// choices, the post-processing's noise) draws from a generator of its own, so that what nobody
// sees can be left out without moving the shared sequence, which the mix's sequences and the
// automatic players' timing errors follow.
Rand& LookRand();

inline void SeedRand(int seed) { gRand.Seed(seed); }
inline int RandomInt() { return gRand.Int(); }
inline int RandomInt(int lo, int hi) { return gRand.Int(lo, hi); }
inline float RandomFloat() { return gRand.Float(); }
inline float RandomFloat(float lo, float hi) { return gRand.Float(lo, hi); }
