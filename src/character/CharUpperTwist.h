// CharUpperTwist: shares the upper arm's twist about its length between two upper-arm twist
// bones.
#pragma once

#include "character/CharPollable.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharUpperTwist : public CharPollable {
  OBJ_CLASS(CharUpperTwist)

  CharUpperTwist();

  // Revision 1: the object part, the upper arm and the two twist bones.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;
  // Reads the upper arm; changes both twist bones.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void Set(RndTransformable* upperArm, RndTransformable* twist1, RndTransformable* twist2) {
    mUpperArm = upperArm, mTwist1 = twist1, mTwist2 = twist2;
  }

 private:
  ObjPtr<RndTransformable> mTwist1;
  ObjPtr<RndTransformable> mTwist2;
  ObjPtr<RndTransformable> mUpperArm;
};
