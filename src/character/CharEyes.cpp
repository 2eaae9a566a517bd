// CharEyes: the frame of the eyes (look decision, target, darts, blinks, lids, status line), the
// gaze rules, and the stored form.
#include "character/CharEyes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/CharDriver.h"
#include "character/CharFaceServo.h"
#include "character/CharInterest.h"
#include "character/CharLookAt.h"
#include "character/CharWeightSetter.h"
#include "math/Rand.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "render/RndOverlay.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "ui/PanelDir.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Steers the target that a character's eyes follow. Each Poll watches for blinks and head turns,
// lets LookDecision call NextLook when a new look is due, runs the darts, moves the first eye's
// target, then polls the eyes and fits the lids to them. mTargetPoint is the state these steps
// share; during a procedural blink it keeps the old place while mPendingTarget holds the new one,
// until the lids have closed. A focus interest is tried before the scored ones, and a random point
// ahead of the head serves when neither fits. Enter resets the frame state, also when time runs
// backwards.
const uint32_t kCharEyesRev = 17;
constexpr float kEyesDegToRad = 0.0174532924f;
constexpr float kEyesRadToDeg = 57.29578f;
constexpr float kEyesMaxAng = 30;
constexpr float kEyesMinLook = 1;
constexpr float kEyesMaxLook = 3;
constexpr float kEyesRateSmoothing = 0.1f;
constexpr float kEyesFocusDelay = 0.4f;
constexpr float kEyesFilterDelay = 0.25f;
constexpr float kEyesHeadTurnGain = 45;
constexpr float kEyesFirstDartDelay = 0.2f;
constexpr float kEyesDartScaleFloor = 0.1f;
// Closing and opening add up to the end, 0.115 + 0.185 = 0.3 s. If one changes alone, the lid
// weight jumps or the blink is cut short.
constexpr float kEyesBlinkClose = 0.115f;
constexpr float kEyesBlinkOpen = 0.185f;
constexpr float kEyesBlinkEnd = 0.3f;
// Natural and procedural blinks are counted together over this many seconds. At the budget of 9 no
// more procedural ones start, though natural ones go on counting.
constexpr float kEyesBlinkWindow = 15;
constexpr int kEyesBlinkBudget = 9;
constexpr float kEyesBlinkSpacing = 0.6f;
constexpr float kEyesBlinkGate = 0.5f;
// Compared with the dot product of two unit directions, where smaller means further apart, so gaze
// shifts under 10 degrees get no blink.
constexpr float kEyesBlinkJump = 0.984808f;  // cos 10°

float EyesNow() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo); }

Vector3 EyesUnit(const Vector3& v) {
  Vector3 u;
  Normalize(v, u);
  return u;
}

}  // namespace

bool PropSync(CharEyes::EyeDesc& e, DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  if (_i == _prop->Size()) return true;
  const Symbol _sym = Cvn::PathKey(_prop, _i);
  SYNC_PROP(eye, e.mEye)
  SYNC_PROP(upper_lid, e.mUpperLid)
  SYNC_PROP(lower_lid, e.mLowerLid)
  return false;
}

bool PropSync(CharEyes::CharInterestState& s, DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  if (_i == _prop->Size()) return true;
  const Symbol _sym = Cvn::PathKey(_prop, _i);
  SYNC_PROP(interest, s.mInterest)
  return false;
}

CharEyes::EyeDesc::EyeDesc(Cvn::Object* owner) : mEye(owner), mUpperLid(owner), mLowerLid(owner) {}

CharEyes::CharInterestState::CharInterestState(Cvn::Object* owner) : mInterest(owner) {}

// ---- Interest states ----------------------------------------------------------------------------

void CharEyes::CharInterestState::BeginRefractoryPeriod() { mRefractoryStart = EyesNow(); }

bool CharEyes::CharInterestState::IsInRefractoryPeriod() const {
  // A negative start means that no period has begun.
  if (!mInterest || mRefractoryStart < 0) return false;
  return EyesNow() - mRefractoryStart < mInterest->RefractoryPeriod();
}

// ---- Set-up -------------------------------------------------------------------------------------

