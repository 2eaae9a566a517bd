// World: nothing to register until the world scene is built.
#include "world/World.h"

#include "util/ServiceLog.h"

Cvn::Object* TheWorld = nullptr;

void WorldInit() { ServiceLog("WorldInit"); }
