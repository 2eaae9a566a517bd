// RndColorXfm: the steps of the colour matrix and its stored block.
#include "render/ColorXfm.h"

#include <cmath>

#include "util/BinStream.h"

namespace {
// Builds a colour matrix from the adjustments: each step helper returns one transform, and
// AdjustColorXfm multiplies them together in a fixed order. The steps do not commute, so another
// order gives other colours. A changed adjustment reaches mColorXfm only when AdjustColorXfm runs,
// while Load takes the matrix from the stream.
const uint32_t kColorXfmRev = 0;

// The quarter turn the hue step spreads over each 120 degrees, as the float the data was made with.
const float kQuarterTurn = 1.5707964f;

float Channel(const Cvn::Color& c, int j) { return j == 0 ? c.r : j == 1 ? c.g : c.b; }

Transform Scaled(float g, float offset) {
  Transform t;
  t.m.Identity();
  t.m.x.x = t.m.y.y = t.m.z.z = g;
  t.v.Set(offset, offset, offset);
  return t;
}

// The hue step: output channel i takes from input channels i, i + 1 and i + 2 (modulo 3).
Transform HueStep(float h) {
  Transform t;
  t.Reset();
  if (h == 0) return t;
  float self, next, after;
  // Hue 60 gives the cosine and sine of 45 degrees, so self and next are both 0.707; at 120 self
  // is 0 and next is 1, where the two ranges meet.
  if (h >= 120) {
    float a = (h - 120) / 120 * kQuarterTurn;
    self = 0, next = std::cos(a), after = std::sin(a);
  } else if (h > 0) {
    float a = h / 120 * kQuarterTurn;
    self = std::cos(a), next = std::sin(a), after = 0;
  } else if (h > -120) {
    float a = -h / 120 * kQuarterTurn;
    self = std::cos(a), next = 0, after = std::sin(a);
  } else {
    float a = (-h - 120) / 120 * kQuarterTurn;
    self = 0, next = std::sin(a), after = std::cos(a);
  }
  for (int i = 0; i < 3; i++) {
    t.m[i][i] = self;
    t.m[(i + 1) % 3][i] = next;
    t.m[(i + 2) % 3][i] = after;
  }
  return t;
}

// Every row sums to 1, so greys stay grey.
Transform SaturationStep(float s) {
  // At 1, d is 2 and e is -0.5; at -1, d and e are both about one third, the plain average.
  float d = s > 0 ? 1 + s : 1 + 0.6666666f * s;
  float e = (1 - d) / 2;
  Transform t;
  t.v.Zero();
  for (int i = 0; i < 3; i++) {
    t.m[i][i] = d;
    t.m[i][(i + 1) % 3] = e;
    t.m[i][(i + 2) % 3] = e;
  }
  return t;
}

Transform LightnessStep(float l) { return l >= 0 ? Scaled(1 - l, l) : Scaled(1 + l, 0); }

Transform ContrastStep(float k) {
  float g = k > 0 ? 1 / (1 - 0.9921875f * k) : 1 + 0.99212599f * k;
  // The offset keeps 0.5 fixed, as 0.5 × g + (1 - g) / 2 is 0.5. At k 1, g is 128.
  return Scaled(g, (1 - g) / 2);
}

Transform BrightnessStep(float b) { return Scaled(1, (100 + b) / 200 - 0.5f); }

Transform LevelsStep(const RndColorXfm& x) {
  Transform t;
  t.m.Zero();
  for (int j = 0; j < 3; j++) {
    float range = Channel(x.mLevelInHi, j) - Channel(x.mLevelInLo, j);
    // An empty input range cannot be divided by, so the scale is 0 and the channel becomes its
    // mLevelOutLo. Input 0.2 to 0.8 onto 0 to 1 gives scale 1.667 and offset -0.333.
    float scale = range != 0 ? (Channel(x.mLevelOutHi, j) - Channel(x.mLevelOutLo, j)) / range : 0;
    t.m[j][j] = scale;
    t.v[j] = Channel(x.mLevelOutLo, j) - scale * Channel(x.mLevelInLo, j);
  }
  return t;
}
}  // namespace

RndColorXfm::RndColorXfm()
    : mHue(0),
      mSaturation(0),
      mLightness(0),
      mContrast(0),
      mBrightness(0),
      mLevelInLo(0, 0, 0, 1),
      mLevelInHi(1, 1, 1, 1),
      mLevelOutLo(0, 0, 0, 1),
      mLevelOutHi(1, 1, 1, 1) {
  Reset();
}

void RndColorXfm::Reset() { mColorXfm.Reset(); }

void RndColorXfm::AdjustColorXfm() {
  Reset();
  const Transform steps[] = {HueStep(mHue),
                             SaturationStep(mSaturation / 100),
                             LightnessStep(mLightness / 100),
                             ContrastStep(mContrast / 100),
                             BrightnessStep(mBrightness),
                             LevelsStep(*this)};
  for (const Transform& step : steps) Multiply(mColorXfm, step, mColorXfm);
}

void RndColorXfm::Save(BinStream& s) const {
  s << kColorXfmRev << mColorXfm << mHue << mSaturation << mLightness << mContrast << mBrightness;
  s << mLevelInLo << mLevelInHi << mLevelOutLo << mLevelOutHi;
}

bool RndColorXfm::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  // Returns before any member is written, so the adjustments and the matrix stay as they were.
  if (rev > kColorXfmRev) return false;
  s >> mColorXfm >> mHue >> mSaturation >> mLightness >> mContrast >> mBrightness;
  s >> mLevelInLo >> mLevelInHi >> mLevelOutLo >> mLevelOutHi;
  return true;
}
