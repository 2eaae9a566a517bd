// CharBonesBlender: a buffer that several sources add into with their weights during a frame,
// blended into its destination when it is polled, then cleared for the next frame.
#pragma once

#include "character/CharBones.h"
#include "character/CharPollable.h"
#include "script/ObjPtr.h"

// Every channel of the blender is also one of the destination's: it adds its bones there
// whenever either changes.
class CharBonesBlender : public CharPollable, public CharBonesAlloc {
  OBJ_CLASS(CharBonesBlender)

  CharBonesBlender();

  // Revision 1: the object part and the destination's name.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void ReallocateInternal() override;
  void Enter() override;
  void Poll() override;
  // The destination is what it changes.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  CharBonesObject* Dest() const { return mDest; }
  void SetDest(CharBonesObject* dest);

 private:
  void Restart();

  ObjPtr<CharBonesObject> mDest;
};
