// RndPostProc: selection, the per-frame state (time step, flicker, previous-frame blend),
// interpolation, the saved form of every revision, copying, messages and properties.
#include "render/PostProc.h"

#include <algorithm>
#include <cmath>

#include "math/Rand.h"
#include "platform/Debug.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

// The one selected instance for the whole program, or null when there is none. Select and Reset
// move it, and the destructor goes through Reset so that it does not outlive the object it points
// to.
RndPostProc* RndPostProc::sCurrent = nullptr;
DOFOverrideParams RndPostProc::sDOFOverride;

// The defaults leave the effects that can be judged here switched off: zero flicker intensity
// makes DoPost hold the modulation at 1, and zero blend and scale make DoMotionBlur and Distort
// answer false. They matter for old files as well, because LoadRev leaves a field alone when the
// revision did not store it.
RndPostProc::RndPostProc()
    : mBloomColor(1, 1, 1, 0),
      mBloomThreshold(4),
      mBloomIntensity(0),
      mLuminanceMap(this),
      mForceCurrentInterp(false),
      mNumLevels(0),
      mMinIntensity(1),
      mKaleidoscopeComplexity(0),
      mKaleidoscopeSize(0.5f),
      mKaleidoscopeAngle(0),
      mKaleidoscopeRadius(0),
      mKaleidoscopeFlipUVs(true),
      mFlickerIntensity(0, 0),
      mFlickerSecsRange(0.001f, 0.007f),
      mFlickerTimer(0),
      mFlickerInterval(0),
      mColorModulation(1),
      mNoiseBaseScale(32, 24),
      mNoiseScaleFactor(1.35914f),
      mNoiseIntensity(0),
      mNoiseStationary(false),
      mNoiseMap(this),
      mPrevFrameThreshold(1),
      mPrevFrameDuration(0),
      mPrevFrameState(1, 1, 0),
      mEmulateFps(30),
      mClock(0),
      mDeltaSecs(0),
      mHallOfTimeSolid(false),
      mHallOfTimeRate(0),
      mHallOfTimeColor(1, 1, 1, 0),
      mHallOfTimeMix(0),
      mMotionBlurWeight(1, 1, 1, 0),
      mMotionBlurBlend(0),
      mGradientMap(this),
      mGradientMapOpacity(0),
      mGradientMapIndex(0),
      mGradientMapStart(0),
      mGradientMapEnd(1),
      mRefractMap(this),
      mRefractDist(0.05f),
      mRefractScale(1, 1),
      mRefractPanning(0, 0),
      mRefractVelocity(0, 0),
      mRefractAngle(0),
      mChromaticAberrationOffset(0),
      mDistortionScale(0),
      mDistortionMapWidth(256),
      mDistortionMapHeight(256),
      mVignetteColor(0, 0, 0, 0),
      mVignetteIntensity(0) {}

RndPostProc::~RndPostProc() {
  // Reset acts on whatever is selected, so without this test destroying an unselected object would
  // deselect another one.
  if (sCurrent == this) Reset();
}

// ---- Selection --------------------------------------------------------------------------------

namespace {
// Runs the object's handler for a message without arguments. The handler runs inside the call, so
// it sees sCurrent as it stands at that moment.
void Tell(RndPostProc* pp, const char* what) {
  Message m{Symbol(what)};
  pp->Handle(m, false);
}
}  // namespace

// Makes this object the selected one. The old one is taken off the renderer and told first, then
// this one is stored, registered and told. Selecting the current object again does nothing, so its
// handlers do not run twice.
void RndPostProc::Select() {
  if (sCurrent == this) return;
  if (RndPostProc* old = sCurrent) {
    // The selection is kept even when there is no renderer; only the registration is left out.
    if (TheRnd) TheRnd->UnregisterPostProcessor(old);
    Tell(old, "unselected");
  }
  // The pointer moves before the "selected" message, so a handler for it already finds this object
  // as the current one.
  sCurrent = this;
  if (TheRnd) TheRnd->RegisterPostProcessor(this);
  Tell(this, "selected");
}

// Ends the selection without a successor, and does nothing when there is none. The local copy is
// needed because sCurrent is cleared before the message goes out: an "unselected" handler run from
// here finds nothing selected.
void RndPostProc::Reset() {
  RndPostProc* current = sCurrent;
  if (!current) return;
  if (TheRnd) TheRnd->UnregisterPostProcessor(current);
  sCurrent = nullptr;
  Tell(current, "unselected");
}

