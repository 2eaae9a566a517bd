// Color: RGB and HSL conversions and the text and stored forms.
#include "math/Color.h"

#include <algorithm>

#include "util/BinStream.h"
#include "util/TextStream.h"

namespace {
// Toward zero, saturating: channels far out of range or NaN still give a defined byte.
int Channel(float c) {
  float f = c * 255.0f;
  if (!(f > -2147483648.0f)) return 0;
  if (f >= 2147483647.0f) return 0xFF;
  return int(f) & 0xFF;
}
}  // namespace

int PackColor(const Cvn::Color& c) { return Channel(c.r) + Channel(c.g) * 256 + Channel(c.b) * 65536; }

Cvn::Color UnpackColor(int packed) {
  return Cvn::Color(float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                    float((packed >> 16) & 0xFF) / 255.0f, 1.0f);
}

void MakeHSL(const Cvn::Color& c, float& h, float& s, float& l) {
  float max = std::max(c.r, std::max(c.g, c.b));
  float min = std::min(c.r, std::min(c.g, c.b));
  l = (max + min) * 0.5f;
  if (max == min) {
    h = s = 0;
    return;
  }
  float d = max - min;
  // Out-of-range channels can make the denominator 0; such a colour counts as unsaturated.
  float den = l < 0.5f ? max + min : 2 - max - min;
  s = den == 0 ? 0 : d / den;
  if (c.r == max) h = (c.g - c.b) / d;
  else if (c.g == max) h = 2 + (c.b - c.r) / d;
  else h = 4 + (c.r - c.g) / d;
  h /= 6;
  if (h < 0) h += 1;
}

namespace {

// The hue arithmetic is in double so that the sector edges (thirds and sixths) fall exactly:
// a primary hue then gives exact 0 and 1 channels.
float HueChannel(double lower, double upper, double hue) {
  if (hue < 0) hue += 1;
  else if (hue > 1) hue -= 1;
  if (6 * hue < 1) return float(lower + (upper - lower) * 6 * hue);
  if (2 * hue < 1) return float(upper);
  if (3 * hue < 2) return float(lower + (upper - lower) * (2.0 / 3 - hue) * 6);
  return float(lower);
}

}  // namespace

void MakeColor(float h, float s, float l, Cvn::Color& c) {
  if (s == 0) {
    c.r = c.g = c.b = l;
    return;
  }
  float upper = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float lower = 2 * l - upper;
  c.r = HueChannel(lower, upper, h + 1.0 / 3);
  c.g = HueChannel(lower, upper, h);
  c.b = HueChannel(lower, upper, h - 1.0 / 3);
}

TextStream& operator<<(TextStream& s, const Cvn::Color& c) {
  return s << "(r:" << c.r << " g:" << c.g << " b:" << c.b << " a:" << c.a << ")";
}

BinStream& operator<<(BinStream& s, const Cvn::Color& c) { return s << c.r << c.g << c.b << c.a; }
BinStream& operator>>(BinStream& s, Cvn::Color& c) { return s >> c.r >> c.g >> c.b >> c.a; }
