// RndWind: a wind field, as far as fur needs it until wind is built: a class that fur settings
// point to.
#pragma once

#include "script/Object.h"

class RndWind : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Wind")
};
