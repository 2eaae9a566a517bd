// CharNeckTwist: gives a neck twist bone half of the head's twist, measured relative to the twist
// bone's parent.
#pragma once

#include "character/CharPollable.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharNeckTwist : public CharPollable {
  OBJ_CLASS(CharNeckTwist)

  CharNeckTwist();

  // Revision 1: the object part, the head and the twist bone.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The twist bone's parent must be an ancestor of the head; otherwise nothing moves and a
  // notice says so once.
  void Poll() override;
  // Reads the head; changes the twist bone.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void Set(RndTransformable* head, RndTransformable* twist) { mHead = head, mTwist = twist, mReported = false; }

 private:
  ObjPtr<RndTransformable> mTwist;
  ObjPtr<RndTransformable> mHead;
  bool mReported;
};
