// RndFur: the defaults, the saved form of every revision and the block old materials carried,
// copying and properties.
#include "render/Fur.h"

#include <algorithm>

#include "platform/Debug.h"
#include "render/Tex.h"
#include "render/Wind.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// These values also stand in for what older files lack: loading revision 1 into a new object
// leaves the shell out at 1 and the alpha falloff at 0.5.
RndFur::RndFur()
    : mLayers(12),
      mThickness(3),
      mCurvature(2),
      mShellOut(1),
      mAlphaFalloff(0.5f),
      mStretch(1),
      mSlide(1),
      mGravity(1),
      mFluidity(0.25f),
      mRootsTint(0, 0, 0, 1),
      mEndsTint(1, 1, 1, 1),
      mFurDetail(this),
      mFurTiling(1),
      mWind(this) {}

RndFur::~RndFur() {}

// Load reads the fields back in exactly this order, so a new one needs a new revision and a test
// there.
void RndFur::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << int32_t(mLayers) << mThickness << mCurvature << mShellOut << mAlphaFalloff << mStretch << mSlide << mGravity
    << mFluidity << mRootsTint << mEndsTint << mFurDetail << mFurTiling << mWind;
}

void RndFur::Load(BinStream& s) {
  uint32_t stored = 0;
  s >> stored;
  // Compared while still unsigned, so a huge stored number is held to kRev and cannot turn
  // negative as an int.
  int rev = int(std::min<uint32_t>(stored, kRev));
  if (stored > uint32_t(kRev)) {
    TheDebug.Notify(kNoticeRnd, "%s: fur revision %d is newer than %d; it is read as %d", Cvn::PathName(this),
                    int(stored), kRev, kRev);
  }
  Cvn::Object::Load(s);
  // Goes through an int32_t so that the stored width stays four bytes whatever the member's type.
  int32_t layers = mLayers;
  s >> layers >> mThickness >> mCurvature;
  mLayers = layers;
  if (rev > 1) s >> mShellOut >> mAlphaFalloff;
  s >> mStretch >> mSlide >> mGravity >> mFluidity >> mRootsTint >> mEndsTint >> mFurDetail >> mFurTiling;
  if (rev > 2) s >> mWind;
}

// With the flag off from revision 32 on, the block is the flag alone.
bool RndFur::LoadOld(BinStream& s, int rev) {
  // Here rev is the revision of the material around the block, not that of the fur.
  bool on = false;
  s >> on;
  // Before revision 32 the fields follow even when the flag is off, so they have to be read to
  // keep the stream in step.
  if (!on && rev >= 32) return false;
  int32_t layers = mLayers;
  s >> layers >> mThickness >> mCurvature >> mStretch >> mSlide >> mGravity >> mFluidity >> mRootsTint >> mEndsTint;
  mLayers = layers;
  if (rev > 30) s >> mFurDetail >> mFurTiling;
  // Sixteen bytes that are read only to get past them.
  char discarded[4 * 4];
  s.Read(discarded, sizeof(discarded));
  return on;
}

// Takes the same fields whatever the copy type; a field added to the class has to be added here
// too.
void RndFur::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndFur* f = dynamic_cast<const RndFur*>(from);
  if (!f || f == this) return;
  mLayers = f->mLayers;
  mThickness = f->mThickness;
  mCurvature = f->mCurvature;
  mShellOut = f->mShellOut;
  mAlphaFalloff = f->mAlphaFalloff;
  mStretch = f->mStretch;
  mSlide = f->mSlide;
  mGravity = f->mGravity;
  mFluidity = f->mFluidity;
  mRootsTint = f->mRootsTint;
  mEndsTint = f->mEndsTint;
  mFurDetail = f->mFurDetail;
  mFurTiling = f->mFurTiling;
  mWind = f->mWind;
}

BEGIN_HANDLERS(RndFur)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndFur)
  SYNC_PROP(layers, mLayers)
  SYNC_PROP(thickness, mThickness)
  SYNC_PROP(curvature, mCurvature)
  SYNC_PROP(shell_out, mShellOut)
  SYNC_PROP(alpha_falloff, mAlphaFalloff)
  SYNC_PROP(stretch, mStretch)
  SYNC_PROP(slide, mSlide)
  SYNC_PROP(gravity, mGravity)
  SYNC_PROP(fluidity, mFluidity)
  SYNC_PROP(roots_tint, mRootsTint)
  SYNC_PROP(ends_tint, mEndsTint)
  SYNC_PROP(fur_detail, mFurDetail)
  SYNC_PROP(fur_tiling, mFurTiling)
  SYNC_PROP(wind, mWind)
END_PROPSYNCS
