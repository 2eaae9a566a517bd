// CharIKScale: scales a bone so that its end reaches a target's height. For now a shell of the
// class: made by name, it takes its place in a character's poll order and reads and writes nothing
// yet.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"

class CharIKScale : public CharWeightable, public CharPollable {
  OBJ_CLASS(CharIKScale)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
