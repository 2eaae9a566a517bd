// CharGuitarString: bends a guitar string's bone towards the fretting hand. For now a shell of the
// class: made by name, it takes its place in a character's poll order and reads and writes nothing
// yet.
#pragma once

#include "character/CharPollable.h"

class CharGuitarString : public CharPollable {
  OBJ_CLASS(CharGuitarString)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