CharEyes::CharEyes()
    : mMinTargetDist(35),
      mUpperLidTrackPos(1),
      mUpperLidTrackNeg(1),
      mLowerLidTrackXPos(0.75f),
      mLowerLidTrackYPos(0),
      mLowerLidTrackXNeg(0.75f),
      mLowerLidTrackYNeg(0),
      mFirstCategoryUpOffset(0),
      mFirstCategoryUpOffsetByDistance(false),
      mFirstCategorySideFactor(0),
      mEyes(this),
      mInterests(this),
      mFaceServo(this),
      mCameraWeight(this),
      mDefaultCategories(0),
      mViewDirection(this),
      mHeadLookAt(this),
      mMaxExtrapolation(0.65f * kEyesMaxAng),
      mTargetPoint(0, 0, 0),
      mPendingTarget(0, 0, 0),
      mFilter(0),
      mPrevHeadForward(0, 0, 0),
      mPrevHeadDot(1),
      mLookTimer(0),
      mDefaultConeCos(std::cos(kEyesMaxAng * kEyesDegToRad)),
      mHeadDotRate(0),
      mPrevBlinkWeight(-1),
      mBlinkArmed(false),
      mLastNaturalBlink(-1),
      mBlinksInWindow(0),
      mBlinkWindowTimer(-1),
      mMinDistClamped(false),
      mCurrentInterest(this),
      mFocus(this),
      mFocusPriority(-1),
      mFocusChanged(false),
      mFilterChanged(false),
      mPrevHeadLookAtWeight(0),
      mDartSequenceActive(false),
      mDartTimer(-1),
      mDartsLeft(-1),
      mDartOffset(0, 0, 0),
      mProceduralBlinkActive(false),
      mProceduralBlinkStart(-1),
      mStatus(RndOverlay::Find(Symbol("eye_status"), false)) {}

CharEyes::~CharEyes() {}

void CharEyes::SetFaceServo(CharFaceServo* f) { mFaceServo = f; }
void CharEyes::SetCameraWeight(CharWeightSetter* w) { mCameraWeight = w; }
void CharEyes::SetHeadLookAt(CharLookAt* l) { mHeadLookAt = l; }
void CharEyes::SetViewDirection(RndTransformable* t) { mViewDirection = t; }

void CharEyes::AddInterestObject(CharInterest* interest) {
  if (!interest) return;
  // There is no check for duplicates: an interest added twice gets two entries, each with its own
  // refractory start.
  mInterests.push_back(mInterests.MakeElem());
  mInterests.back().mInterest = interest;
}

bool CharEyes::SetFocusInterest(CharInterest* interest, int priority) {
  // An equal priority may take over; a lower one is refused, and that goes for clearing too. With
  // a focus held at 5, a null at 3 returns false and changes nothing.
  if (mFocus && mFocusPriority > priority) return false;
  if (interest != mFocus.Ptr()) {
    mFocus = interest;
    mFocusChanged = true;
  }
  // The priority is updated even when the interest stays the same, which by itself asks for no new
  // look.
  mFocusPriority = mFocus ? priority : -1;
  return true;
}

CharInterest* CharEyes::GetCurrentInterest() const {
  // A focus is reported as soon as it is set, even if the eyes have not turned to it yet.
  if (mFocus) return mFocus;
  return mCurrentInterest;
}

void CharEyes::SetFilterFlags(int flags) {
  mFilter = flags;
  // Set even when the flags are unchanged, so each call leads LookDecision to a new look once the
  // present one has lasted 0.25 s.
  mFilterChanged = true;
}

RndTransformable* CharEyes::GetHead() const {
  // A set view direction comes first; otherwise the head is the parent of the first eye's source.
  // The result can be null, which makes Poll do nothing.
  if (mViewDirection) return mViewDirection;
  if (mEyes.empty() || !mEyes.front().mEye) return nullptr;
  RndTransformable* s = mEyes.front().mEye->GetSource();
  return s ? s->TransParent() : nullptr;
}

RndTransformable* CharEyes::GetTarget() const {
  if (mEyes.empty() || !mEyes.front().mEye) return nullptr;
  // The first eye's target is the one that gets moved, so the other eyes follow it just when they
  // share it.
  return mEyes.front().mEye->Target();
}

bool CharEyes::EitherEyeClamped() const {
  for (const EyeDesc& e : mEyes) {
    if (e.mEye && e.mEye->Clamped()) return true;
  }
  return false;
}

bool CharEyes::HeadWeightRising() const {
  if (!mHeadLookAt) return false;
  const float w = mHeadLookAt->EffectiveWeight();
  // Compared with the weight at the last poll, so a look-at that holds a steady weight does not
  // count.
  return w > 0 && w > mPrevHeadLookAtWeight;
}

void CharEyes::Enter() {
  // The focus, the current interest and the target point are not reset here, so they carry over
  // when Poll calls this.
  mLookTimer = 0;
  mHeadDotRate = 0;
  mPrevHeadForward.Zero();
  mPrevHeadDot = 1;
  mPrevBlinkWeight = -1;
  mBlinkArmed = mDartSequenceActive = mProceduralBlinkActive = mMinDistClamped = false;
  mFilterChanged = mFocusChanged = false;
  mDartTimer = -1;
  mDartsLeft = -1;
  mProceduralBlinkStart = mBlinkWindowTimer = mLastNaturalBlink = -1;
  mBlinksInWindow = 0;
  mPrevHeadLookAtWeight = 0;
  // A filter set through SetFilterFlags gives way to the default categories on every entry.
  mFilter = mDefaultCategories;
  // Without this seed the first look would compare the head's direction with a zero vector and
  // take it for a huge turn.
  if (RndTransformable* head = GetHead()) mPrevHeadForward = EyesUnit(head->WorldXfm().m.y);
  for (EyeDesc& e : mEyes) {
    if (e.mEye) e.mEye->Enter();
  }
  for (CharInterestState& s : mInterests) s.ResetState();
  RndPollable::Enter();
}

