// HashString and NextHashPrime.
#include "util/HashString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {
const int gPrimes[] = {
    29,     37,     41,     47,     53,     67,     79,     97,     107,    131,    157,
    181,    223,    257,    307,    367,    431,    521,    613,    727,    863,    1031,
    1217,   1451,   1723,   2053,   2437,   2897,   3449,   4099,   4871,   5801,   6899,
    8209,   9743,   11587,  13781,  16411,  19483,  23173,  27581,  32771,  38971,  46349,
    55109,  65537,  77951,  92681,  110221, 131101, 155887, 185363, 220447, 262147, 311743,
    370759, 440893, 524309, 623521, 741457, 881743};
}  // namespace

namespace {
constexpr uint64_t kPow[9] = {1, 127, 16129, 2048383, 260144641, 33038369407ull, 4195872914689ull,
                              532875860165503ull, 67675234241018881ull};

// The polynomial of n bytes from p (h = h * 127 + byte from 0), without reduction.
inline uint64_t Poly(const unsigned char* p, int n) {
  uint64_t q = 0;
  for (int j = 0; j < n; j++) q += p[j] * kPow[n - 1 - j];
  return q;
}
}  // namespace

// Reducing once per eight bytes gives the same value as reducing after every byte (it is the
// same polynomial mod size) with an eighth of the divisions: h and 127^8 mod size stay below
// 2^31, and eight bytes' terms below 2^57, so each step stays below 2^63. The terms of a chunk do
// not wait on h, and neither does 127^8 mod size.
int HashString(const char* s, int size, uint32_t* check) {
  if (size <= 0 || !s) {
    if (check) *check = 0;
    return 0;
  }
  const uint64_t d = uint64_t(size);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  int n = int(std::strlen(s));
  const uint64_t p8 = kPow[8] % d;
  uint64_t h = 0;
  uint32_t g = 0;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t q = Poly(p, 8);
    h = (h * p8 + q) % d;
    g = g * uint32_t(kPow[8]) + uint32_t(q);
  }
  if (n > 0) {
    uint64_t q = Poly(p, n);
    // h * 127^n needs 63 bits only up to four bytes; the rest goes in two steps.
    if (n > 4) {
      h = (h * kPow[4] + Poly(p, 4)) % d;
      h = (h * kPow[n - 4] + Poly(p + 4, n - 4)) % d;
    } else {
      h = (h * kPow[n] + q) % d;
    }
    g = g * uint32_t(kPow[n]) + uint32_t(q);
  }
  if (check) *check = g;
  return int(h);
}

int NextHashPrime(int n) {
  const int* p = std::lower_bound(std::begin(gPrimes), std::end(gPrimes), n);
  return p == std::end(gPrimes) ? n : *p;
}
