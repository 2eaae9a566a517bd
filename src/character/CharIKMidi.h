// CharIKMidi: moves an IK target between places chosen by the song's events. For now a shell of the
// class: made by name, it takes its place in a character's poll order and reads and writes nothing
// yet.
#pragma once

#include "character/CharPollable.h"
#include "render/Draw.h"

class CharIKMidi : public RndHighlightable, public CharPollable {
  OBJ_CLASS(CharIKMidi)

  void Highlight() override {}
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
