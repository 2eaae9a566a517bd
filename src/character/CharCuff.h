// CharCuff: a cuff that pushes a character's meshes out of the way of a sleeve or boot. For now a
// shell of the class: made by name, it takes its place in scenes as a transform and does nothing of
// its own yet.
#pragma once

#include "render/Trans.h"

class CharCuff : public RndTransformable {
  OBJ_CLASS(CharCuff)
};
