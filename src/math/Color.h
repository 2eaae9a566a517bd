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

// The packed form scripts and properties use: red + 256 × green + 65536 × blue, each channel
// × 255 truncated and kept to its low 8 bits (1.5 gives 126); alpha is not packed.
int PackColor(const Cvn::Color& c);
// Each channel of the packed form / 255; alpha 1.
Cvn::Color UnpackColor(int packed);

// RGB to hue, saturation and lightness, all 0 to 1 (a grey has hue and saturation 0).
void MakeHSL(const Cvn::Color& c, float& h, float& s, float& l);
// Hue, saturation and lightness to RGB; alpha is left as it is.
void MakeColor(float h, float s, float l, Cvn::Color& c);

// Text form: "(r:1.00 g:0.00 b:0.00 a:1.00)".
TextStream& operator<<(TextStream& s, const Cvn::Color& c);
// Stored form: r, g, b, a as floats.
BinStream& operator<<(BinStream& s, const Cvn::Color& c);
BinStream& operator>>(BinStream& s, Cvn::Color& c);
