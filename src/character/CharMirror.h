// CharMirror: mirrors the pose of one side of a character onto the other. For now a shell of the
// class: made by name, it takes its place in a character's poll order and reads and writes nothing
// yet.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"

class CharMirror : public CharWeightable, public CharPollable {
  OBJ_CLASS(CharMirror)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
