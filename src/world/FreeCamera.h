// FreeCamera: the debug fly-through camera of a venue. While the camera manager has one, it reads
// a controller each frame and moves, turns and zooms the current world's camera, optionally
// following a transformable, and moves the depth of field's focal plane. It starts where the
// show's camera was.
#pragma once

#include "math/Mtx.h"
#include "math/Vec.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/Object.h"

class FreeCamera : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("FreeCamera")

 public:
  // Rotation speed in radians and movement speed in units, each a millisecond at full stick.
  FreeCamera(float rotationSpeed, float movementSpeed, int pad);
  ~FreeCamera() override {}

  // Takes over the current world camera's place, angles and field of view and the focal plane;
  // follows nothing.
  void UpdateFromCamera();
  // Whether each of the x, y and z angles follows the parent's.
  void SetParentDof(bool x, bool y, bool z);
  // One frame of flying on the pad's record; nothing when the pad has none.
  void Poll();

  void SetPadNum(int pad) { mPadNum = pad; }
  int PadNum() const { return mPadNum; }
  RndTransformable* Parent() const { return mParent; }
  void SetParent(RndTransformable* parent) { mParent = parent; }
  const Vector3& Angles() const { return mAngles; }
  const Transform& Xfm() const { return mXfm; }
  float FieldOfView() const { return mFov; }
  float FocalPlane() const { return mFocalPlane; }
  bool Frozen() const { return mFrozen; }

 private:
  // The camera's world transform from the free camera's and the parent's.
  void WorldTransform(Transform& out);

  // Dropped when the object goes, so a deleted parent is never followed.
  ObjPtr<RndTransformable> mParent;
  Vector3 mAngles;  // pitch, roll, yaw in radians
  Transform mXfm;
  float mFov;
  bool mFrozen;
  int mPadNum;
  float mRotSpeed;
  float mMoveSpeed;
  float mFocalPlane;
  bool mParentDof[3];
};
