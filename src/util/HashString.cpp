// HashString and NextHashPrime.
#include "util/HashString.h"

#include <algorithm>
#include <cstdint>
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

int HashString(const char* s, int size) {
  if (size <= 0 || !s) return 0;
  // Reducing once per four bytes gives the same value as reducing after every byte (it is the
  // same polynomial mod size) with a quarter of the divisions: h < size < 2^31, so
  // h * 127^4 + the four bytes' terms stays below 2^60.
  const uint64_t d = uint64_t(size);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  uint64_t h = 0;
  for (;;) {
    uint64_t c0 = p[0];
    if (!c0) break;
    uint64_t c1 = p[1];
    if (!c1) return int((h * 127 + c0) % d);
    uint64_t c2 = p[2];
    if (!c2) return int(((h * 127 + c0) * 127 + c1) % d);
    uint64_t c3 = p[3];
    if (!c3) return int((((h * 127 + c0) * 127 + c1) * 127 + c2) % d);
    h = ((((h * 127 + c0) * 127 + c1) * 127 + c2) * 127 + c3) % d;
    p += 4;
  }
  return int(h);
}

int NextHashPrime(int n) {
  const int* p = std::lower_bound(std::begin(gPrimes), std::end(gPrimes), n);
  return p == std::end(gPrimes) ? n : *p;
}
