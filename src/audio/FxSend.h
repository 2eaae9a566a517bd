// FxSend: an effect send that sounds and stream channels may name. Least form: the class that
// references point at, until the effect sends and their ten kinds are built.
#pragma once

#include "script/Object.h"

class FxSend : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(FxSend)
};
