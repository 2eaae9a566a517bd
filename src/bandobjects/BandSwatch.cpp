// BandSwatch: the palette it shows.
#include "bandobjects/BandSwatch.h"

void BandSwatch::SetColors(ColorPalette* palette) {
  if (palette == mPalette.Ptr()) return;
  mPalette = palette;
  mChanges++;
}

BEGIN_HANDLERS(BandSwatch)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(BandSwatch)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
