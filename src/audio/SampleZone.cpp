// SampleZone: its stored form and its range test.
#include "audio/SampleZone.h"

#include "util/BinStream.h"

int SampleZone::sRev = 0;

// Load reads this same order. The velocity range stays last because zones before revision 2 end
// without it.
void SampleZone::Save(BinStream& s) const {
  s << mSample << mVolume << mPan << int32_t(mCentre) << int32_t(mMinNote) << int32_t(mMaxNote) << int32_t(mFXCore)
    << mADSR << int32_t(mMinVel) << int32_t(mMaxVel);
}

// The revision in sRev must be set before this runs, as the zone's own bytes do not hold one.
void SampleZone::Load(BinStream& s) {
  s >> mSample;
  int32_t centre = mCentre, minNote = mMinNote, maxNote = mMaxNote, core = mFXCore;
  s >> mVolume >> mPan >> centre >> minNote >> maxNote >> core >> mADSR;
  mCentre = centre;
  mMinNote = minNote;
  mMaxNote = maxNote;
  mFXCore = FXCore(core);
  if (sRev >= 2) {
    int32_t minVel = mMinVel, maxVel = mMaxVel;
    s >> minVel >> maxVel;
    mMinVel = minVel;
    mMaxVel = maxVel;
  }
}

// Both ends count: the default 0 to 127 covers every MIDI value, and a minimum above its maximum
// covers none.
bool SampleZone::Includes(unsigned char note, unsigned char velocity) const {
  return mMinNote <= note && note <= mMaxNote && mMinVel <= velocity && velocity <= mMaxVel;
}
