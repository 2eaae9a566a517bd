// RndWind: the noise table, sampling, the saved form, copies and properties.
#include "render/Wind.h"

#include <cmath>

#include "math/Rand.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

float RndWind::sWindField[RndWind::kFieldSize];
const Vector3 RndWind::sOffset(0, 0.3384f, 0.66844f);

namespace {
// The generator the table is built from; there only while Init runs.
Rand* sRand = nullptr;
}  // namespace

float GetWind(float t) {
  constexpr int n = RndWind::kFieldSize;
  // fmod keeps the sign of t, so -0.25 becomes 0.75 after the shift. A tiny negative t can round
  // to exactly 1 here, which the modulo below turns into sample 0.
  float x = std::fmod(t, 1.0f);
  if (x < 0) x += 1;
  // An infinite or undefined time reads sample 0.
  if (!(x >= 0 && x <= 1)) x = 0;
  float f = float(n) * x;
  int i = int(f);
  const float* field = RndWind::Field();
  // x just below 1 may round f up to n itself.
  float a = field[i % n];
  // After sample 1023 comes sample 0. For x = 0.3, f is 307.2, so the result lies a fifth of the
  // way from sample 307 to 308.
  float b = field[(i + 1) % n];
  return a + (f - float(i)) * (b - a);
}

// Each call stores only its left end; the right end is stored by the neighbouring half, or is the
// wrap to sample 0 at the top level. The Gaussian is drawn before recursing, so changing the order
// of calls changes the table.
void RndWind::SetWind(int a, int b, float va, float vb, float amp) {
  sWindField[a] = va;
  if (b - a < 2) return;
  int m = (a + b) / 2;
  float vm = 0.5f * (va + vb) + amp * sRand->Gaussian();
  float half = amp / std::sqrt(2.0f);
  SetWind(a, m, va, vm, half);
  SetWind(m, b, vm, vb, half);
}

void RndWind::Init() {
  REGISTER_OBJ_FACTORY(RndWind);
  Rand r(8384394);
  sRand = &r;
  // Equal end values make the noise join up where it wraps.
  SetWind(0, kFieldSize, 0, 0, 0.5f);
  sRand = nullptr;
}

RndWind::RndWind() : mRandom(17, 17, 0), mTimeLoop(100), mSpaceLoop(100) { SyncLoops(); }

void RndWind::SyncLoops() {
  const Vector3 factors(1, 0.773437f, 1.38484f);
  // With a loop of 100 the rates are 0.01, about 0.0077 and about 0.0138, so x repeats after 100
  // units, y after about 129 and z after about 72.
  mTimeRate = mTimeLoop == 0 ? Vector3() : factors * (1 / mTimeLoop);
  mSpaceRate = mSpaceLoop == 0 ? Vector3() : factors * (1 / mSpaceLoop);
}

void RndWind::SetTimeLoop(float loop) {
  mTimeLoop = loop;
  SyncLoops();
}

void RndWind::SetSpaceLoop(float loop) {
  mSpaceLoop = loop;
  SyncLoops();
}

void RndWind::GetWind(const Vector3& pos, float time, Vector3& out) const {
  for (int k = 0; k < 3; k++) {
    // The leading :: reaches the table lookup, which this method's name would otherwise hide.
    out[k] = mPrevailing[k] + mRandom[k] * ::GetWind(sOffset[k] + time * mTimeRate[k] + pos[k] * mSpaceRate[k]);
  }
}

void RndWind::Zero() {
  mPrevailing.Zero();
  mRandom.Zero();
}

void RndWind::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  s << mPrevailing << mRandom << mTimeLoop << mSpaceLoop;
}

// No field depends on the revision.
void RndWind::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  s >> mPrevailing >> mRandom >> mTimeLoop >> mSpaceLoop;
  // The rates are not in the stream, so they are derived again from the loops just read.
  SyncLoops();
}

void RndWind::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndWind* w = dynamic_cast<const RndWind*>(from);
  if (!w) return;
  mPrevailing = w->mPrevailing;
  mRandom = w->mRandom;
  mTimeLoop = w->mTimeLoop;
  mSpaceLoop = w->mSpaceLoop;
  SyncLoops();
}

BEGIN_HANDLERS(RndWind)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndWind)
  SYNC_PROP(prevailing, mPrevailing)
  SYNC_PROP(random, mRandom)
  SYNC_PROP_MODIFY(time_loop, mTimeLoop, SyncLoops())
  SYNC_PROP_MODIFY(space_loop, mSpaceLoop, SyncLoops())
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
