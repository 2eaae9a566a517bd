// RndDistort: its saved form, copy, messages and properties.
#include "render/Distort.h"

#include "script/PropSync.h"
#include "util/BinStream.h"

// Gives the distortion settings their defaults, streams them, copies them and exposes them to
// scripts. Load and Save walk the same fields in the same order, so a new value goes at the end of
// both, behind a raised kRev. A fresh object loaded from a revision 0 part keeps the defaults set
// here for everything after the shine.
RndDistort::RndDistort()
    : mDrawables(this),
      mShine(0.5f),
      mCenter(0.5f, 0.75f),
      mStrength(1.0f),
      mDuration(0.5f),
      mYSize(0.25f),
      mXScale(3.0f),
      mWavelength(0.1f),
      mGlint(0.7f),
      mSingle(true) {}

void RndDistort::ListDrawChildren(std::list<RndDrawable*>& children) {
  for (RndDrawable* d : mDrawables) children.push_back(d);
}

void RndDistort::Save(BinStream& s) {
  s << int32_t(kRev);
  RndDrawable::Save(s);
  s << mDrawables << mShine << mCenter << mStrength << mDuration << mYSize << mXScale << mWavelength << mGlint
    << mSingle;
}

void RndDistort::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  RndDrawable::Load(s);
  s >> mDrawables >> mShine;
  // Returning here leaves the stream at the end of the old part, ready for whatever follows.
  if (rev < 1) return;
  s >> mCenter >> mStrength >> mDuration >> mYSize >> mXScale >> mWavelength >> mGlint >> mSingle;
}

void RndDistort::Copy(const Cvn::Object* from, CopyType type) {
  RndDrawable::Copy(from, type);
  const RndDistort* d = dynamic_cast<const RndDistort*>(from);
  if (!d) return;
  // Copying onto itself leaves the list alone; the plain values below can be assigned to
  // themselves without effect.
  if (d != this) mDrawables = d->mDrawables;
  mShine = d->mShine;
  mCenter = d->mCenter;
  mStrength = d->mStrength;
  mDuration = d->mDuration;
  mYSize = d->mYSize;
  mXScale = d->mXScale;
  mWavelength = d->mWavelength;
  mGlint = d->mGlint;
  mSingle = d->mSingle;
}

// RndDrawable's own table names no superclass, so Cvn::Object has to be listed here for its
// messages to be reached.
BEGIN_HANDLERS(RndDistort)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_ACTION(fire_pulse, Pulse())
  HANDLE_ACTION(fire_random, FireRandom())
END_HANDLERS

BEGIN_PROPSYNCS(RndDistort)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_PROP(drawables, mDrawables)
  SYNC_PROP(shine, mShine)
  SYNC_PROP(center, mCenter)
  SYNC_PROP(strength, mStrength)
  SYNC_PROP(duration, mDuration)
  SYNC_PROP(ysize, mYSize)
  SYNC_PROP(xscale, mXScale)
  SYNC_PROP(wavelength, mWavelength)
  SYNC_PROP(glint, mGlint)
  SYNC_PROP(single, mSingle)
END_PROPSYNCS
