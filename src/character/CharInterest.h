// CharInterest: a point a character's eyes may choose to look at, with the rules for being looked
// at: the view cone it needs, how much it is preferred, how long a look at it lasts and how long
// before it may be chosen again, its categories, its dart rules and its minimum target distance.
#pragma once

#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharEyeDartRuleset;
class Rand;

// The gaze's random numbers (the scores' spread, the looks' distances, the darts, the look-ats'
// jitter) come from a generator of their own: what the band looks at, which starts with whenever
// the band has loaded, must not shift the program's shared sequence, which the automatic players'
// seeded timing errors follow.
Rand& CharGazeRand();

// A bit-set property: the whole int32 when the path ends at it; otherwise the next element names
// one mask, as an int or as "BIT_" and the name of a script macro holding the mask. Get yields
// whether any of the mask's bits is set; every other operation sets them or clears them.
bool CharSyncBitFlags(int& flags, DataNode& val, DataArray* path, int i, PropOp op);

class CharInterest : public RndTransformable {
  OBJ_CLASS(CharInterest)

  CharInterest();

  // Revision 6: the object and transform parts, the five timing floats, the dart rules' name,
  // the categories and the minimum distance override. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A red sphere and the name where it is, and the dart radii of its rules.
  void Highlight() override;

  void SyncMaxViewAngle();
  // Whether it lies within its cone about the (unit) direction seen from the position.
  bool IsWithinViewCone(const Vector3& position, const Vector3& direction) const;
  // Categorised, and every category of it set in flags.
  bool IsMatchingFilterFlags(int flags) const;
  // The selection's score; negative when it may not be chosen.
  float ComputeScore(const Vector3& headAxis, const Vector3& headPos, const Vector3& lookDir, float invMaxDistSq,
                     int filterFlags, bool allowUncategorised);

  CharEyeDartRuleset* GetDartRulesetOverride() const { return mDartRulesetOverride; }
  void SetDartRulesetOverride(CharEyeDartRuleset* r);
  float MaxViewAngle() const { return mMaxViewAngle; }
  void SetMaxViewAngle(float degrees) { mMaxViewAngle = degrees, SyncMaxViewAngle(); }
  float MaxViewAngleCos() const { return mMaxViewAngleCos; }
  float Priority() const { return mPriority; }
  float MinLookTime() const { return mMinLookTime; }
  float MaxLookTime() const { return mMaxLookTime; }
  float RefractoryPeriod() const { return mRefractoryPeriod; }
  int CategoryFlags() const { return mCategoryFlags; }
  bool OverridesMinTargetDist() const { return mOverridesMinTargetDist; }
  float MinTargetDistOverride() const { return mMinTargetDistOverride; }
  void SetPriority(float p) { mPriority = p; }
  void SetLookTimes(float lo, float hi) { mMinLookTime = lo, mMaxLookTime = hi; }
  void SetRefractoryPeriod(float s) { mRefractoryPeriod = s; }
  void SetCategoryFlags(int flags) { mCategoryFlags = flags; }
  void SetMinTargetDistOverride(bool on, float dist) { mOverridesMinTargetDist = on, mMinTargetDistOverride = dist; }

 private:
  float mMaxViewAngle;  // degrees
  float mPriority;
  float mMinLookTime;
  float mMaxLookTime;
  float mRefractoryPeriod;
  ObjPtr<CharEyeDartRuleset> mDartRulesetOverride;
  int mCategoryFlags;
  bool mOverridesMinTargetDist;
  float mMinTargetDistOverride;
  float mMaxViewAngleCos;
};
