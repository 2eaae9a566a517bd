// CrowdRating: the running average, its mapping onto the meter and the crowd's excitement.
#include "gameplay/CrowdRating.h"

#include <algorithm>

#include "gameplay/ConfigKeys.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Scoring.h"
#include "platform/Debug.h"
#include "script/DataArray.h"

// Keeps a weighted average of results and derives the meter's value from it. Update and
// UpdatePhrase feed Apply, which moves mRawRating; CalculateValue maps that through the range, and
// SetValue stores the outcome and writes the average back to match. The constructor reads its
// levels and range before calling Reset, because the starting value is computed from them.
CrowdRating::CrowdRating(const BandUser* user, Difficulty d)
    : mConfig(TheScoring ? TheScoring->GetCrowdConfig(d, user) : nullptr) {
  static const Symbol kLoseLevel("lose_level"), kRange("range"), kNoteWeight("note_weight"),
      kPhraseWeight("phrase_weight"), kInitialDisplayLevel("initial_display_level"), kGreatLevel("great_level"),
      kOkayLevel("okay_level"), kBadLevel("bad_level"), kWarningLevel("warning_level"), kFreeRide("free_ride");
  if (!TheScoring) TheDebug.Notify(kNoticeGame, "a crowd meter made with no scoring rules; it reads 0");
  if (mConfig) mConfig->AddRef();
  const char* path = MakeString("scoring crowd %d %s", int(d), mConfig ? mConfig->Sym(0) : Symbol());
  mLoseLevel = RequiredFloat(mConfig, kLoseLevel, path);
  if (DataArray* range = RequiredArray(mConfig, kRange, path)) {
    mRangeMin = range->Float(1);
    mRangeMax = range->Float(2);
  }
  mNoteWeight = RequiredFloat(mConfig, kNoteWeight, path);
  mPhraseWeight = RequiredFloat(mConfig, kPhraseWeight, path);
  mInitialDisplayLevel = RequiredFloat(mConfig, kInitialDisplayLevel, path);
  mGreatLevel = RequiredFloat(mConfig, kGreatLevel, path);
  mOkayLevel = RequiredFloat(mConfig, kOkayLevel, path);
  mBadLevel = RequiredFloat(mConfig, kBadLevel, path);
  mWarningLevel = RequiredFloat(mConfig, kWarningLevel, path);
  mFreeRide = RequiredFloat(mConfig, kFreeRide, path);
  mLowestValue = 1.0f;
  Reset();
}

CrowdRating::~CrowdRating() {
  if (mConfig) mConfig->Release();
}

void CrowdRating::Reset() {
  mActive = true;
  SetDisplayValue(mInitialDisplayLevel);
  mSongFraction = 0;
  // Must follow SetDisplayValue, which lowers mLowestValue to the starting value through SetValue.
  mLowestValue = 1.0f;
}

void CrowdRating::Update(float result, float scale) { Apply(result, mNoteWeight * scale); }

void CrowdRating::UpdatePhrase(float result, float scale) { Apply(result, mPhraseWeight * scale); }

void CrowdRating::Apply(float result, float weight) {
  if (SetHasNoCrowdMeter()) return;
  // With weight 0.1 and a rating of 0.5, a hit gives 0.55 and a miss 0.45. The clamp also covers a
  // scale that pushes the weight above 1.
  mRawRating = std::clamp((1.0f - weight) * mRawRating + weight * result, 0.0f, 1.0f);
  CalculateValue();
}

void CrowdRating::CalculateValue() {
  if (!mActive) return;
  float range = mRangeMax - mRangeMin;
  float v;
  // For a range of 0.2 to 0.8, a rating of 0.5 maps to 0.5. Below the minimum the value goes
  // negative; only the top is capped.
  if (mRawRating >= mRangeMax) {
    v = 1.0f;
  } else {
    // A range of no width counts as a step at its minimum.
    v = range > 0 ? (mRawRating - mRangeMin) / range : 0.0f;
  }
  // The floor also lifts the average, through SetValue, so the performer leaves the free ride
  // without a hidden deficit.
  if (CantFailYet() && v < mWarningLevel) v = mWarningLevel;
  SetValue(v);
}

void CrowdRating::SetValue(float value) {
  mValue = value;
  mLowestValue = std::min(mLowestValue, value);
  // Keeps average and value in step. With a range of 0.2 to 0.8, a rating of 0.9 is pulled back to
  // 0.8, so hits at the top store up no reserve.
  mRawRating = mRangeMin + (mRangeMax - mRangeMin) * value;
}

// With a lose level of 0.2, display 0.5 becomes value 0.6, and GetDisplayValue turns 0.6 back into
// 0.5.
void CrowdRating::SetDisplayValue(float display) { SetValue(mLoseLevel + display * (1.0f - mLoseLevel)); }

float CrowdRating::GetDisplayValue() const {
  float span = 1.0f - mLoseLevel;
  return span != 0 ? (mValue - mLoseLevel) / span : 0.0f;
}

float CrowdRating::GetThreshold(int level) const {
  switch (level) {
    case 0: return mWarningLevel;
    case 1: return mBadLevel;
    case 2: return mOkayLevel;
    case 3: return mGreatLevel;
    default: return 1.0f;
  }
}

int CrowdRating::GetExcitement() const {
  float d = GetDisplayValue();
  // The tests rely on the levels rising in this order. A display value equal to a level belongs to
  // the step above it.
  if (d < mWarningLevel) return 0;
  if (d < mBadLevel) return 1;
  if (d < mOkayLevel) return 2;
  if (d < mGreatLevel) return 3;
  return 4;
}
