// CharIKRod: holds a transform rigidly on a rod between two ends (an instrument's neck, a stick in
// both hands). The rod's frame is built from the ends each frame; the held transform's offset from
// it is captured whenever the set-up changes and reapplied every frame.
#pragma once

#include "character/CharPollable.h"
#include "math/Mtx.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharIKRod : public CharPollable {
  OBJ_CLASS(CharIKRod)

  CharIKRod();

  // Revision 2: the object part, the ends, the place along the rod, the side axis, the vertical
  // flag, the held transform and its captured offset (twelve floats).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;
  // Reads the ends and the side axis; changes the held transform.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // The rod's orthonormal frame; false (frame untouched) without the held transform or an end.
  bool ComputeRod(Transform& frame);
  // Captures the held transform's offset from the rod's frame. A frame without direction (ends
  // at one place and no side axis) is refused with a notice, here and in Poll.
  void SyncBones();

  void Set(RndTransformable* left, RndTransformable* right, RndTransformable* dest, float destPos);
  void SetSideAxis(RndTransformable* t) { mSideAxis = t; }
  void SetVertical(bool v) { mVertical = v; }
  const Transform& Offset() const { return mOffset; }

 private:
  bool FrameUsable(const Transform& frame);

  ObjPtr<RndTransformable> mLeftEnd;
  ObjPtr<RndTransformable> mRightEnd;
  float mDestPos;
  ObjPtr<RndTransformable> mSideAxis;
  bool mVertical;
  ObjPtr<RndTransformable> mDest;
  Transform mOffset;
  bool mReported;
};
