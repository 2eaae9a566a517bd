// RndLight: a light, as far as the renderer's defaults need it until lights are built: a
// transformable that environments list.
#pragma once

#include "render/Trans.h"

class RndLight : public RndTransformable {
  OBJ_CLASS_NAMED("Light")
};
