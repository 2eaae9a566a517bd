// ProgramRandom: the program's own random source, seeded once from the host's entropy. The
// shared generator (math/Rand) is seeded with the second the program starts, so what must differ
// between two copies of the game started together draws from here; the shared generator's
// sequence is left as it is.
#pragma once

#include <cstdint>

// A word in [0, 2^32).
uint32_t ProgramRandomWord();
// In [0, most); 0 for a most that is not above 0.
float ProgramRandomFloat(float most);
