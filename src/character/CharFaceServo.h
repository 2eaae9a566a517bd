// CharFaceServo: the face's bone buffer, posed from visemes and expressions. For now a shell of the
// class: made by name, it takes its place in a character's poll order and reads and writes nothing
// yet.
#pragma once

#include "character/CharPollable.h"

class CharFaceServo : public CharPollable {
  OBJ_CLASS(CharFaceServo)

  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override {}
};
