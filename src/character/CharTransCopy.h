// CharTransCopy: makes one transform follow another by copying its local transform every frame
// (the two match in world space when they share a parent frame).
#pragma once

#include "character/CharPollable.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharTransCopy : public CharPollable {
  OBJ_CLASS(CharTransCopy)

  CharTransCopy();

  // Revision 1: the object part, the source and the destination.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;
  // Reads the source; changes the destination.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void Set(RndTransformable* src, RndTransformable* dest) { mSrc = src, mDest = dest; }

 private:
  ObjPtr<RndTransformable> mSrc;
  ObjPtr<RndTransformable> mDest;
};