// ---- Questions the back-end asks ----------------------------------------------------------------

bool RndPostProc::DoMotionBlur() const { return mMotionBlurBlend > 0 && PackColor(mMotionBlurWeight) != 0; }

// Distortion needs a positive scale and a map with both sides above zero. The default map of 256
// by 256 has a scale of 0 and so answers false.
bool RndPostProc::Distort() const {
  return mDistortionScale > 0 && mDistortionMapWidth > 0 && mDistortionMapHeight > 0;
}

// Tells whether the colour step would change the picture. A modulation other than 1 is enough by
// itself, so a frame darkened by flicker counts even when each colour setting is neutral.
bool RndPostProc::ColorXfmEnabled() const {
  const RndColorXfm& x = mColorXfm;
  if (mColorModulation != 1 || x.mHue != 0 || x.mSaturation != 0 || x.mLightness != 0 || x.mContrast != 0 ||
      x.mBrightness != 0) {
    return true;
  }
  // Neutral levels map black to black and white to white. Comparing packed colours means that a
  // difference too small to change the packed value counts as none.
  const int kWhite = 0xFFFFFF;
  return PackColor(x.mLevelInLo) != 0 || PackColor(x.mLevelOutLo) != 0 || PackColor(x.mLevelInHi) != kWhite ||
         PackColor(x.mLevelOutHi) != kWhite;
}

// ---- The frame --------------------------------------------------------------------------------

void RndPostProc::DoPost() {
  // Advances the per-frame state in a fixed order: the time step first, then the flicker and the
  // previous-frame blend, which both use it.
  float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);
  // The step is held between 0 and 1 second. A clock that jumps back from 10 to 8 gives 0 and one
  // that jumps from 10 to 15 gives 1, so neither a restart nor a long stall reaches the effects in
  // full.
  mDeltaSecs = std::clamp(now - mClock, 0.0f, 1.0f);
  mClock = now;

  // Flicker needs both ends of its time range and the top of its intensity range above zero;
  // otherwise the modulation goes back to 1 below.
  if (mFlickerSecsRange.x > 0 && mFlickerSecsRange.y > 0 && mFlickerIntensity.y > 0) {
    if (mFlickerTimer >= mFlickerInterval) {
      // The time beyond the interval is carried over, so the average rate does not depend on the
      // frame length. A timer of 0.05 against an interval of 0.04 starts the next one at 0.01.
      mFlickerTimer = std::max(mFlickerTimer - mFlickerInterval, 0.0f);
      // The intensity is the share of brightness taken away: a range of 0 to 0.2 gives a
      // modulation between 0.8 and 1, which then holds until the interval is over.
      mColorModulation = 1 - LookRand().Float(mFlickerIntensity.x, mFlickerIntensity.y);
      // The new interval is at least as long as the time carried over. When intervals are shorter
      // than a frame, the next subtraction therefore removes the whole remainder, and the timer
      // can't pile up from frame to frame.
      mFlickerInterval = std::max(LookRand().Float(mFlickerSecsRange.x, mFlickerSecsRange.y), mFlickerTimer);
    }
    mFlickerTimer += mDeltaSecs;
  } else {
    mColorModulation = 1;
  }

  // The second value is the part of the duration that this frame covers: a step of 0.05 s in a
  // duration of 0.5 s gives 0.1. While BlendPrevious() is false the state keeps its last values.
  if (BlendPrevious()) mPrevFrameState.Set(mPrevFrameThreshold, mDeltaSecs / mPrevFrameDuration, 1.0f / 3.0f);
}

// ---- Interpolation ----------------------------------------------------------------------------

