// CharClip: an animation clip of a character. Until clips are built this is the least of one:
// an object of the class, so that drivers, sets and harnesses can hold and find clips by name.
#pragma once

#include "script/Object.h"

class CharClip : public virtual Cvn::Object {
  OBJ_CLASS(CharClip)
};
