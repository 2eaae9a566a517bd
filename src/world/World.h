// World: start-up of the world scene, and the current venue (TheWorld, world/WorldDir.h), which
// also takes the game's messages for the show (the finale's swings, the vocals' ending energy).
#pragma once

#include "world/WorldDir.h"

// Registers the world classes.
void WorldInit();
