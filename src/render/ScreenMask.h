// RndScreenMask: a coloured screen rectangle, as far as materials need it until screen masks are
// built: the one class a material's alpha mask may be.
#pragma once

#include "script/Object.h"

class RndScreenMask : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("ScreenMask")
};
