// CharPosConstraint: keeps a bone within a box about other bones. For now a shell of the class:
// made by name, it takes its place in a character's poll order and reads and writes nothing yet.
#pragma once

#include "character/CharPollable.h"

class CharPosConstraint : public CharPollable {
  OBJ_CLASS(CharPosConstraint)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
