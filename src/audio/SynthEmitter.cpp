// SynthEmitter: the per-frame level and pan from the listener, properties, the saved form and
// copying.
#include "audio/SynthEmitter.h"

#include <cmath>
#include <numbers>

#include "audio/SceneParams.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/FastSqrt.h"

namespace {
// Turns the offset between two transforms into the level and pan of one sound instance. Poll
// makes, updates and deletes that instance, working everything out afresh from the current
// settings. Loading, copying and a change of the sound effect, listener or enabled flag just
// delete the instance, and the next poll in range builds a new one from the new settings.
const int kEmitterRev = 3;
}  // namespace

SynthEmitter::SynthEmitter()
    : mSfx(this),
      mInst(this),
      mListener(this),
      mEnabled(true),
      mRadInner(10.0f),
      mRadOuter(100.0f),
      mVolInner(0.0f),
      mVolOuter(-40.0f) {}

SynthEmitter::~SynthEmitter() { DeleteInst(); }

void SynthEmitter::DeleteInst() {
  // Its sound effect's list lets go of it, and this pointer clears.
  delete mInst.Ptr();
}

void SynthEmitter::Poll() {
  // Returning here leaves an existing instance as it is, which is why the property setters for
  // these three delete it themselves.
  if (!mSfx || !mListener || !mEnabled) return;
  Transform listener = mListener->WorldXfm();
  Cvn::Matrix3 toListener;
  Invert(listener.m, toListener);
  Vector3 l;
  Multiply(WorldXfm().v - listener.v, toListener, l);
  float d = FastSqrt(LengthSquared(l));
  // A place that is no number (a damaged transform) is out of range as well.
  if (!(d <= mRadOuter)) {
    DeleteInst();
    return;
  }
  // Noted before an instance is made: Start must run once for a new instance, after its first
  // volume and pan are set, and must not restart one that was already there.
  bool started = mInst;
  if (!mInst) {
    SeqInst* inst = mSfx->MakeInst();
    mInst = dynamic_cast<SfxInst*>(inst);
    if (!mInst) {
      delete inst;
      return;
    }
  }
  float db = mVolInner;
  // The divisor cannot be zero here, since d is above the inner radius and at most the outer one.
  // With the constructor's settings a distance of 55 gives 0 + 45 * -40 / 90 = -20 dB.
  if (d > mRadInner) db += (d - mRadInner) * (mVolOuter - mVolInner) / (mRadOuter - mRadInner);
  mInst->SetVolume(db);
  // 0 ahead (+y), 2 to the right (+x), -2 to the left, 4 behind.
  mInst->SetPan(2.0f - (4.0f / std::numbers::pi_v<float>)*std::atan2(l.y, l.x));
  if (!started) mInst->Start();
}

BEGIN_HANDLERS(SynthEmitter)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SynthEmitter)
  SYNC_PROP_MODIFY(sfx, mSfx, DeleteInst())
  SYNC_PROP_MODIFY(listener, mListener, DeleteInst())
  SYNC_PROP_MODIFY(enabled, mEnabled, DeleteInst())
  SYNC_PROP(outer_radius, mRadOuter)
  SYNC_PROP(inner_radius, mRadInner)
  SYNC_PROP(outer_volume, mVolOuter)
  SYNC_PROP(inner_volume, mVolInner)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS

void SynthEmitter::Save(BinStream& s) {
  s << int32_t(kEmitterRev);
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  s << mSfx << mListener << mEnabled << mRadOuter << mRadInner << mVolOuter << mVolInner;
}

void SynthEmitter::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (!SeqRevKnown(s, this, rev, kEmitterRev)) return;
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  s >> mSfx >> mListener >> mEnabled;
  // Older records end sooner; the settings they lack keep the values the object already has.
  if (rev >= 2) {
    ReadParam(s, mRadOuter, this, "outer radius");
    ReadParam(s, mRadInner, this, "inner radius");
  }
  if (rev >= 3) {
    ReadParam(s, mVolOuter, this, "outer volume");
    ReadParam(s, mVolInner, this, "inner volume");
  }
  DeleteInst();
}

void SynthEmitter::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  RndDrawable::Copy(from, type);
  if (const SynthEmitter* e = dynamic_cast<const SynthEmitter*>(from)) {
    mSfx = e->mSfx.Ptr();
    mListener = e->mListener.Ptr();
    mEnabled = e->mEnabled;
    mRadInner = e->mRadInner;
    mRadOuter = e->mRadOuter;
    mVolInner = e->mVolInner;
    mVolOuter = e->mVolOuter;
  }
  DeleteInst();
}
