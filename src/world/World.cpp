// World: the world classes registered in their start-up order.
#include "world/World.h"

#include "util/ServiceLog.h"
#include "world/CamShot.h"

void WorldInit() {
  ServiceLog("WorldInit");
  WorldDir::Init();
  CamShot::Init();
}
