// CharInterest: a point a character's eyes may choose to look at. For now a shell of the class:
// made by name, it takes its place in scenes as a transform and does nothing of its own yet.
#pragma once

#include "render/Trans.h"

class CharInterest : public RndTransformable {
  OBJ_CLASS(CharInterest)
};