void RndPostProc::Interp(const RndPostProc* a, const RndPostProc* b, float t) {
  // Sets this object to the mix of a and b at t, where 0 is a and 1 is b. It does nothing when
  // both are missing, or while mForceCurrentInterp holds the present settings in place.
  if ((!a && !b) || mForceCurrentInterp) return;
  // A single missing end is replaced by the other, so the result is that one's settings whatever t
  // is.
  if (!a) a = b;
  if (!b) b = a;
  // Each field is read from a and b before it is written: this object may be either of them.
  const RndPostProc* sw = t > 0 ? b : a;
  // Textures can't be mixed, so they and the stationary flag switch as soon as t leaves 0: at t =
  // 0.01 they are already b's.
  mLuminanceMap = sw->mLuminanceMap.Ptr();
  mNoiseMap = sw->mNoiseMap.Ptr();
  mGradientMap = sw->mGradientMap.Ptr();
  mRefractMap = sw->mRefractMap.Ptr();
  mNoiseStationary = sw->mNoiseStationary;
  // The flip flag switches at the other end and stays a's until t reaches 1. At t = 0.5 the maps
  // are b's while this flag is still a's.
  mKaleidoscopeFlipUVs = t < 1 ? a->mKaleidoscopeFlipUVs : b->mKaleidoscopeFlipUVs;

  ::Interp(a->mBloomColor, b->mBloomColor, t, mBloomColor);
  ::Interp(a->mBloomIntensity, b->mBloomIntensity, t, mBloomIntensity);
  const RndColorXfm &xa = a->mColorXfm, &xb = b->mColorXfm;
  RndColorXfm& x = mColorXfm;
  ::Interp(xa.mHue, xb.mHue, t, x.mHue);
  ::Interp(xa.mSaturation, xb.mSaturation, t, x.mSaturation);
  ::Interp(xa.mLightness, xb.mLightness, t, x.mLightness);
  ::Interp(xa.mContrast, xb.mContrast, t, x.mContrast);
  ::Interp(xa.mBrightness, xb.mBrightness, t, x.mBrightness);
  ::Interp(xa.mLevelInLo, xb.mLevelInLo, t, x.mLevelInLo);
  ::Interp(xa.mLevelInHi, xb.mLevelInHi, t, x.mLevelInHi);
  ::Interp(xa.mLevelOutLo, xb.mLevelOutLo, t, x.mLevelOutLo);
  ::Interp(xa.mLevelOutHi, xb.mLevelOutHi, t, x.mLevelOutHi);
  // This has to follow the blending of the settings and levels above, so that it works from the
  // new values and not from those before the mix.
  x.AdjustColorXfm();
  ::Interp(a->mNumLevels, b->mNumLevels, t, mNumLevels);
  ::Interp(a->mMinIntensity, b->mMinIntensity, t, mMinIntensity);
  ::Interp(a->mKaleidoscopeComplexity, b->mKaleidoscopeComplexity, t, mKaleidoscopeComplexity);
  ::Interp(a->mKaleidoscopeSize, b->mKaleidoscopeSize, t, mKaleidoscopeSize);
  ::Interp(a->mKaleidoscopeAngle, b->mKaleidoscopeAngle, t, mKaleidoscopeAngle);
  ::Interp(a->mKaleidoscopeRadius, b->mKaleidoscopeRadius, t, mKaleidoscopeRadius);
  ::Interp(a->mFlickerIntensity, b->mFlickerIntensity, t, mFlickerIntensity);
  ::Interp(a->mFlickerSecsRange, b->mFlickerSecsRange, t, mFlickerSecsRange);
  ::Interp(a->mColorModulation, b->mColorModulation, t, mColorModulation);
  ::Interp(a->mNoiseBaseScale, b->mNoiseBaseScale, t, mNoiseBaseScale);
  ::Interp(a->mNoiseScaleFactor, b->mNoiseScaleFactor, t, mNoiseScaleFactor);
  ::Interp(a->mNoiseIntensity, b->mNoiseIntensity, t, mNoiseIntensity);
  ::Interp(a->mPrevFrameThreshold, b->mPrevFrameThreshold, t, mPrevFrameThreshold);
  ::Interp(a->mPrevFrameDuration, b->mPrevFrameDuration, t, mPrevFrameDuration);
  ::Interp(a->mPrevFrameState, b->mPrevFrameState, t, mPrevFrameState);
  ::Interp(a->mEmulateFps, b->mEmulateFps, t, mEmulateFps);
  ::Interp(a->mMotionBlurWeight, b->mMotionBlurWeight, t, mMotionBlurWeight);
  ::Interp(a->mMotionBlurBlend, b->mMotionBlurBlend, t, mMotionBlurBlend);
  ::Interp(a->mGradientMapOpacity, b->mGradientMapOpacity, t, mGradientMapOpacity);
  ::Interp(a->mGradientMapIndex, b->mGradientMapIndex, t, mGradientMapIndex);
  ::Interp(a->mGradientMapStart, b->mGradientMapStart, t, mGradientMapStart);
  ::Interp(a->mGradientMapEnd, b->mGradientMapEnd, t, mGradientMapEnd);
  ::Interp(a->mRefractDist, b->mRefractDist, t, mRefractDist);
  ::Interp(a->mRefractScale, b->mRefractScale, t, mRefractScale);
  ::Interp(a->mRefractPanning, b->mRefractPanning, t, mRefractPanning);
  ::Interp(a->mRefractVelocity, b->mRefractVelocity, t, mRefractVelocity);
  ::Interp(a->mRefractAngle, b->mRefractAngle, t, mRefractAngle);
  ::Interp(a->mChromaticAberrationOffset, b->mChromaticAberrationOffset, t, mChromaticAberrationOffset);
  ::Interp(a->mDistortionScale, b->mDistortionScale, t, mDistortionScale);
  ::Interp(a->mVignetteColor, b->mVignetteColor, t, mVignetteColor);
  ::Interp(a->mVignetteIntensity, b->mVignetteIntensity, t, mVignetteIntensity);

  // Hall of time is never blended in: only settings that already have it keep it.
  if (a->HallOfTime()) {
    // Only a is asked, so these four values do not depend on t. b's are used only when b stands in
    // for a missing a.
    mHallOfTimeSolid = a->mHallOfTimeSolid;
    mHallOfTimeRate = a->mHallOfTimeRate;
    mHallOfTimeColor = a->mHallOfTimeColor;
    mHallOfTimeMix = a->mHallOfTimeMix;
  } else {
    // Clearing the rate is enough here; the colour, mix and solid flag keep what they had.
    mHallOfTimeRate = 0;
  }
  // A blend factor outside 0..1 (a script's "interp") can carry the complexity past the tables.
  MendKaleidoscope();
}

