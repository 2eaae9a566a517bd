// CharPosConstraint: keeps a list of transforms inside a box placed at a source transform's world
// position, axis by axis; an axis whose minimum is above its maximum is free.
#pragma once

#include "character/CharPollable.h"
#include "math/Geo.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharPosConstraint : public CharPollable {
  OBJ_CLASS(CharPosConstraint)

  CharPosConstraint();

  // Revision 2: the object part, the targets, the source and the box. Older revisions have no
  // box: x and y are free and z is kept between 0 and 1000 above the source.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Poll() override;
  // Reads the source; changes every target.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void SetSource(RndTransformable* s) { mSource = s; }
  ObjPtrList<RndTransformable>& Targets() { return mTargets; }
  void SetBox(const Box& b) { mBox = b; }
  const Box& GetBox() const { return mBox; }

 private:
  ObjPtr<RndTransformable> mSource;
  ObjPtrList<RndTransformable> mTargets;
  Box mBox;
};
