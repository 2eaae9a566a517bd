// CharHair: hair strands that swing with the head and keep out of the body. For now a shell of the
// class: made by name, it takes its place in a character's poll order and reads and writes nothing
// yet.
#pragma once

#include "character/CharPollable.h"
#include "render/Draw.h"

class CharHair : public RndHighlightable, public CharPollable {
  OBJ_CLASS(CharHair)

  void Highlight() override {}
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