// Brings the kaleidoscope complexity back within the limit of the slice tables and reports it.
// Interp, LoadRev and the property setter each call it after writing the value.
void RndPostProc::MendKaleidoscope() {
  float c = mKaleidoscopeComplexity;
  // The test is written so that a NaN, which compares false with everything, does not return here
  // and is mended too.
  if (c <= kMaxKaleidoscopeComplexity) return;
  // A NaN becomes 0 and any other value past the limit becomes the limit. c keeps the original
  // value for the notice.
  mKaleidoscopeComplexity = std::isnan(c) ? 0.0f : kMaxKaleidoscopeComplexity;
  TheDebug.Notify(kNoticeRnd, "%s: kaleidoscope complexity %g is beyond the %g the slice tables allow; %g is kept",
                  Cvn::PathName(this), c, kMaxKaleidoscopeComplexity, mKaleidoscopeComplexity);
}

// ---- Saved form -------------------------------------------------------------------------------

void RndPostProc::Save(BinStream& s) {
  // Writes the newest layout only. LoadRev must read the same fields in the same order, so a new
  // field needs a higher kRev and a check of its own there.
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << mBloomColor << mBloomIntensity << mBloomThreshold << mLuminanceMap;
  mColorXfm.Save(s);
  s << mFlickerIntensity << mFlickerSecsRange << mNoiseBaseScale << mNoiseScaleFactor << mNoiseIntensity
    << mNoiseStationary << mNoiseMap;
  s << mPrevFrameThreshold << mPrevFrameDuration << mEmulateFps << mNumLevels << mMinIntensity;
  s << mKaleidoscopeComplexity << mKaleidoscopeSize << mKaleidoscopeAngle << mKaleidoscopeRadius
    << mKaleidoscopeFlipUVs;
  s << mDistortionScale << mHallOfTimeRate << mHallOfTimeColor << mHallOfTimeMix << mHallOfTimeSolid;
  s << mMotionBlurBlend << mMotionBlurWeight << mGradientMap << mGradientMapOpacity << mGradientMapIndex
    << mGradientMapStart << mGradientMapEnd;
  s << mRefractMap << mRefractDist << mRefractScale << mRefractPanning << mRefractAngle << mRefractVelocity;
  s << mChromaticAberrationOffset << mVignetteColor << mVignetteIntensity;
}

// Reads the revision and the object part, then leaves this class's own fields to LoadRev.
void RndPostProc::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev == 16) {
    // That revision kept a block of its own in place of the object part.
    int32_t word = 0;
    uint8_t byte = 0;
    float f = 0;
    // The values are dropped. The reads only bring the stream to the point where the fields of
    // LoadRev start, and the object part of this instance stays as it was.
    s >> word >> byte >> f >> f >> f >> f >> word;
  } else {
    Cvn::Object::Load(s);
  }
  LoadRev(s, rev);
}

