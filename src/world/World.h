// World: start-up of the world scene, and the current venue.
#pragma once

namespace Cvn {
class Object;
}

// Registers the world classes.
void WorldInit();

// The current venue, which takes the game's messages for the show (the finale's swings, the
// vocals' ending energy); null while none is loaded, which is always until the world scene is
// built.
extern Cvn::Object* TheWorld;
