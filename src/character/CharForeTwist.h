// CharForeTwist: spreads a forearm's twist along its twist bones. For now a shell of the class:
// made by name, it takes its place in a character's poll order and reads and writes nothing yet.
#pragma once

#include "character/CharPollable.h"

class CharForeTwist : public CharPollable {
  OBJ_CLASS(CharForeTwist)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