namespace {
// Reads and drops one value for each argument, in order. Just the types matter: Skip(s, int32_t())
// moves past one 32-bit integer.
template <class... T>
void Skip(BinStream& s, T... values) {
  (s >> ... >> values);
}
}  // namespace

// Reads the fields of any revision in file order, converting old forms to today's units on the
// way. Some settings have moved between revisions, so the place of a block is as much part of the
// format as its condition.
void RndPostProc::LoadRev(BinStream& s, int rev) {
  if (rev >= 24) {
    s >> mBloomColor >> mBloomIntensity >> mBloomThreshold;
  } else if (rev >= 11) {
    s >> mBloomColor;
    // Revisions 11 to 23 have one more integer between the colour and the intensity.
    Skip(s, int32_t());
    s >> mBloomIntensity >> mBloomThreshold;
  } else if (rev >= 5) {
    // Per-channel thresholds then: the lowest is full bloom colour, the others scaled against 4.
    float tr = 0, tg = 0, tb = 0, intensity = 0;
    // The scalar threshold comes after the three per-channel ones. It is read as stored and scaled
    // at the end of the function, together with that of the other revisions before 24.
    s >> tr >> tg >> tb >> mBloomThreshold;
    Skip(s, int32_t());
    s >> intensity;
    Skip(s, int32_t());
    float m = std::min(tr, std::min(tg, tb));
    // With thresholds of 1, 2.5 and 4 the lowest is 1, and the colour becomes (3/3, 1.5/3, 0/3) =
    // (1, 0.5, 0). The test also keeps the divisor 4 - m above zero; when no channel is below 4
    // the colour is plain white.
    if (m < 4) {
      mBloomColor.Set((4 - tr) / (4 - m), (4 - tg) / (4 - m), (4 - tb) / (4 - m), 0);
    } else {
      mBloomColor.Set(1, 1, 1, 0);
    }
    // The old intensity is the square of today's: a stored 0.25 becomes 0.5.
    mBloomIntensity = std::sqrt(intensity);
  }
  if (rev >= 6) s >> mLuminanceMap;
  // From revision 18 the colour transform reads its own part. Revisions 7 to 17 store the matrix
  // here, and the settings and levels that belong to it come in later blocks.
  if (rev >= 18) {
    mColorXfm.Load(s);
  } else if (rev >= 7) {
    s >> mColorXfm.mColorXfm;
  }
  if (rev >= 7) {
    s >> mFlickerIntensity >> mFlickerSecsRange;
    // Before revision 9 the file holds the brightness that is left, not the part taken away: a
    // stored pair of (1, 0.75) becomes (0, 0.25).
    if (rev < 9) mFlickerIntensity.Set(1 - mFlickerIntensity.x, 1 - mFlickerIntensity.y);
    // Files before revision 29 always start the flicker range at zero. This comes after the
    // conversion above, which would otherwise overwrite the zero.
    if (rev < 29) mFlickerIntensity.x = 0;
    s >> mNoiseBaseScale >> mNoiseScaleFactor >> mNoiseIntensity;
  }
  if (rev >= 13) s >> mNoiseStationary;
  if (rev >= 9) s >> mNoiseMap;
  // The five colour settings of the older layout stand here, after the noise map; from revision 18
  // they are no longer read separately.
  if (rev >= 7 && rev < 18) {
    RndColorXfm& x = mColorXfm;
    s >> x.mHue >> x.mSaturation >> x.mLightness >> x.mContrast >> x.mBrightness;
  }
  if (rev >= 8) s >> mPrevFrameThreshold >> mPrevFrameDuration >> mEmulateFps;
  if (rev >= 10) {
    // Revisions 10 to 17 have the four level colours ahead of the level count. Later ones go
    // straight to the count.
    if (rev < 18) {
      RndColorXfm& x = mColorXfm;
      s >> x.mLevelInLo >> x.mLevelInHi >> x.mLevelOutLo >> x.mLevelOutHi;
    }
    s >> mNumLevels;
  }
  if (rev >= 14) s >> mMinIntensity;
  if (rev >= 22) {
    s >> mKaleidoscopeComplexity >> mKaleidoscopeSize >> mKaleidoscopeAngle >> mKaleidoscopeRadius
      >> mKaleidoscopeFlipUVs;
  } else if (rev >= 12) {
    // A plain on/off then, which is the two mirrored halves.
    float on = 0;
    s >> on;
    // A zero leaves the complexity as it is; any other value counts as on.
    if (on != 0) mKaleidoscopeComplexity = 2.0f;
  }
  if (rev >= 15) {
    s >> mDistortionScale;
    // Revisions 15 and 16 have a float and a string after the scale, read only to get past them.
    if (rev <= 16) {
      float unused = 0;
      s >> unused;
      char name[128];
      s.ReadString(name, sizeof(name));
    }
  }
  if (rev >= 19) s >> mHallOfTimeRate >> mHallOfTimeColor >> mHallOfTimeMix;
  if (rev >= 20) s >> mHallOfTimeSolid;
  if (rev >= 21) s >> mMotionBlurBlend;
  if (rev >= 27) s >> mMotionBlurWeight;
  if (rev >= 23) s >> mGradientMap >> mGradientMapOpacity >> mGradientMapIndex >> mGradientMapStart >> mGradientMapEnd;
  if (rev >= 25) s >> mRefractMap >> mRefractDist >> mRefractScale >> mRefractPanning >> mRefractAngle;
  if (rev >= 28) s >> mRefractVelocity;
  if (rev >= 26) s >> mChromaticAberrationOffset;
  if (rev >= 30) s >> mVignetteColor >> mVignetteIntensity;
  // The threshold was stored a quarter of its size before.
  if (rev < 24) mBloomThreshold *= 4;
  MendKaleidoscope();
}

