// World: the world classes registered in their start-up order.
#include "world/World.h"

#include "util/ServiceLog.h"
#include "world/CamShot.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

void WorldInit() {
  ServiceLog("WorldInit");
  WorldDir::Init();
  CamShot::Init();
  // The venue lights.
  REGISTER_OBJ_FACTORY(LightPreset);
  REGISTER_OBJ_FACTORY(LightHue);
  Spotlight::Init();
  SpotlightDrawer::Init();
}
