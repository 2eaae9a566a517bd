// Decibel: decibels to ratios and back.
#include "math/Decibel.h"

#include <cmath>

namespace {
// Converts by base-10 powers and logarithms, with a floor standing for zero: 20 dB is ratio 10.
constexpr float kSilenceDb = -96.0f;
}

float DbToRatio(float db) {
  if (db <= kSilenceDb) return 0.0f;
  return std::pow(10.0f, db / 20);
}

float RatioToDb(float ratio) {
  if (ratio <= 0) return kSilenceDb;
  return 20 * std::log10(ratio);
}
