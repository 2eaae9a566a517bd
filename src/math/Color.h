// Color: the RGBA colour (components nominally 0 to 1) and its hue-saturation-lightness form.
#pragma once

class BinStream;
class TextStream;

namespace Cvn {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float rr, float gg, float bb, float aa = 1) : r(rr), g(gg), b(bb), a(aa) {}
  void Set(float rr, float gg, float bb, float aa = 1) { r = rr, g = gg, b = bb, a = aa; }
  bool operator==(const Color&) const = default;
};

}  // namespace Cvn

// a + t × (b − a) on all four channels.
inline void Interp(const Cvn::Color& a, const Cvn::Color& b, float t, Cvn::Color& out) {
  out.Set(a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b),
          a.a + t * (b.a - a.a));
}

// RGB to hue, saturation and lightness, all 0 to 1 (a grey has hue and saturation 0).
void MakeHSL(const Cvn::Color& c, float& h, float& s, float& l);
// Hue, saturation and lightness to RGB; alpha is left as it is.
void MakeColor(float h, float s, float l, Cvn::Color& c);

// Text form: "(r:1.00 g:0.00 b:0.00 a:1.00)".
TextStream& operator<<(TextStream& s, const Cvn::Color& c);
// Stored form: r, g, b, a as floats.
BinStream& operator<<(BinStream& s, const Cvn::Color& c);
BinStream& operator>>(BinStream& s, Cvn::Color& c);
