// CharIKRod: places a bone along a rod held between two hands. For now a shell of the class: made
// by name, it takes its place in a character's poll order and reads and writes nothing yet.
#pragma once

#include "character/CharPollable.h"

class CharIKRod : public CharPollable {
  OBJ_CLASS(CharIKRod)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
