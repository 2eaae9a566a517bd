// World: start-up of the world scene, and the current venue.
#pragma once

namespace Cvn {
class Object;
}

// Registers the world classes.
void WorldInit();

// The current venue's world scene, null while none is loaded (none is until venues are built);
// the players' ending messages go to its handlers.
extern Cvn::Object* TheWorld;
