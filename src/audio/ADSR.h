// ADSR: the envelope description that samples, instrument zones, sound-effect maps and streams
// carry: rates in seconds, a sustain level from 0 to 1 and the three curve modes.
#pragma once

#include "script/Object.h"

class BinStream;

class ADSR {
 public:
  float GetAttackRate() const { return mAttackRate; }
  float GetDecayRate() const { return mDecayRate; }
  float GetSustainRate() const { return mSustainRate; }
  float GetReleaseRate() const { return mReleaseRate; }
  float GetSustainLevel() const { return mSustainLevel; }
  int GetAttackMode() const { return mAttackMode; }
  int GetSustainMode() const { return mSustainMode; }
  int GetReleaseMode() const { return mReleaseMode; }

  // Revision 1: the four rates and the sustain level, then the three modes.
  void Save(BinStream& s) const;
  // A later revision refuses the scene file and reads nothing more.
  void Load(BinStream& s);

  float mAttackRate = 0.001f;
  float mDecayRate = 0.0001f;
  float mSustainRate = 0.001f;
  float mReleaseRate = 0.005f;
  float mSustainLevel = 1.0f;
  int mAttackMode = 1;
  int mSustainMode = 0;
  int mReleaseMode = 0;
};

BinStream& operator<<(BinStream& s, const ADSR& env);
BinStream& operator>>(BinStream& s, ADSR& env);

// The envelope's fields as properties: attack_mode, attack_rate, decay_rate, sustain_mode,
// sustain_rate, sustain_level, release_mode, release_rate.
bool PropSync(ADSR& env, DataNode& val, DataArray* path, int i, PropOp op);
