// MetaPanel: the front end's start-up; until its screens are built, only the game mode.
#include "frontend/MetaPanel.h"

#include "gameplay/GameMode.h"
#include "util/ServiceLog.h"

void MetaPanel::Init() {
  ServiceLog("MetaPanel::Init");
  GameModeInit();
}
