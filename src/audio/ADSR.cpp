// ADSR: its saved form and its fields as properties.
#include "audio/ADSR.h"

#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const int kADSRRev = 1;
}

void ADSR::Save(BinStream& s) const {
  s << int32_t(kADSRRev) << mAttackRate << mDecayRate << mSustainRate << mReleaseRate << mSustainLevel
    << int32_t(mAttackMode) << int32_t(mSustainMode) << int32_t(mReleaseMode);
}

void ADSR::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev > kADSRRev || rev < 0) {
    SceneDamage(s, MakeString("envelope revision %d is not one this program reads (0 to %d)", rev, kADSRRev));
    return;
  }
  int32_t attack = mAttackMode, sustain = mSustainMode, release = mReleaseMode;
  s >> mAttackRate >> mDecayRate >> mSustainRate >> mReleaseRate >> mSustainLevel >> attack >> sustain >> release;
  mAttackMode = attack;
  mSustainMode = sustain;
  mReleaseMode = release;
}

BinStream& operator<<(BinStream& s, const ADSR& env) {
  env.Save(s);
  return s;
}

BinStream& operator>>(BinStream& s, ADSR& env) {
  env.Load(s);
  return s;
}

bool PropSync(ADSR& env, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  Symbol key = Cvn::PathKey(path, i);
  struct Field {
    const char* mName;
    float* mFloat;
    int* mInt;
  };
  const Field fields[] = {
      {"attack_mode", nullptr, &env.mAttackMode},   {"attack_rate", &env.mAttackRate, nullptr},
      {"decay_rate", &env.mDecayRate, nullptr},     {"sustain_mode", nullptr, &env.mSustainMode},
      {"sustain_rate", &env.mSustainRate, nullptr}, {"sustain_level", &env.mSustainLevel, nullptr},
      {"release_mode", nullptr, &env.mReleaseMode}, {"release_rate", &env.mReleaseRate, nullptr},
  };
  for (const Field& f : fields) {
    if (key != Symbol(f.mName)) continue;
    return f.mFloat ? PropSync(*f.mFloat, val, path, i + 1, op) : PropSync(*f.mInt, val, path, i + 1, op);
  }
  return false;
}
