// CharServoBone: a character's final bone buffer, which poses its bones each frame and moves the
// character by the facing channels, steered towards a waypoint when asked. Until bone buffers
// and posing are built this is the least of one: it knows its character and the waypoint it
// regulates towards, and recentres the character on it.
#pragma once

#include "character/CharPollable.h"
#include "script/ObjPtr.h"

class Character;
class Waypoint;

class CharServoBone : public CharPollable {
  OBJ_CLASS(CharServoBone)

  CharServoBone();

  // Revision 1: the object part only; the bones are rebuilt from the clips.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The character is its directory when that is one.
  void SetName(const char* name, ObjectDir* dir) override;
  // The regulate waypoint cleared.
  void Enter() override;
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}

  // Teleports the character to the regulate waypoint, when there is one.
  void Recenter();
  Waypoint* Regulate() const { return mRegulate; }
  void SetRegulate(Waypoint* w) { mRegulate = w; }
  Character* GetCharacter() const { return mCharacter; }
  bool MoveSelf() const { return mMoveSelf; }

 private:
  Character* mCharacter;
  ObjPtr<Waypoint> mRegulate;
  bool mMoveSelf;
};
