// CharLookAt: turns a bone to look at a target within limits. For now a shell of the class: made by
// name, it takes its place in a character's poll order and reads and writes nothing yet.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"

class CharLookAt : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharLookAt)

  void Highlight() override {}
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