void CharEyes::Exit() {
  mFocus = nullptr;
  mFocusPriority = -1;
  // Drops the loaded interests along with the added ones.
  mInterests.clear();
  for (EyeDesc& e : mEyes) {
    if (e.mEye) e.mEye->Exit();
  }
  RndPollable::Exit();
}

void CharEyes::ListPollChildren(std::list<RndPollable*>& children) const {
  for (const EyeDesc& e : mEyes) {
    if (e.mEye) children.push_back(e.mEye);
  }
}

void CharEyes::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  for (CharInterestState& s : mInterests) {
    // Interests that live in another directory are left out of the dependencies.
    if (s.mInterest && s.mInterest->Dir() == Dir()) changedBy.push_back(s.mInterest);
  }
  if (!mEyes.empty()) {
    changedBy.push_back(GetHead());
    change.push_back(GetTarget());
  }
  if (mHeadLookAt) changedBy.push_back(mHeadLookAt);
}

void CharEyes::Replace(Cvn::Object* from, Cvn::Object* to) {
  CharWeightable::Replace(from, to);
  for (auto it = mEyes.begin(); it != mEyes.end();) {
    if (it->mEye.TargetObj() == from) {
      it->mEye = dynamic_cast<CharLookAt*>(to);
      // A replacement that is null or of another type removes the entry. erase already gives the
      // next position, so the increment must be skipped.
      if (!it->mEye) {
        it = mEyes.erase(it);
        continue;
      }
    }
    ++it;
  }
  for (auto it = mInterests.begin(); it != mInterests.end();) {
    if (it->mInterest.TargetObj() == from) {
      it->mInterest = dynamic_cast<CharInterest*>(to);
      if (!it->mInterest) {
        it = mInterests.erase(it);
        continue;
      }
    }
    ++it;
  }
}

// ---- The frame ----------------------------------------------------------------------------------

void CharEyes::Poll() {
  RndTransformable* head = GetHead();
  if (mEyes.empty() || !head) return;
  const float dt = TheTaskMgr.DeltaSeconds();
  // With the clock turned back, the timers and last-frame values no longer fit, so the state is
  // reset and the frame skipped.
  if (dt < 0) {
    Enter();
    return;
  }
  // A weight above 0 holds back new looks and makes MoveTarget blend towards the camera instead of
  // the gaze point.
  const float camera = mCameraWeight ? mCameraWeight->EffectiveWeight() : 0;
  mLookTimer += dt;

  const float blink = mFaceServo ? mFaceServo->BlinkWeightLeft() : 0;
  bool blinked = false;
  // A natural blink counts once, as the weight starts to fall from its peak. Polls of 0.1, 0.9 and
  // 0.85 arm it, pass 0.8 and count it on the third; a following 0.7 is ignored until the weight
  // has dropped below 0.3 again.
  if (blink < 0.3f) {
    mBlinkArmed = true;
  } else if (mBlinkArmed && mPrevBlinkWeight > 0.8f && blink < mPrevBlinkWeight) {
    mBlinkArmed = false;
    mBlinksInWindow++;
    mLastNaturalBlink = EyesNow();
    blinked = true;
  }
  mPrevBlinkWeight = blink;

  const Transform& hw = head->WorldXfm();
  const Vector3 forward = EyesUnit(hw.m.y);
  // The cosine of the angle between the head's forward axis and the target as it stood before this
  // frame's decision, clamped because rounding can push it past 1.
  const float headDot = std::clamp(Dot(EyesUnit(mTargetPoint - hw.v), forward), -1.0f, 1.0f);
  LookDecision(headDot, blinked, camera);
  // Saved after LookDecision, which compares this frame with the last; saved earlier, the rate and
  // the head's turn would always come out as no change.
  mPrevHeadDot = headDot;
  mPrevHeadForward = EyesUnit(head->WorldXfm().m.y);
  mPrevHeadLookAtWeight = mHeadLookAt ? mHeadLookAt->EffectiveWeight() : 0;

  DartUpdate();
  if (mCurrentInterest) {
    // Following the interest during a procedural blink would move the eyes to the new place before
    // the lids have closed.
    if (!mProceduralBlinkActive) mTargetPoint = mCurrentInterest->WorldXfm().v;
    EnforceMinimumTargetDistance(head->WorldXfm().v, mTargetPoint, mTargetPoint);
  }
  if (GetTarget()) MoveTarget(camera, blink);
  ProceduralBlinkUpdate();
  // The target must be in place before the eyes turn to it, and MoveLids comes later because it
  // reads the rotation of the eyes' sources.
  for (EyeDesc& e : mEyes) {
    if (e.mEye) e.mEye->Poll();
  }
  MoveLids(blink);
  WriteStatus();
}

