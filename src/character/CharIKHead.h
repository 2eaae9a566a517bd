// CharIKHead: bends the spine and neck so that the head reaches toward a target, the displacement
// spread down the chain by distance and the bone lengths kept by one relaxation pass. The head's
// own recent motion drags the target by at most a radius, and an offset transform moves with the
// head.
#pragma once

#include <vector>

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class Character;

class CharIKHead : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharIKHead)

  struct Point {
    RndTransformable* trans = nullptr;
    Vector3 position;
    float length = 0;
    float fraction = 0;
  };

  CharIKHead();

  void Highlight() override {}
  // Revision 3: the object and weightable parts, head, spine, mouth, target, the target radius,
  // the head blend, the offset transform and its per-axis scale. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void SetName(const char* name, ObjectDir* dir) override;
  void Poll() override;
  // Reads the mouth, head and target; changes the chain from the head to the spine and the offset.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // Rebuilds the chain when forced or dirty. A chain whose bones all sit at their parents'
  // origins has no lengths to share the reach by: it is refused with a notice and left empty.
  void UpdatePoints(bool force);

  void SetBones(RndTransformable* head, RndTransformable* spine);
  void SetTarget(RndTransformable* t) { mTarget = t; }
  void SetOffset(RndTransformable* t, const Vector3& scale) { mOffset = t, mOffsetScale = scale; }
  void SetTargetRadius(float r) { mTargetRadius = r; }
  void SetHeadMat(float m) { mHeadMat = m; }
  const std::vector<Point>& Points() const { return mPoints; }
  float TotalLength() const { return mTotalLength; }

 private:
  std::vector<Point> mPoints;
  ObjPtr<RndTransformable> mHead;
  ObjPtr<RndTransformable> mSpine;
  ObjPtr<RndTransformable> mMouth;
  ObjPtr<RndTransformable> mTarget;
  Vector3 mLaggedHead;
  float mTargetRadius;
  float mHeadMat;
  ObjPtr<RndTransformable> mOffset;
  Vector3 mOffsetScale;
  float mTotalLength;
  bool mPointsDirty;
  ObjPtr<Character> mCharacter;
};
