// CrowdRating: one performer's crowd meter. Note and phrase results (1 a hit, 0 a miss, or a
// fraction between) move a running average; its place in the difficulty's range is the meter's
// value (0 at the bottom of the range, 1 at its top), which decides failing (below the lose level)
// and the warning; the display value maps [lose level, 1] onto [0, 1] and sets the crowd's
// excitement. Early in the song (the free ride) the value cannot fall into the warning zone.
#pragma once

#include "gameplay/GameplayTypes.h"

class BandUser;
class DataArray;

class CrowdRating {
 public:
  // The crowd entry of the user's instrument (the default entry without a user) at the
  // difficulty; a key the entry lacks is reported and counts 0.
  CrowdRating(const BandUser* user, Difficulty d);
  virtual ~CrowdRating();
  CrowdRating(const CrowdRating&) = delete;
  CrowdRating& operator=(const CrowdRating&) = delete;

  // Active, at the initial display level, at the song's start; the lowest value back to 1.
  void Reset();
  // The fraction of the song played, for the free ride.
  void Poll(float songFraction) { mSongFraction = songFraction; }
  // While inactive the meter ignores results; its value can still be set.
  void SetActive(bool active) { mActive = active; }
  bool IsActive() const { return mActive; }
  // A note's or a phrase's result; scale strengthens or weakens its weight. Nothing changes when
  // the current set has no crowd meter.
  void Update(float result, float scale);
  void UpdatePhrase(float result, float scale);
  void CalculateValue();

  void SetValue(float value);
  float GetValue() const { return mValue; }
  float GetRawRating() const { return mRawRating; }
  float GetLowestValue() const { return mLowestValue; }
  void SetDisplayValue(float display);
  float GetDisplayValue() const;

  // 0 warning, 1 bad, 2 okay, 3 great; 1 for any other level.
  float GetThreshold(int level) const;
  // 0 to 4, from the display value against the warning, bad, okay and great levels.
  virtual int GetExcitement() const;
  bool IsInWarning() const { return mValue < mWarningLevel; }
  bool IsBelowLoseLevel() const { return mValue < mLoseLevel; }
  bool CantFailYet() const { return mSongFraction <= mFreeRide; }

  float GetLoseLevel() const { return mLoseLevel; }
  // The band puts its own lose level on its performers' meters.
  void SetLoseLevel(float level) { mLoseLevel = level; }

 private:
  void Apply(float result, float weight);

  DataArray* mConfig;  // one reference held, or null
  bool mActive = false;
  float mRawRating = 0;
  float mValue = 0;
  float mLowestValue = 1.0f;
  float mSongFraction = 0;
  float mLoseLevel = 0;
  float mRangeMin = 0;
  float mRangeMax = 0;
  float mNoteWeight = 0;
  float mPhraseWeight = 0;
  float mInitialDisplayLevel = 0;
  float mGreatLevel = 0;
  float mOkayLevel = 0;
  float mBadLevel = 0;
  float mWarningLevel = 0;
  float mFreeRide = 0;
};