void CharEyes::LookDecision(float headDot, bool blinked, float camera) {
  // A running average of the change per poll. From a rate of 0, a fall of headDot from 0.95 to
  // 0.90 gives 0.1 × -0.05 = -0.005; below zero the head is turning away from the target.
  mHeadDotRate += kEyesRateSmoothing * ((headDot - mPrevHeadDot) - mHeadDotRate);
  float lo = kEyesMinLook, hi = kEyesMaxLook, cone = mDefaultConeCos;
  if (mCurrentInterest) {
    lo = mCurrentInterest->MinLookTime();
    hi = mCurrentInterest->MaxLookTime();
    cone = mCurrentInterest->MaxViewAngleCos();
  }
  const bool inCone = headDot >= cone;
  RndTransformable* head = GetHead();
  const float t = mLookTimer;
  bool wanted = t > hi || mFocusChanged;
  // A focus the eyes are not on yet is taken up after 0.4 s if it lies in the view cone, or
  // without delay or cone test while the head look-at gains weight.
  if (!wanted && mFocus && mFocus.Ptr() != mCurrentInterest.Ptr()) {
    wanted = (t > kEyesFocusDelay && mFocus->IsWithinViewCone(head->WorldXfm().v, EyesUnit(head->WorldXfm().m.y))) ||
             HeadWeightRising();
  }
  if (!wanted) wanted = mFilterChanged && t > kEyesFilterDelay;
  // Past the minimum time a blink is enough for a change. Otherwise the head must be turning away
  // while the target is outside the cone or an eye is at its limit.
  if (!wanted) wanted = t > lo && (blinked || (mHeadDotRate < 0 && (!inCone || EitherEyeClamped())));
  // NextLook clears the two change flags, so a request made while the camera has weight waits
  // until that weight is 0.
  if (wanted && camera == 0) NextLook();
}

void CharEyes::NextLook() {
  RndTransformable* head = GetHead();
  if (!head) return;
  const Vector3 oldTarget = mTargetPoint;
  const Transform hw = head->WorldXfm();
  const Vector3 d0 = EyesUnit(hw.m.y);

  // A focus bypasses the scoring, the filter and the refractory period. One that is out of view
  // falls through to the general look below, even if setting it caused this call.
  if (mFocus && (mFocus->IsWithinViewCone(hw.v, d0) || HeadWeightRising())) {
    mTargetPoint = mFocus->WorldXfm().v;
    mCurrentInterest = mFocus.Ptr();
    if (CharEyeDartRuleset* r = mFocus->GetDartRulesetOverride()) {
      // The rules are copied, so later edits to the ruleset object show up at the next look that
      // uses it.
      mDartRules = r->Data();
    } else {
      mDartRules.ClearToDefaults();
    }
  } else {
    Vector3 delta = (d0 - mPrevHeadForward) * kEyesHeadTurnGain;
    // The head's turn since the last poll is extended ahead, and its length is capped by a tangent
    // because d0 has length 1. At the default 19.5 degrees the cap is about 0.354, which turns the
    // direction by 19.5 degrees when delta is square to d0.
    const float limit = std::tan(mMaxExtrapolation * kEyesDegToRad);
    const float len = Length(delta);
    if (len > limit && len > 0) delta = delta * (limit / len);
    // The random factor puts the point 240 to 1200 times the length of d0 + delta away.
    Vector3 v = (d0 + delta) * (12 * CharGazeRand().Float(20, 100));
    mTargetPoint = hw.v + v;
    if (RndTransformable* self = dynamic_cast<RndTransformable*>(Dir())) {
      const float ground = self->WorldXfm().v.z;
      if (mTargetPoint.z < ground && v.z != 0) {
        // Shortens the ray so that it ends on the ground with its direction unchanged. With the
        // head at height 60, the ground at 0 and the point at -40, the factor is -60 / -100 = 0.6.
        v = v * ((ground - hw.v.z) / (mTargetPoint.z - hw.v.z));
        mTargetPoint = hw.v + v;
      }
    }
    if (mInterests.empty()) {
      mCurrentInterest = nullptr;
      mDartRules.ClearToDefaults();
    } else {
      float maxDistSq = 0;
      for (CharInterestState& s : mInterests) {
        if (s.mInterest) maxDistSq = std::max(maxDistSq, DistanceSquared(s.mInterest->WorldXfm().v, hw.v));
      }
      // Guards the division below: when the list has just null pointers, or interests at the
      // head's own position, the distance stays 0 and nothing is scored.
      if (maxDistSq > 0) {
        const Vector3 look = EyesUnit(mTargetPoint - hw.v);
        CharInterestState* best = nullptr;
        float bestScore = -1;
        for (CharInterestState& s : mInterests) {
          // The present interest cannot follow itself. With a single interest already being looked
          // at, no candidate is left and the next look is a general one.
          if (!s.mInterest || s.mInterest.Ptr() == mCurrentInterest.Ptr() || s.IsInRefractoryPeriod()) continue;
          const float score = s.mInterest->ComputeScore(hw.m.y, hw.v, look, 1 / maxDistSq, mFilter,
                                                        mFilter == mDefaultCategories);
          // A negative score rules an interest out, and on a tie the earlier entry wins.
          if (score >= 0 && score > bestScore) {
            best = &s;
            bestScore = score;
          }
        }
        if (best) {
          mTargetPoint = best->mInterest->WorldXfm().v;
          mCurrentInterest = best->mInterest.Ptr();
          if (CharEyeDartRuleset* r = best->mInterest->GetDartRulesetOverride()) {
            mDartRules = r->Data();
          } else {
            mDartRules.ClearToDefaults();
          }
          // The period starts when the interest is picked, so the time spent looking at it counts.
          // Looks at a focus do not start one.
          best->BeginRefractoryPeriod();
        } else {
          mCurrentInterest = nullptr;
          mDartRules.ClearToDefaults();
        }
      }
    }
  }

  mLookTimer = 0;
  mHeadDotRate = 0;
  mFilterChanged = mFocusChanged = false;
  mDartSequenceActive = false;
  // DartUpdate runs this down before it may open a sequence, which gives the eyes time to settle
  // on the new target.
  mDartTimer = kEyesFirstDartDelay;
  mDartsLeft = -1;

  const float now = EyesNow();
  // A large gaze jump is covered by a blink, unless one is already running, the budget is spent, a
  // natural blink came within the last 0.6 s or the lids are already half closed.
  if (!mProceduralBlinkActive && mFaceServo && mBlinksInWindow < kEyesBlinkBudget &&
      now - mLastNaturalBlink > kEyesBlinkSpacing && mPrevBlinkWeight < kEyesBlinkGate &&
      Dot(EyesUnit(oldTarget - hw.v), EyesUnit(mTargetPoint - hw.v)) < kEyesBlinkJump) {
    mProceduralBlinkActive = true;
    mProceduralBlinkStart = now;
    mBlinksInWindow++;
    mPendingTarget = mTargetPoint;
    mTargetPoint = oldTarget;
  }
}

