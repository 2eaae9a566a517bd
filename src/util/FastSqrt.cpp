// FastSqrt: the host's reciprocal-square-root estimate and one Newton-Raphson step.
#include "util/FastSqrt.h"

#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

float FastSqrt(float x) {
#if defined(__SSE__) || defined(__x86_64__)
  float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  float e = 1.0f / std::sqrt(x);
#endif
  float y = 0.5f * e * (3.0f - x * e * e);
  if (!(y >= 0.0f)) y = x;  // negative or not a number (x = 0 gives inf * 0)
  return x * y;
}