// Copies the settings but not the running state: the clock, the flicker timer and interval, the
// present modulation and the previous-frame state stay this object's own. The copy type matters
// only to the base class here.
void RndPostProc::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const RndPostProc* p = dynamic_cast<const RndPostProc*>(from);
  // A source of another class gives only its object part.
  if (!p || p == this) return;
  mBloomColor = p->mBloomColor;
  mBloomThreshold = p->mBloomThreshold;
  mBloomIntensity = p->mBloomIntensity;
  mLuminanceMap = p->mLuminanceMap.Ptr();
  mColorXfm = p->mColorXfm;
  mNumLevels = p->mNumLevels;
  mMinIntensity = p->mMinIntensity;
  mKaleidoscopeComplexity = p->mKaleidoscopeComplexity;
  mKaleidoscopeSize = p->mKaleidoscopeSize;
  mKaleidoscopeAngle = p->mKaleidoscopeAngle;
  mKaleidoscopeRadius = p->mKaleidoscopeRadius;
  mKaleidoscopeFlipUVs = p->mKaleidoscopeFlipUVs;
  mFlickerIntensity = p->mFlickerIntensity;
  mFlickerSecsRange = p->mFlickerSecsRange;
  mNoiseBaseScale = p->mNoiseBaseScale;
  mNoiseScaleFactor = p->mNoiseScaleFactor;
  mNoiseIntensity = p->mNoiseIntensity;
  mNoiseStationary = p->mNoiseStationary;
  mNoiseMap = p->mNoiseMap.Ptr();
  mPrevFrameThreshold = p->mPrevFrameThreshold;
  mPrevFrameDuration = p->mPrevFrameDuration;
  mEmulateFps = p->mEmulateFps;
  mHallOfTimeSolid = p->mHallOfTimeSolid;
  mHallOfTimeRate = p->mHallOfTimeRate;
  mHallOfTimeColor = p->mHallOfTimeColor;
  mHallOfTimeMix = p->mHallOfTimeMix;
  mMotionBlurWeight = p->mMotionBlurWeight;
  mMotionBlurBlend = p->mMotionBlurBlend;
  mGradientMap = p->mGradientMap.Ptr();
  mGradientMapOpacity = p->mGradientMapOpacity;
  mGradientMapIndex = p->mGradientMapIndex;
  mGradientMapStart = p->mGradientMapStart;
  mGradientMapEnd = p->mGradientMapEnd;
  mRefractMap = p->mRefractMap.Ptr();
  mRefractDist = p->mRefractDist;
  mRefractScale = p->mRefractScale;
  mRefractPanning = p->mRefractPanning;
  mRefractVelocity = p->mRefractVelocity;
  mRefractAngle = p->mRefractAngle;
  mChromaticAberrationOffset = p->mChromaticAberrationOffset;
  mDistortionScale = p->mDistortionScale;
  mVignetteColor = p->mVignetteColor;
  mVignetteIntensity = p->mVignetteIntensity;
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndPostProc::OnInterp(DataArray* msg) {
  // Arguments 2 and 3 are the two ends and 4 is the blend factor, passed on without a range check.
  // Interp copes with one or both ends missing and with a complexity carried past the limit.
  Interp(msg->Obj<RndPostProc>(2), msg->Obj<RndPostProc>(3), msg->Float(4));
  return DataNode(0);
}