void CharEyes::EnforceMinimumTargetDistance(const Vector3& origin, const Vector3& point, Vector3& out) {
  mMinDistClamped = false;
  float m = mMinTargetDist;
  if (mCurrentInterest && mCurrentInterest->OverridesMinTargetDist()) m = mCurrentInterest->MinTargetDistOverride();
  // Taken before out is written, because callers pass the same vector as point and out. When the
  // point is far enough away, out is left untouched.
  const Vector3 d = point - origin;
  if (Length(d) < m) {
    // The direction is kept: with a minimum of 35, a point 10 units away moves out to 35 on the
    // same line.
    out = origin + EyesUnit(d) * m;
    mMinDistClamped = true;
  }
}

void CharEyes::DartUpdate() {
  // One timer serves three waits: before the first dart, between darts, and between sequences.
  mDartTimer -= TheTaskMgr.DeltaSeconds();
  const EyeDartRulesetData& r = mDartRules;
  if (mDartSequenceActive && mDartTimer < 0) {
    // The count leaves out the first dart. A draw of 2 gives three offsets, and the third expiry
    // after the start takes it below 0 and ends the sequence.
    if (--mDartsLeft < 0) {
      mDartSequenceActive = false;
      mDartTimer = CharGazeRand().Float(r.mMinSecsBetweenSequences, r.mMaxSecsBetweenSequences);
    } else {
      mDartTimer = CharGazeRand().Float(r.mMinSecsBetweenDarts, r.mMaxSecsBetweenDarts);
      mDartOffset = GenerateDartOffset();
    }
  }
  // The timer stays below 0 while the eyes are still on their way or a blink is running, so the
  // sequence opens at the first poll that meets both conditions.
  if (!mDartSequenceActive && mDartTimer < 0 && EyesOnTarget(r.mOnTargetAngleThresh) && !mProceduralBlinkActive) {
    mDartSequenceActive = true;
    mDartsLeft = r.DrawDartCount();
    mDartTimer = CharGazeRand().Float(r.mMinSecsBetweenDarts, r.mMaxSecsBetweenDarts);
    mDartOffset = GenerateDartOffset();
  }
}

