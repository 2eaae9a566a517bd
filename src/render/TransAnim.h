// RndTransAnim: the transform animation: rotation, translation and scale keys posing one
// transformable. MakeTransform is the one place where such keys become a transform; transform
// arrays, generators, camera shots and menus call it directly. An animation may play the keys
// of another (its keys owner), so several targets share one motion. Scene files name it
// "TransAnim".
#pragma once

#include "math/Key.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "render/KeyedAnim.h"
#include "render/Trans.h"

class RndTransAnim : public RndKeyedAnim<RndTransAnim, RndTransformable> {
  OBJ_CLASS_NAMED("TransAnim")
  static Cvn::Object* NewObject() { return new RndTransAnim; }

  RndTransAnim();

  // Revision 7: the object and animatable parts, the target, the rotation and translation
  // keys, the keys owner, the flags and the scale keys. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Print() override;

  // Poses the target's local transform at the frame, blended over it.
  void SetFrame(float frame, float blend) override;
  // The first and last key frames over the three lists; an empty list counts as frame 0.
  float StartFrame() override;
  float EndFrame() override;
  // Records the target's local transform as a key in each list.
  void SetKey(float frame) override;

  // The keys at frame written into xfm. Channels without keys are left alone, or with whole
  // reset (zero translation, identity matrix). blend 1 takes the keys as they are, 0 keeps xfm.
  void MakeTransform(float frame, Transform& xfm, bool whole, float blend);

  RndTransformable* Trans() const { return mTarget; }
  void SetTrans(RndTransformable* t) { mTarget = t; }

  // The keys and flags played: those of the end of the keys-owner chain.
  Keys<Cvn::Quat, Cvn::Quat>& RotKeys() { return Played()->mRotKeys; }
  Keys<Vector3, Vector3>& TransKeys() { return Played()->mTransKeys; }
  Keys<Vector3, Vector3>& ScaleKeys() { return Played()->mScaleKeys; }
  bool TransSpline() const { return Played()->mTransSpline; }
  bool ScaleSpline() const { return Played()->mScaleSpline; }
  bool RotSlerp() const { return Played()->mRotSlerp; }
  bool RotSpline() const { return Played()->mRotSpline; }
  bool RepeatTrans() const { return Played()->mRepeatTrans; }
  bool FollowPath() const { return Played()->mFollowPath; }
  void SetTransSpline(bool b) { Played()->mTransSpline = b; }
  void SetScaleSpline(bool b) { Played()->mScaleSpline = b; }
  void SetRotSlerp(bool b) { Played()->mRotSlerp = b; }
  void SetRotSpline(bool b) { Played()->mRotSpline = b; }
  void SetRepeatTrans(bool b) { Played()->mRepeatTrans = b; }
  void SetFollowPath(bool b) { Played()->mFollowPath = b; }

 private:
  friend RndKeyedAnim;
  // A copy that does not share the keys takes the keys and flags.
  void CopyKeys(const RndTransAnim& played);
  DataNode OnSplice(DataArray* msg);
  DataNode OnLinearize(DataArray* msg);
  DataNode OnAddRotKey(DataArray* msg);

  bool mTransSpline;
  bool mScaleSpline;
  bool mRotSlerp;
  bool mRotSpline;
  Keys<Cvn::Quat, Cvn::Quat> mRotKeys;
  Keys<Vector3, Vector3> mTransKeys;
  Keys<Vector3, Vector3> mScaleKeys;
  bool mRepeatTrans;
  bool mFollowPath;
  // A repeating translation without a period was told once.
  bool mToldNoPeriod;
};
