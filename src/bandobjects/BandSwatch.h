// BandSwatch: a menu list of colour swatches showing one palette's colours. Only its palette
// reference exists so far, which a palette refreshes when its colours change.
#pragma once

#include "bandobjects/ColorPalette.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

class BandSwatch : public virtual Cvn::Object {
  OBJ_CLASS(BandSwatch)

  BandSwatch() : mPalette(this) {}

  // The palette shown (null: none); the one already held changes nothing.
  void SetColors(ColorPalette* palette);
  ColorPalette* Colors() const { return mPalette.Ptr(); }
  // How often the shown palette changed; what the list would redraw on.
  int NumChanges() const { return mChanges; }

 private:
  ObjPtr<ColorPalette> mPalette;
  int mChanges = 0;
};