Vector3 CharEyes::GenerateDartOffset() {
  float lo = mDartRules.mMinRadius, hi = mDartRules.mMaxRadius;
  RndTransformable* head = GetHead();
  if (head && mDartRules.mScaleWithDistance && mDartRules.mReferenceDistance > kEyesDartScaleFloor) {
    // Keeps darts about the same size as an angle: at 140 units with a reference of 70 the factor
    // is 2, and radii of 0.5 to 3 become 1 to 6. The floor on the reference keeps the division
    // from blowing up.
    const float f = Distance(mTargetPoint, head->WorldXfm().v) / mDartRules.mReferenceDistance;
    lo *= f;
    hi *= f;
  }
  float c[3];
  for (float& v : c) {
    // Size and sign are drawn for each axis separately, so the radius bounds an axis and not the
    // whole offset. With a maximum of 3 the offset can be nearly 5.2 long.
    const float sign = CharGazeRand().Float(0, 1) > 0.5f ? 1.0f : -1.0f;
    v = CharGazeRand().Float(lo, hi) * sign;
  }
  return Vector3(c[0], c[1], c[2]);
}

bool CharEyes::EyesOnTarget(float threshold) {
  for (EyeDesc& e : mEyes) {
    RndTransformable* s = e.mEye ? e.mEye->GetSource() : nullptr;
    if (!s) continue;
    Vector3 a = s->WorldXfm().m.y, d = mTargetPoint - s->WorldXfm().v;
    // Height is left out, so the angle compares headings alone and an eye that is too high or too
    // low still passes.
    a.z = d.z = 0;
    const float len = Length(a) * Length(d);
    // A zero length, as with a target straight above the eye, counts as an angle of 0. The clamp
    // keeps rounding from taking acos out of its range.
    const float angle = len > 0 ? std::acos(std::clamp(Dot(a, d) / len, -1.0f, 1.0f)) * kEyesRadToDeg : 0;
    if (angle > threshold) return false;
  }
  return true;
}

void CharEyes::ProceduralBlinkUpdate() {
  mBlinkWindowTimer -= TheTaskMgr.DeltaSeconds();
  // The windows follow one another instead of sliding. The timer starts at -1, so the first poll
  // opens one.
  if (mBlinkWindowTimer < 0) {
    mBlinksInWindow = 0;
    mBlinkWindowTimer = kEyesBlinkWindow;
  }
  if (!mFaceServo || !mProceduralBlinkActive) return;
  const float t = EyesNow() - mProceduralBlinkStart;
  float w = 0;
  if (t < kEyesBlinkClose) {
    // The lids start slowly and then shut fast: halfway through the closing time the weight is
    // about 0.07.
    w = std::pow(std::clamp(t / kEyesBlinkClose, 0.0f, 1.0f), 3.76f);
  } else {
    if (t < kEyesBlinkEnd) {
      const float x = std::clamp(1 - (t - kEyesBlinkClose) / kEyesBlinkOpen, 0.0f, 1.0f);
      // x runs from 1 down to 0, which takes the weight from 1 through 0.5 at the midpoint to 0 in
      // a smooth curve.
      w = 0.5f - 0.5f * std::sin(kPi * x + kPi / 2);
    } else {
      mProceduralBlinkActive = false;
    }
    // Reached on each poll once the closing time is over, the last one included, so a frame long
    // enough to skip the whole opening still brings in the new target.
    mTargetPoint = mPendingTarget;
  }
  // The poll that ends the blink sends a weight of 0; without it the servo would keep the last
  // partial weight.
  mFaceServo->SetProceduralBlinkWeight(w);
}

void CharEyes::MoveTarget(float camera, float blink) {
  RndTransformable* target = GetTarget();
  RndTransformable* head = GetHead();
  Transform xfm = target->WorldXfm();
  if (camera > 0) {
    RndCam* cam = nullptr;
    static const Symbol sWorld("world");
    DataNode* world = DataVariable(sWorld);
    if (PanelDir* p = world && world->Type() == kDataObject ? dynamic_cast<PanelDir*>(world->GetObj()) : nullptr) {
      cam = p->Cam();
    }
    // The world panel's camera comes first, then the current one, then the renderer's default.
    // With none of them the target stays where it is.
    if (!cam) cam = RndCam::sCurrent;
    if (!cam && TheRnd) cam = TheRnd->DefaultCam();
    if (!cam) return;
    // The blend starts from where the target is now, so a weight of 0.5 held over several polls
    // closes half of the remaining gap each time, unless something else moves the target.
    xfm.v = xfm.v + (cam->WorldXfm().v - xfm.v) * camera;
    target->SetWorldXfm(xfm);
    return;
  }
  Vector3 aim = mTargetPoint;
  const Transform& hw = head->WorldXfm();
  if (mDartSequenceActive) {
    aim = aim + mDartOffset;
    // A dart can bring the point too close again. This call also resets mMinDistClamped, which
    // then describes the darted point.
    EnforceMinimumTargetDistance(hw.v, aim, aim);
  }
  if (mCurrentInterest && (mCurrentInterest->CategoryFlags() & 1)) {
    float u = mFirstCategoryUpOffset;
    // At 75 units the offset applies unscaled. An offset of 2 at 150 units makes u 4, and the aim
    // rises by 8.
    if (mFirstCategoryUpOffsetByDistance) u *= Distance(mTargetPoint, hw.v) / 75;
    aim.z += 2 * u;
    if (mFirstCategorySideFactor > 0) {
      // The target's distance along the head's x axis, measured without the dart. A factor of 1
      // takes all of it out of the aim, 0.5 takes half.
      const float x = Dot(hw.m.x, mTargetPoint - hw.v);
      aim = aim - hw.m.x * (mFirstCategorySideFactor * x);
    }
  }
  const float w = EffectiveWeight();
  if (w == 0) return;
  if (w == 1) {
    xfm.v = aim;
  } else {
    xfm.v = xfm.v + (aim - xfm.v) * w;
  }
  target->SetWorldXfm(xfm);
}

