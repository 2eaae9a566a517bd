// CharIKHand: the two-bone solver that brings a hand onto its target. For now a shell of the class:
// made by name, it takes its place in a character's poll order and reads and writes nothing yet.
#pragma once

#include "character/CharPollable.h"
#include "character/CharWeightable.h"
#include "render/Draw.h"

class CharIKHand : public RndHighlightable, public CharWeightable, public CharPollable {
  OBJ_CLASS(CharIKHand)

  void Highlight() override {}
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
