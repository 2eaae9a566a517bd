// CharBoneOffset: moves one bone by a fixed offset in its parent's space after the animation
// has posed the skeleton. The offset is applied afresh from the bone's local transform on every
// poll, so it never accumulates.
#pragma once

#include "character/CharPollable.h"
#include "math/Vec.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharBoneOffset : public CharPollable {
  OBJ_CLASS(CharBoneOffset)

  static constexpr uint32_t kRev = 1;

  CharBoneOffset();

  // Revision 1: the object part, the destination's name and the offset.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;
  // Reads the destination's parent, changes the destination.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  RndTransformable* Dest() const { return mDest; }
  void SetDest(RndTransformable* t) { mDest = t; }
  const Vector3& Offset() const { return mOffset; }
  void SetOffset(const Vector3& v) { mOffset = v; }

 private:
  ObjPtr<RndTransformable> mDest;
  Vector3 mOffset;
};
