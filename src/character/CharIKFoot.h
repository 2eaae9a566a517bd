// CharIKFoot: keeps a foot planted on the floor while the animation says so, solving the leg as a
// hand. For now a shell of the class: made by name, it takes its place in a character's poll
// order and reads and writes nothing yet.
#pragma once

#include "character/CharIKHand.h"

class CharIKFoot : public CharIKHand {
  OBJ_CLASS(CharIKFoot)
};
