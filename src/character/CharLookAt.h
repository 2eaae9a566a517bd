// CharLookAt: turns one bone (the pivot) so that the forward axis of another (the source, the
// pivot itself by default) points at a target, within yaw and pitch limits, blended by its
// weight, optionally smoothed and faded out for targets too far to the side. The eyes own one
// per eye; heads and necks have theirs.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharLookAt : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharLookAt)

  CharLookAt();

  // Revision 5: the object and weightable parts, the three references, the limits, the yaw
  // weighting, roll and jitter, the source radius. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override {}
  void Enter() override;
  void Poll() override;
  // Reads the source (or pivot) and the target; writes the pivot.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharWeightable::Replace(from, to); }

  RndTransformable* GetSource() const;
  RndTransformable* Source() const { return mSource; }
  RndTransformable* Pivot() const { return mPivot; }
  RndTransformable* Target() const { return mTarget; }
  void SetSource(RndTransformable* t) { mSource = t; }
  void SetPivot(RndTransformable* t) { mPivot = t; }
  void SetTarget(RndTransformable* t) { mTarget = t; }
  void SetMinYaw(float degrees);
  void SetMaxYaw(float degrees);
  void SetMinPitch(float degrees);
  void SetMaxPitch(float degrees);
  float MinYaw() const { return mMinYaw; }
  float MaxYaw() const { return mMaxYaw; }
  float MinPitch() const { return mMinPitch; }
  float MaxPitch() const { return mMaxPitch; }
  void SetHalfTime(float s) { mHalfTime = s; }
  void SetWeightYaw(float minDeg, float maxDeg, float speed) { mMinWeightYaw = minDeg, mMaxWeightYaw = maxDeg, mWeightYawSpeed = speed; }
  void SetAllowRoll(bool on) { mAllowRoll = on; }
  void SetSourceRadius(float degrees) { mSourceRadius = degrees; }
  void SetJitter(bool on, float pitchDeg, float yawDeg) { mJitterEnabled = on, mJitterPitch = pitchDeg, mJitterYaw = yawDeg; }
  // Whether the last poll's direction hit a limit.
  bool Clamped() const { return mClamped; }
  float YawWeight() const { return mYawWeight; }
  const Vector3& BoxMin() const { return mBoxMin; }
  const Vector3& BoxMax() const { return mBoxMax; }

 private:
  // The limits clamped to the bound, and the box a direction in the pivot's parent frame is
  // clamped into.
  void SyncLimits();

  ObjPtr<RndTransformable> mSource;
  ObjPtr<RndTransformable> mPivot;
  ObjPtr<RndTransformable> mTarget;
  float mHalfTime;
  float mMinYaw, mMaxYaw, mMinPitch, mMaxPitch;  // degrees
  float mMinWeightYaw, mMaxWeightYaw;            // degrees; a negative minimum turns it off
  float mWeightYawSpeed;                         // per second
  bool mAllowRoll;
  bool mShowRange;
  float mSourceRadius;  // degrees
  bool mJitterEnabled;
  float mJitterPitch, mJitterYaw;  // degrees

  Vector3 mPrevDir;  // x 1e30 when there is none
  float mYawWeight;
  Vector3 mSmoothedForward;
  bool mClamped;
  Vector3 mBoxMin, mBoxMax;
  bool mNoParentNoticed;
};
