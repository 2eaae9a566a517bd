// CharEyeDartRuleset: the rules of the small darts a character's eyes make while they look. For now
// a shell of the class: made by name, it takes its place in scenes and does nothing of its own yet.
#pragma once

#include "script/Object.h"

class CharEyeDartRuleset : public virtual Cvn::Object {
  OBJ_CLASS(CharEyeDartRuleset)
};
