// CharIKScale: fits an animation made for one body size to a resized body. The destination's
// height above its parent is scaled by the ratio of the body's height after a resize to before,
// blended by a weight (or one taken from the animated height), and the secondary targets are
// shifted by the part of the scaling the weight held back.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharIKScale : public CharWeightable, public CharPollable {
  OBJ_CLASS(CharIKScale)

  CharIKScale();

  // Revision 3: the object and weightable parts, the destination, the ratio, the secondary
  // targets, the automatic weight and its two heights. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override { CharWeightable::Replace(from, to); }
  void Poll() override;
  // Reads the destination; changes it and every secondary target.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // Around a body resize: the height before, then the ratio after to before. A height of 0
  // before gives no ratio: it is refused with a notice and the ratio stays 1.
  void CaptureBefore();
  void CaptureAfter();

  void SetDest(RndTransformable* d) { mDest = d; }
  void SetAutoWeight(bool on, float bottom, float top) { mAutoWeight = on, mBottomHeight = bottom, mTopHeight = top; }
  ObjPtrList<RndTransformable>& SecondaryTargets() { return mSecondaryTargets; }
  float Scale() const { return mScale; }

 private:
  ObjPtr<RndTransformable> mDest;
  float mScale;
  ObjPtrList<RndTransformable> mSecondaryTargets;
  float mBottomHeight;
  float mTopHeight;
  bool mAutoWeight;
};
