// ShotTarget and CamShotFrame: what a camera shot aims at (an object, or a named part inside a
// directory such as a character's bone), and one keyframe of a shot: where the camera stands
// (in the world, under a parent or along the shot's path), what it frames and where on screen,
// its field of view, depth of field and shake, how long it holds and how it blends on.
#pragma once

#include "math/Mtx.h"
#include "math/Vec.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "util/Symbol.h"

class BinStream;
class CamShot;
class RndCam;
class RndTransformable;

class ShotTarget {
 public:
  explicit ShotTarget(Cvn::Object* owner);
  // other's entity and sub-part, held for owner.
  ShotTarget(Cvn::Object* owner, const ShotTarget& other);
  ShotTarget(const ShotTarget&) = default;
  ShotTarget& operator=(const ShotTarget& other);

  // The entity, or the transformable of the sub-part's name inside it when it is a directory
  // (null when there is none); the entity itself when it is no directory or has no sub-part.
  RndTransformable* Resolve() const;
  // Null without a sub-part, else Resolve().
  RndTransformable* GetPart() const;
  // The sub-part becomes the part's name (empty for none).
  void SetPart(RndTransformable* part);
  // A new entity drops the sub-part.
  void SetEntity(RndTransformable* entity);
  RndTransformable* Entity() const { return mEntity; }
  Symbol SubPart() const { return mSubPart; }
  bool operator==(const ShotTarget& t) const { return mEntity.Ptr() == t.mEntity.Ptr() && mSubPart == t.mSubPart; }

  // Revision 42: the entity's name, the sub-part.
  void Save(BinStream& s) const;
  // False when a stored name names no transformable of the owner's directory.
  bool Load(BinStream& s);

 private:
  ObjPtr<RndTransformable> mEntity;
  Symbol mSubPart;
};

// "entity" (a new one drops the sub-part) and "subpart" (read as the part's object).
bool PropSync(ShotTarget& t, DataNode& val, DataArray* path, int i, PropOp op);

class CamShotFrame {
 public:
  // The keyframe of the owner (its shot when the owner is one), at the defaults.
  explicit CamShotFrame(Cvn::Object* owner);
  // A copy of other's authored values for owner; the caches start unset.
  CamShotFrame(Cvn::Object* owner, const CamShotFrame& other);
  CamShotFrame(const CamShotFrame& other);
  // Takes other's authored values; this keyframe's shot stays, its caches start unset.
  CamShotFrame& operator=(const CamShotFrame& other);

  // A world offset stored as twelve zeros stands for the identity.
  static void FixZeroOffset(Transform& xfm);
  // Every field of revision 42.
  void Save(BinStream& s) const;
  // The record as the shot revision rev wrote it. False when a stored target names nothing.
  bool Load(BinStream& s, int rev);

  // Samples where the targets and the parent are now.
  void UpdateTarget();
  // The mean world position of the targets that resolve; the origin when none does.
  void GetCurrentTargetPosition(Vector3& out) const;
  bool HasTargets() const;
  // As many targets, each one among the other's.
  bool SameTargets(const CamShotFrame& other) const;
  // The camera transform of this keyframe: offset, path, parent, height clamp, and with look the
  // aim at the filtered target point and the shift to its screen offset.
  void BuildTransform(RndCam* cam, Transform& out, bool look);
  // This keyframe blended towards to by t, the result weighted by blend against where the camera
  // is; places the camera and sets its frustum and the depth of field.
  void Interp(CamShotFrame& to, float t, float blend, RndCam* cam);

  CamShot* Shot() const { return mShot; }
  void SetShot(CamShot* shot) { mShot = shot; }
  bool TargetPointSet() const { return mTargetPoint.x != kUnset; }
  const Vector3& TargetPoint() const { return mTargetPoint; }
  const Transform& ParentCache() const { return mParentXfm; }

  // Authored values (radians where noted; the properties give degrees).
  Transform mWorldOffset;
  ShotTarget mParent;
  ShotTarget mFocalTarget;
  Vector2 mScreenOffset;
  Vector2 mShakeMaxAngle;  // degrees
  ObjVector<ShotTarget> mTargets;
  float mDuration;
  float mBlend;
  float mBlendEase;
  float mStartFrame;  // set by the shot's CacheFrames
  float mFieldOfView;  // radians
  float mZoomFov;      // radians
  float mShakeNoiseFreq;
  float mShakeNoiseAmp;
  float mBlurDepth;
  float mMaxBlur;
  float mMinBlur;
  float mFocusBlurMultiplier;
  bool mUseParentRotation;
  bool mParentFirstFrame;

 private:
  static constexpr float kUnset = 1e30f;
  void CopyAuthored(const CamShotFrame& other);

  Transform mParentXfm;
  Vector3 mTargetPoint;
  CamShot* mShot;
};

// Every keyframe property; editing "targets" or "parent" keeps the camera where the keyframe put
// it, re-expressed against the new targets and parent.
bool PropSync(CamShotFrame& f, DataNode& val, DataArray* path, int i, PropOp op);
