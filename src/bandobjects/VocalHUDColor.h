// VocalHUDColor: the vocal HUD's colours, frames of its colour animations.
#pragma once

#include "util/Symbol.h"

enum VocalHUDColor : int {
  kVocalHUDColorNone = -1,
  kVocalHUDColorGreen = 0,
  kVocalHUDColorYellow = 1,
  kVocalHUDColorOrange = 2,
  kVocalHUDColorBrown = 3,
  kVocalHUDColorPurple = 4,
  kVocalHUDColorBlue = 5,
  kVocalHUDColorWhite = 6,
};

// "green" to "white"; any other name is none.
VocalHUDColor GetVocalHUDColor(Symbol name);
