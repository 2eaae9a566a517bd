// CharEyes: the part of a character that decides where it looks and makes its eyes and lids
// follow. It holds the eyes (a look-at each, with optional lids), the interests it may choose
// from with their timing, a focus interest set from outside with a priority, and the category
// filter. Each frame it decides whether a look ends and picks the next target (a visible focus,
// the best-scoring interest, or a point ahead of the turning head), darts around it, hides large
// jumps of the gaze behind a procedural blink, moves the shared look target, polls its eye
// look-ats and pushes the lids after the eyes.
#pragma once

#include "character/CharEyeDartRuleset.h"
#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "math/Vec.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class CharFaceServo;
class CharInterest;
class CharLookAt;
class CharWeightSetter;
class RndOverlay;
class RndTransformable;

class CharEyes : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharEyes)

  // One eye: its look-at (the entry goes when the look-at does) and its lids.
  struct EyeDesc {
    explicit EyeDesc(Cvn::Object* owner);
    ObjOwnerPtr<CharLookAt> mEye;
    ObjPtr<RndTransformable> mUpperLid;
    ObjPtr<RndTransformable> mLowerLid;
  };
  // One interest and when the general selection last chose it (the entry goes when the interest
  // does).
  struct CharInterestState {
    explicit CharInterestState(Cvn::Object* owner);
    void ResetState() { mRefractoryStart = -1; }
    void BeginRefractoryPeriod();
    bool IsInRefractoryPeriod() const;
    ObjOwnerPtr<CharInterest> mInterest;
    float mRefractoryStart = -1;  // seconds of the raw song clock; -1 for none
  };

  CharEyes();
  ~CharEyes() override;

  // Revision 17: the object and weightable parts, the eyes, the interests, the references, the
  // default categories and the tuning floats. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Highlight() override {}
  void Enter() override;
  // Drops the focus and the interests.
  void Exit() override;
  void Poll() override;
  // The eye look-ats, which the eyes poll themselves right after moving the target.
  void ListPollChildren(std::list<RndPollable*>& children) const override;
  // Reads the interests beside it, the head and the head look-at; writes the look target.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // A null interest is ignored; one may be added twice.
  void AddInterestObject(CharInterest* interest);
  void ClearAllInterestObjects() { mInterests.clear(); }
  // False, changing nothing, while a focus of a higher priority is held. Otherwise the focus
  // becomes interest with that priority (-1 once it is none).
  bool SetFocusInterest(CharInterest* interest, int priority);
  // The focus, else what it looks at, else null.
  CharInterest* GetCurrentInterest() const;
  // The filter in force becomes flags, and is marked as changed.
  void SetFilterFlags(int flags);
  // The filter in force becomes the default categories.
  void ClearFilterFlags() { mFilter = mDefaultCategories; }
  bool EitherEyeClamped() const;
  // The head look-at's weight is above 0 and above the previous frame's.
  bool HeadWeightRising() const;
  // The view direction, else the parent of the first eye's source; null without either.
  RndTransformable* GetHead() const;
  // The first eye's look target.
  RndTransformable* GetTarget() const;

  // The gaze rules, run by Poll.
  void NextLook();
  // out (which may be point) pushed out to the minimum target distance from origin.
  void EnforceMinimumTargetDistance(const Vector3& origin, const Vector3& point, Vector3& out);
  void DartUpdate();
  Vector3 GenerateDartOffset();
  bool EyesOnTarget(float thresholdDegrees);
  void ProceduralBlinkUpdate();

  ObjVector<EyeDesc>& Eyes() { return mEyes; }
  const ObjVector<CharInterestState>& Interests() const { return mInterests; }
  CharInterest* FocusInterest() const { return mFocus; }
  CharInterest* CurrentInterest() const { return mCurrentInterest; }
  int FocusPriority() const { return mFocusPriority; }
  bool FocusChanged() const { return mFocusChanged; }
  int Filter() const { return mFilter; }
  bool FilterChanged() const { return mFilterChanged; }
  int DefaultCategories() const { return mDefaultCategories; }
  void SetDefaultCategories(int c) { mDefaultCategories = c; }
  void SetFaceServo(CharFaceServo* f);
  void SetCameraWeight(CharWeightSetter* w);
  void SetHeadLookAt(CharLookAt* l);
  void SetViewDirection(RndTransformable* t);
  const Vector3& TargetPoint() const { return mTargetPoint; }
  const EyeDartRulesetData& ActiveDartRules() const { return mDartRules; }
  bool DartSequenceActive() const { return mDartSequenceActive; }
  int DartsLeft() const { return mDartsLeft; }
  const Vector3& DartOffset() const { return mDartOffset; }
  bool ProceduralBlinkActive() const { return mProceduralBlinkActive; }
  int BlinksInWindow() const { return mBlinksInWindow; }
  float LookTimer() const { return mLookTimer; }
  bool MinDistClamped() const { return mMinDistClamped; }
  // The tuning fields no property reaches.
  float mMinTargetDist;
  float mUpperLidTrackPos, mUpperLidTrackNeg;
  float mLowerLidTrackXPos, mLowerLidTrackYPos, mLowerLidTrackXNeg, mLowerLidTrackYNeg;
  float mFirstCategoryUpOffset;
  bool mFirstCategoryUpOffsetByDistance;
  float mFirstCategorySideFactor;

 private:
  // Poll's step deciding whether the look ends.
  void LookDecision(float headDot, bool blinked, float cameraWeight);
  void MoveTarget(float cameraWeight, float blink);
  void MoveLids(float blink);
  void WriteStatus();

  ObjVector<EyeDesc> mEyes;
  ObjVector<CharInterestState> mInterests;
  ObjPtr<CharFaceServo> mFaceServo;
  ObjPtr<CharWeightSetter> mCameraWeight;
  int mDefaultCategories;
  ObjPtr<RndTransformable> mViewDirection;
  ObjPtr<CharLookAt> mHeadLookAt;
  float mMaxExtrapolation;  // degrees

  Vector3 mTargetPoint, mPendingTarget;
  int mFilter;
  Vector3 mPrevHeadForward;
  float mPrevHeadDot;
  float mLookTimer;
  float mDefaultConeCos;
  float mHeadDotRate;
  float mPrevBlinkWeight;
  bool mBlinkArmed;
  float mLastNaturalBlink;
  int mBlinksInWindow;
  float mBlinkWindowTimer;
  bool mMinDistClamped;
  ObjPtr<CharInterest> mCurrentInterest;
  ObjPtr<CharInterest> mFocus;
  int mFocusPriority;
  bool mFocusChanged;
  bool mFilterChanged;
  float mPrevHeadLookAtWeight;
  EyeDartRulesetData mDartRules;
  bool mDartSequenceActive;
  float mDartTimer;
  int mDartsLeft;
  Vector3 mDartOffset;
  bool mProceduralBlinkActive;
  float mProceduralBlinkStart;
  RndOverlay* mStatus;
};

// "eye", "upper_lid" and "lower_lid"; "interest".
bool PropSync(CharEyes::EyeDesc& e, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(CharEyes::CharInterestState& s, DataNode& val, DataArray* path, int i, PropOp op);