// The list comes from this object's own directory.
DataNode RndPostProc::OnAllowedNormalMap(DataArray* msg) { return GetNormalMapTextures(Dir()); }

// A write to kaleidoscope_complexity also runs MendKaleidoscope, because a script could otherwise
// set it past the slice tables. interp needs a handler of its own to return a node, while select
// is a plain action.
BEGIN_HANDLERS(RndPostProc)
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_ACTION(select, Select())
  HANDLE(interp, OnInterp)
  HANDLE(allowed_normal_map, OnAllowedNormalMap)
END_HANDLERS

BEGIN_PROPSYNCS(RndPostProc)
  SYNC_PROP(bloom_color, mBloomColor)
  SYNC_PROP(bloom_threshold, mBloomThreshold)
  SYNC_PROP(bloom_intensity, mBloomIntensity)
  SYNC_PROP(luminance_map, mLuminanceMap)
  SYNC_PROP(force_current_interp, mForceCurrentInterp)
  SYNC_COLOR_XFM_PROPS(mColorXfm)
  SYNC_PROP(num_levels, mNumLevels)
  SYNC_PROP(min_intensity, mMinIntensity)
  SYNC_PROP_MODIFY(kaleidoscope_complexity, mKaleidoscopeComplexity, MendKaleidoscope())
  SYNC_PROP(kaleidoscope_size, mKaleidoscopeSize)
  SYNC_PROP(kaleidoscope_angle, mKaleidoscopeAngle)
  SYNC_PROP(kaleidoscope_radius, mKaleidoscopeRadius)
  SYNC_PROP(kaleidoscope_flipUVs, mKaleidoscopeFlipUVs)
  SYNC_PROP(flicker_intensity, mFlickerIntensity)
  SYNC_PROP(flicker_secs_range, mFlickerSecsRange)
  SYNC_PROP(noise_base_scale, mNoiseBaseScale)
  SYNC_PROP(noise_intensity, mNoiseIntensity)
  SYNC_PROP(noise_stationary, mNoiseStationary)
  SYNC_PROP(noise_map, mNoiseMap)
  SYNC_PROP(threshold, mPrevFrameThreshold)
  SYNC_PROP(duration, mPrevFrameDuration)
  SYNC_PROP(emulate_fps, mEmulateFps)
  SYNC_PROP(hall_of_time_solid, mHallOfTimeSolid)
  SYNC_PROP(hall_of_time_rate, mHallOfTimeRate)
  SYNC_PROP(hall_of_time_color, mHallOfTimeColor)
  SYNC_PROP(hall_of_time_mix, mHallOfTimeMix)
  SYNC_PROP(motion_blur_weight, mMotionBlurWeight)
  SYNC_PROP(motion_blur_blend, mMotionBlurBlend)
  SYNC_PROP(gradient_map, mGradientMap)
  SYNC_PROP(gradient_map_opacity, mGradientMapOpacity)
  SYNC_PROP(gradient_map_index, mGradientMapIndex)
  SYNC_PROP(gradient_map_start, mGradientMapStart)
  SYNC_PROP(gradient_map_end, mGradientMapEnd)
  SYNC_PROP(refract_map, mRefractMap)
  SYNC_PROP(refract_dist, mRefractDist)
  SYNC_PROP(refract_scale, mRefractScale)
  SYNC_PROP(refract_panning, mRefractPanning)
  SYNC_PROP(refract_velocity, mRefractVelocity)
  SYNC_PROP(refract_angle, mRefractAngle)
  SYNC_PROP(chromatic_aberration_offset, mChromaticAberrationOffset)
  SYNC_PROP(distortion_scale, mDistortionScale)
  SYNC_PROP(vignette_color, mVignetteColor)
  SYNC_PROP(vignette_intensity, mVignetteIntensity)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
