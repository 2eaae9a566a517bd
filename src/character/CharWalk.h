// CharWalk: walks a character along a path of waypoints. For now a shell of the class: made by
// name, it takes its place in a character's poll order and reads and writes nothing yet.
#pragma once

#include "character/CharPollable.h"

class CharWalk : public CharPollable {
  OBJ_CLASS(CharWalk)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
