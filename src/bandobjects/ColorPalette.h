// ColorPalette: a named, ordered list of colours that outfits, layers and menu swatches choose
// from by index. A palette that changes tells the outfit configurations and swatch lists that
// reference it.
#pragma once

#include <vector>

#include "math/Color.h"
#include "script/Object.h"

class ColorPalette : public Cvn::Object {
  OBJ_CLASS(ColorPalette)
  static constexpr int kRev = 1;

  ColorPalette() = default;
  ~ColorPalette() override = default;

  // Revision 1: the object part, then the colours (red, green, blue, alpha). Revision 0 stored
  // pairs of colours, of which the first of each pair is kept.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // Re-applies every outfit configuration referencing this palette (once per reference) and hands
  // it again to every swatch list that shows it.
  void Sync();

  std::vector<Cvn::Color>& Colors() { return mColors; }
  const std::vector<Cvn::Color>& Colors() const { return mColors; }
  int NumColors() const { return int(mColors.size()); }
  // The colour at index, clamped into the list; white for an empty palette.
  const Cvn::Color& GetColor(int index) const;

 private:
  std::vector<Cvn::Color> mColors;
};
