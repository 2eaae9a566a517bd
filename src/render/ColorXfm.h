// RndColorXfm: the colour adjustments an artist sets (hue, saturation, lightness, contrast,
// brightness and input/output levels), folded into one affine colour matrix that the back-end
// applies to the frame. Post-processing settings and environments each own one.
#pragma once

#include "math/Color.h"
#include "math/Mtx.h"

class BinStream;

// A plain value: the adjustments are not clamped, and the matrix is derived data, rebuilt by
// AdjustColorXfm and stored beside them in files. A colour (red, green, blue as a row vector)
// becomes colour × matrix + offset.
class RndColorXfm {
 public:
  RndColorXfm();

  // The matrix becomes the identity; the adjustments stay.
  void Reset();
  // Rebuilds the matrix: hue, then saturation, lightness, contrast, brightness and levels, each
  // step's matrix multiplied on after the ones before.
  void AdjustColorXfm();

  // Revision 0: the matrix, the five adjustments, the four level colours.
  void Save(BinStream& s) const;
  // A newer revision is refused (false), its block left unread; the matrix is taken as stored.
  bool Load(BinStream& s);

  float mHue;         // degrees
  float mSaturation;  // percent: -100 leaves every channel the average
  float mLightness;   // percent: towards white above 0, towards black below
  float mContrast;    // percent, around mid-grey
  float mBrightness;  // percent, an offset
  // Only red, green and blue take part.
  Cvn::Color mLevelInLo;
  Cvn::Color mLevelInHi;
  Cvn::Color mLevelOutLo;
  Cvn::Color mLevelOutHi;
  Transform mColorXfm;
};

// The adjustments as properties of the object that holds the transform, each change rebuilding
// the matrix; for use between BEGIN_PROPSYNCS and END_PROPSYNCS.
#define SYNC_COLOR_XFM_PROPS(xfm)                                            \
  SYNC_PROP_MODIFY(hue, xfm.mHue, xfm.AdjustColorXfm())                     \
  SYNC_PROP_MODIFY(saturation, xfm.mSaturation, xfm.AdjustColorXfm())       \
  SYNC_PROP_MODIFY(lightness, xfm.mLightness, xfm.AdjustColorXfm())         \
  SYNC_PROP_MODIFY(contrast, xfm.mContrast, xfm.AdjustColorXfm())           \
  SYNC_PROP_MODIFY(brightness, xfm.mBrightness, xfm.AdjustColorXfm())       \
  SYNC_PROP_MODIFY(in_lo, xfm.mLevelInLo, xfm.AdjustColorXfm())             \
  SYNC_PROP_MODIFY(in_hi, xfm.mLevelInHi, xfm.AdjustColorXfm())             \
  SYNC_PROP_MODIFY(out_lo, xfm.mLevelOutLo, xfm.AdjustColorXfm())           \
  SYNC_PROP_MODIFY(out_hi, xfm.mLevelOutHi, xfm.AdjustColorXfm())
