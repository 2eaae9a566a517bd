// CharGuitarString: one string of an instrument a character holds. The bend transform is placed
// where the target (the fretting finger) projects onto the straight line from nut to bridge, or
// at the nut while the string is open.
#pragma once

#include "character/CharPollable.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class CharGuitarString : public CharPollable {
  OBJ_CLASS(CharGuitarString)

  CharGuitarString();

  // Revision 0: the object part and the names of nut, bridge, bend and target.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A nut and bridge at one place make no line: the bend is left alone, with a notice once.
  void Poll() override;
  // Reads the nut, bridge and target; changes the bend.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  void Set(RndTransformable* nut, RndTransformable* bridge, RndTransformable* bend, RndTransformable* target) {
    mNut = nut, mBridge = bridge, mBend = bend, mTarget = target;
  }
  void SetOpen(bool open) { mOpen = open; }
  bool Open() const { return mOpen; }

 private:
  bool mOpen;
  ObjPtr<RndTransformable> mNut;
  ObjPtr<RndTransformable> mBridge;
  ObjPtr<RndTransformable> mBend;
  ObjPtr<RndTransformable> mTarget;
  bool mReported;
};