void CharEyes::MoveLids(float blink) {
  static const Symbol sNoLids("no_lids");
  const DataNode* noLids = DataVariable(sNoLids);
  if (noLids && noLids->Type() == kDataInt && noLids->LiteralInt() != 0) return;
  for (EyeDesc& e : mEyes) {
    RndTransformable* s = e.mEye ? e.mEye->GetSource() : nullptr;
    if (!s) continue;
    // Lid tracking fades as the blink closes, so the two do not add up: at a blink of 0.75 a
    // quarter of it remains. The sign of g chooses between the Pos and Neg factors.
    const float g = (1 - blink) * s->LocalXfm().m.y.x;
    if (e.mUpperLid) {
      const float angle = -g * (g >= 0 ? mUpperLidTrackPos : mUpperLidTrackNeg);
      // Both lids are changed relative to their present local transform, so this relies on the lid
      // bones being posed afresh each frame; otherwise the changes would pile up.
      Transform& l = e.mUpperLid->DirtyLocalXfm();
      Cvn::Matrix3 m;
      RotateAboutZ(l.m, angle, m);
      l.m = m;
    }
    if (e.mLowerLid) {
      Transform& l = e.mLowerLid->DirtyLocalXfm();
      l.v.x += g * (g >= 0 ? mLowerLidTrackXPos : mLowerLidTrackXNeg);
      l.v.y += g * (g >= 0 ? mLowerLidTrackYPos : mLowerLidTrackYNeg);
    }
  }
}

void CharEyes::WriteStatus() {
  if (!mStatus || !mStatus->Showing()) return;
  RndTransformable* head = GetHead();
  const Vector3 headPos = head->WorldXfm().v;
  mStatus->Print(MakeString("%s: ", Dir() ? Dir()->Name() : ""));
  // The comparison is by name, so a different interest with the focus's name is shown as the
  // focus.
  if (mCurrentInterest && mFocus && std::strcmp(mCurrentInterest->Name(), mFocus->Name()) == 0) {
    mStatus->Print("Look(FOC) ");
  } else if (mCurrentInterest) {
    mStatus->Print(MakeString("Look(%s) ", mCurrentInterest->Name()));
  } else {
    mStatus->Print("Look(GEN) ");
  }
  if (mFocus) {
    const bool visible = mFocus->IsWithinViewCone(headPos, EyesUnit(head->WorldXfm().m.y));
    mStatus->Print(MakeString("Foc(%s p(%d) v(%s)) ", mFocus->Name(), mFocusPriority, visible ? "t" : "f"));
  } else {
    mStatus->Print("Foc(NA) ");
  }
  mStatus->Print(MakeString("t(%.2f) ", mLookTimer));
  RndTransformable* target = GetTarget();
  // Uses the place the target really has, which includes darts, offsets and the camera blend;
  // mTargetPoint does not.
  const Vector3 looked = target ? target->WorldXfm().v : mTargetPoint;
  mStatus->Print(MakeString("Dist(%.2f) ", Distance(headPos, looked)));
  if (mProceduralBlinkActive) mStatus->Print("P Blink! ");
  if (mDartSequenceActive) mStatus->Print("Dart! ");
  if (mMinDistClamped) mStatus->Print("Close! ");
  mStatus->Print("\n");
}

// ---- Stored form --------------------------------------------------------------------------------

void CharEyes::Save(BinStream& s) {
  // The order below has to match what Load reads at revision 17. The focus, the current interest
  // and the timers are not stored.
  s << kCharEyesRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << int32_t(mEyes.size());
  for (const EyeDesc& e : mEyes) s << e.mEye << e.mUpperLid << e.mLowerLid;
  s << int32_t(mInterests.size());
  for (const CharInterestState& i : mInterests) s << i.mInterest;
  s << mFaceServo << mCameraWeight << int32_t(mDefaultCategories) << mViewDirection << mHeadLookAt;
  s << mMaxExtrapolation << mMinTargetDist << mUpperLidTrackPos << mUpperLidTrackNeg << mLowerLidTrackXPos
    << mLowerLidTrackYPos << mLowerLidTrackXNeg << mLowerLidTrackYNeg << mFirstCategoryUpOffset
    << mFirstCategorySideFactor << mFirstCategoryUpOffsetByDistance;
}

