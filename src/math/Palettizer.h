// Palettizer: a median-cut colour quantiser building palettes of at most 256 colours, and the
// mapping of any colour to its nearest palette entry.
#pragma once

#include <memory>
#include <vector>

#include "math/Color.h"
#include "math/Geo.h"

class Palettizer {
 public:
  // A run of the caller's colours (not copied; splitting reorders them in place), the box of
  // their red, green and blue, its split priority and its palette colour.
  class SubRegion {
   public:
    void Set(Cvn::Color* begin, Cvn::Color* end);
    // Splits across the box's longest axis at its middle; the new region takes the upper part.
    // Null when the colours cannot be split there.
    SubRegion* Split();
    // The mean red, green and blue, alpha 255.
    void ComputeColor();

    Cvn::Color* mBegin = nullptr;
    Cvn::Color* mEnd = nullptr;
    Box mBox;
    float mPriority = 0;
    Cvn::Color mColor;
  };

  Palettizer() = default;
  Palettizer(const Palettizer&) = delete;
  Palettizer& operator=(const Palettizer&) = delete;

  // Builds the palette from the colours, which are reordered; an empty range gives one black
  // entry.
  void MakePalette(Cvn::Color* begin, Cvn::Color* end);
  // Replaces color by the nearest palette colour and returns its index; −1 (color unchanged)
  // with no palette.
  int Quantize(Cvn::Color& color) const;

  int NumColors() const { return int(mRegions.size()); }
  const Cvn::Color& PaletteColor(int i) const { return mRegions[size_t(i)]->mColor; }

  static constexpr int kMaxColors = 256;

 private:
  std::vector<std::unique_ptr<SubRegion>> mRegions;
};
