// CharLipSync: a performance of visemes over time, which a lip-sync driver plays. For now a shell
// of the class: made by name, it takes its place in scenes and does nothing of its own yet.
#pragma once

#include "script/Object.h"

class CharLipSync : public virtual Cvn::Object {
  OBJ_CLASS(CharLipSync)
};