void CharEyes::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  if (rev >= 6) CharWeightable::Load(s);
  int32_t count = 0;
  s >> count;
  mEyes.clear();
  // Grown as the entries arrive, so a damaged count cannot ask for more than the stream holds.
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    mEyes.push_back(mEyes.MakeElem());
    EyeDesc& e = mEyes.back();
    s >> e.mEye;
    if (rev >= 5) {
      s >> e.mUpperLid;
      if (rev >= 7) s >> e.mLowerLid;
    }
  }
  if (rev == 3 || rev == 4) {
    char name[128];
    // The name is read to move the stream past it and then dropped.
    s.ReadString(name, sizeof(name));
  }
  mInterests.clear();
  // These revisions stored each interest as a name and a number. Both are read past, and the list
  // stays empty.
  if (rev >= 4 && rev <= 8) {
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      char name[128];
      int32_t dropped = 0;
      s.ReadString(name, sizeof(name));
      s >> dropped;
    }
  }
  if (rev >= 9) {
    s >> count;
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      mInterests.push_back(mInterests.MakeElem());
      s >> mInterests.back().mInterest;
    }
  }
  if (rev >= 5) {
    s >> mFaceServo;
  } else {
    // An older record clears the servo, while the later fields below keep the values they had.
    mFaceServo = nullptr;
  }
  if (rev >= 8) s >> mCameraWeight;
  if (rev >= 10) {
    int32_t c = 0;
    s >> c;
    mDefaultCategories = c;
  }
  if (rev >= 11) s >> mViewDirection;
  if (rev >= 12) s >> mHeadLookAt;
  if (rev >= 13) s >> mMaxExtrapolation;
  if (rev >= 14) s >> mMinTargetDist;
  if (rev >= 15) {
    s >> mUpperLidTrackPos >> mUpperLidTrackNeg >> mLowerLidTrackXPos >> mLowerLidTrackYPos >> mLowerLidTrackXNeg >>
        mLowerLidTrackYNeg;
  }
  if (rev >= 16) s >> mFirstCategoryUpOffset >> mFirstCategorySideFactor;
  if (rev >= 17) s >> mFirstCategoryUpOffsetByDistance;
}

void CharEyes::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharEyes* e = dynamic_cast<const CharEyes*>(from);
  if (!e) return;
  mEyes = e->mEyes;
  mInterests = e->mInterests;
  mFaceServo = e->mFaceServo.Ptr();
  // The head direction and look timer are the frame state that is carried over. The focus, current
  // interest, target point and filter stay as they were, and the filter takes the copied default
  // at the next Enter.
  mPrevHeadForward = e->mPrevHeadForward;
  mLookTimer = e->mLookTimer;
  mCameraWeight = e->mCameraWeight.Ptr();
  mDefaultCategories = e->mDefaultCategories;
  mViewDirection = e->mViewDirection.Ptr();
  mHeadLookAt = e->mHeadLookAt.Ptr();
  mMaxExtrapolation = e->mMaxExtrapolation;
  mMinTargetDist = e->mMinTargetDist;
  mUpperLidTrackPos = e->mUpperLidTrackPos;
  mUpperLidTrackNeg = e->mUpperLidTrackNeg;
  mLowerLidTrackXPos = e->mLowerLidTrackXPos;
  mLowerLidTrackYPos = e->mLowerLidTrackYPos;
  mLowerLidTrackXNeg = e->mLowerLidTrackXNeg;
  mLowerLidTrackYNeg = e->mLowerLidTrackYNeg;
  mFirstCategoryUpOffset = e->mFirstCategoryUpOffset;
  mFirstCategoryUpOffsetByDistance = e->mFirstCategoryUpOffsetByDistance;
  mFirstCategorySideFactor = e->mFirstCategorySideFactor;
}

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(CharEyes)
  {
    OBJ_NAME_MATCHES(add_interest) {
      mInterests.push_back(mInterests.MakeElem());
      mInterests.back().mInterest = dynamic_cast<CharInterest*>(_msg->GetObj(2));
      return DataNode(0);
    }
  }
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharEyes)
  SYNC_PROP(eyes, mEyes)
  SYNC_PROP(interests, mInterests)
  SYNC_PROP(face_servo, mFaceServo)
  SYNC_PROP(camera_weight, mCameraWeight)
  {
    OBJ_NAME_MATCHES(default_interest_categories) {
      // The categories are synced as separate bits, so the path index moves one past the
      // property's own name.
      return CharSyncBitFlags(mDefaultCategories, _val, _prop, _i + 1, _op);
    }
  }
  SYNC_PROP(view_direction, mViewDirection)
  SYNC_PROP(head_lookat, mHeadLookAt)
  SYNC_PROP(max_extrapolation, mMaxExtrapolation)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
