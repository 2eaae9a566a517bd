// SampleZone: one zone of a MIDI instrument: the sample it plays for a range of notes and
// velocities, with its level, pan, centre note, effect core and envelope.
#pragma once

#include "audio/ADSR.h"
#include "audio/SynthSample.h"
#include "audio/SynthTypes.h"
#include "script/ObjPtr.h"

class SampleZone {
 public:
  // The instrument that owns the zone's sample reference.
  explicit SampleZone(Cvn::Object* owner) : mSample(owner) {}

  // No revision of its own: the sample's name, the levels, the note range, the effect core, the
  // envelope, then the velocity range.
  void Save(BinStream& s) const;
  // The velocity range only from sRev 2 on; older zones keep theirs.
  void Load(BinStream& s);
  bool Includes(unsigned char note, unsigned char velocity) const;

  ObjPtr<SynthSample> mSample;
  float mVolume = 0.0f;  // dB
  float mPan = 0.0f;
  int mCentre = 36;
  int mMinNote = 0;
  int mMaxNote = 127;
  int mMinVel = 0;
  int mMaxVel = 127;
  FXCore mFXCore = kFXCoreNone;
  ADSR mADSR;

  // The revision of the zone list being loaded, set by its owner.
  static int sRev;
};
