// CharCollide: a collision shape on a character's body, which hair and cloth keep out of. For now a
// shell of the class: made by name, it takes its place in scenes as a transform and does nothing of
// its own yet.
#pragma once

#include "render/Trans.h"

class CharCollide : public RndTransformable {
  OBJ_CLASS(CharCollide)
};
