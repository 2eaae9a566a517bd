// Trig: the table sines used where speed matters more than the last bits of accuracy, and the
// angle constants. Cosines are taken as Sine(x + π/2).
#pragma once

#include <algorithm>
#include <cmath>

struct MathConfig;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi / 2;
constexpr float kTwoPi = kPi * 2;
constexpr float kDegToRad = kPi / 180;
constexpr float kRadToDeg = 180 / kPi;

// The quarter-turn table: gSinTableSize intervals, gSinTableSize + 1 entries. The last
// interval's gradient is 0, so angles just below π/2 read flat at the entry before 1.
extern int gSinTableSize;
extern float gSinTableConversion;  // radians within a quarter turn to table position
extern float* gSinTable;
extern float* gSinGradients;
// The whole-turn table of 256 entries.
extern float gBigSinTable[256];
extern float gBigSinGradients[256];

// Builds the tables with the settings' size (32, with a notice, when it is out of range). The
// 32-entry tables also exist from static start-up, so Sine works before this is called.
void TrigTableInit(const MathConfig& math);
void TrigTableTerminate();

float SineOutOfRange(float x);

// The table sine, linearly interpolated; angles of any size are reduced by quarter turns.
inline float Sine(float x) {
  // Beyond ±1e9 a float holds no fraction of a turn; NaN and infinities end up here too.
  if (!(std::fabs(x) < 1e9f)) return SineOutOfRange(x);
  constexpr float kTwoOverPi = 2 / kPi;
  int q = int(x * kTwoOverPi);
  float r = x - float(q) * kHalfPi;
  if (r < 0) {
    r += kHalfPi;
    q--;
  }
  // Far from 0 the reduction itself is off by more than a quarter turn: stay in the table.
  float f = std::clamp(r * gSinTableConversion, 0.0f, float(gSinTableSize));
  if (q & 1) f = float(gSinTableSize) - f;
  int i = std::min(int(f), gSinTableSize);
  float s = gSinTable[i] + (f - float(i)) * gSinGradients[i];
  return q & 2 ? -s : s;
}

// The nearest entry of the 256-entry table, no interpolation; odd about 0.
inline float FastSin(float x) {
  // The entry index must fit an int: 5e7 radians is about 2e9 entries.
  if (!(std::fabs(x) < 5e7f)) return SineOutOfRange(x);
  constexpr float kToEntries = 256 / kTwoPi;
  if (x >= 0) return gBigSinTable[int(x * kToEntries + 0.49999f) & 255];
  return -gBigSinTable[int(-x * kToEntries + 0.49999f) & 255];
}
