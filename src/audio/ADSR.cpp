// ADSR: its saved form and its fields as properties.
#include "audio/ADSR.h"

#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number first and Load checks it before any field. The stream carries no field
// names, so a change to the fields or their order needs a new number and a branch on it in Load.
const int kADSRRev = 1;
}

void ADSR::Save(BinStream& s) const {
  // The modes are cast to 32 bits so that their size in the stream doesn't depend on the
  // platform's int.
  s << int32_t(kADSRRev) << mAttackRate << mDecayRate << mSustainRate << mReleaseRate << mSustainLevel
    << int32_t(mAttackMode) << int32_t(mSustainMode) << int32_t(mReleaseMode);
}

void ADSR::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // Revision 0 is accepted too and read with the same layout as 1. A refused revision returns
  // before any field is assigned, so the envelope keeps the values it had.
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
  // A path that ends here names the envelope as a whole: the call succeeds, leaving val and the
  // fields untouched.
  if (i == path->Size()) return true;
  static const Symbol kAttackMode("attack_mode"), kAttackRate("attack_rate"), kDecayRate("decay_rate"),
      kSustainMode("sustain_mode"), kSustainRate("sustain_rate"), kSustainLevel("sustain_level"),
      kReleaseMode("release_mode"), kReleaseRate("release_rate");
  Symbol key = Cvn::PathKey(path, i);
  // The matching field's own PropSync takes over one step further along: for the path
  // (attack_mode) with i = 0, it gets i = 1, the path's end.
  if (key == kAttackMode) return PropSync(env.mAttackMode, val, path, i + 1, op);
  if (key == kAttackRate) return PropSync(env.mAttackRate, val, path, i + 1, op);
  if (key == kDecayRate) return PropSync(env.mDecayRate, val, path, i + 1, op);
  if (key == kSustainMode) return PropSync(env.mSustainMode, val, path, i + 1, op);
  if (key == kSustainRate) return PropSync(env.mSustainRate, val, path, i + 1, op);
  if (key == kSustainLevel) return PropSync(env.mSustainLevel, val, path, i + 1, op);
  if (key == kReleaseMode) return PropSync(env.mReleaseMode, val, path, i + 1, op);
  if (key == kReleaseRate) return PropSync(env.mReleaseRate, val, path, i + 1, op);
  // An unknown key changes nothing, and false tells the caller so.
  return false;
}
