// RndTransAnim: the transform animation, as far as the renderer's bounds read it until animation
// is built: the transformable it drives and the translation keys of its keys owner (itself, or
// the animation whose keys it shares).
#pragma once

#include "math/Key.h"
#include "math/Vec.h"
#include "render/Anim.h"
#include "render/Trans.h"

class RndTransAnim : public RndAnimatable {
  OBJ_CLASS_NAMED("TransAnim")

  RndTransAnim();
  // The keys owner deleted or replaced: the animation keeps its own keys again.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  Cvn::Object* AnimTarget() override { return mTrans.Ptr(); }
  // The first and last translation keys.
  float StartFrame() override;
  float EndFrame() override;
  // The transform at the frame: the translation keys' position; the rotation stays the identity
  // until rotation and scale keys are kept. blend moves part way from xfm's own position.
  void MakeTransform(float frame, Transform& xfm, bool whole, float blend);

  RndTransformable* Trans() const { return mTrans; }
  void SetTrans(RndTransformable* t) { mTrans = t; }
  RndTransAnim* KeysOwner() const { return mKeysOwner; }
  // None makes it its own keys owner.
  void SetKeysOwner(RndTransAnim* owner) { mKeysOwner = owner ? owner : this; }
  Keys<Vector3, Vector3>& TransKeys() { return mKeysOwner->mTransKeys; }

 private:
  ObjPtr<RndTransformable> mTrans;
  ObjOwnerPtr<RndTransAnim> mKeysOwner;
  Keys<Vector3, Vector3> mTransKeys;
};
