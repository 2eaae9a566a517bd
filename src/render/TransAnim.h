// RndTransAnim: the transform animation, as far as the renderer's key tools and bounds read it
// until animation is built: the transformable it drives and the key lists of its keys owner
// (itself, or the animation whose keys it shares) with the owner's spline options.
#pragma once

#include "math/Key.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "render/Anim.h"
#include "render/Trans.h"

class RndTransAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("TransAnim")

  RndTransAnim();
  // The keys owner deleted or replaced: the animation keeps its own keys again.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  Cvn::Object* AnimTarget() override { return mTrans.Ptr(); }

  RndTransformable* Trans() const { return mTrans; }
  void SetTrans(RndTransformable* t) { mTrans = t; }
  RndTransAnim* KeysOwner() const { return mKeysOwner; }
  // None makes it its own keys owner.
  void SetKeysOwner(RndTransAnim* owner) { mKeysOwner = owner ? owner : this; }
  Keys<Vector3, Vector3>& TransKeys() { return mKeysOwner->mTransKeys; }
  Keys<Cvn::Quat, Cvn::Quat>& RotKeys() { return mKeysOwner->mRotKeys; }
  Keys<Vector3, Vector3>& ScaleKeys() { return mKeysOwner->mScaleKeys; }
  // Translation and scale interpolate by spline instead of linearly.
  bool TransSpline() const { return mKeysOwner->mTransSpline; }
  bool ScaleSpline() const { return mKeysOwner->mScaleSpline; }
  void SetTransSpline(bool b) { mTransSpline = b; }
  void SetScaleSpline(bool b) { mScaleSpline = b; }
  // The first and last key frame over the three lists (0 without keys).
  float StartFrame() override;
  float EndFrame() override;

 private:
  void FrameRange(float& start, float& end);
  DataNode OnSplice(DataArray* msg);
  DataNode OnLinearize(DataArray* msg);

  ObjPtr<RndTransformable> mTrans;
  ObjOwnerPtr<RndTransAnim> mKeysOwner;
  Keys<Vector3, Vector3> mTransKeys;
  Keys<Cvn::Quat, Cvn::Quat> mRotKeys;
  Keys<Vector3, Vector3> mScaleKeys;
  bool mTransSpline = false;
  bool mScaleSpline = false;
};
