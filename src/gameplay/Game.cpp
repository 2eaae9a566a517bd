// Game: nothing to register until the game session is built.
#include "gameplay/Game.h"

#include "util/ServiceLog.h"

void GameInit() { ServiceLog("GameInit"); }
