// World: the world classes registered in their start-up order.
#include "world/World.h"

#include "util/ServiceLog.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/EventAnim.h"
#include "world/Instance.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Reflection.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"
#include "world/VideoScreen.h"

void WorldInit() {
  ServiceLog("WorldInit");
  WorldDir::Init();
  CamShot::Init();
  // The venue's population and props.
  REGISTER_OBJ_FACTORY(WorldCrowd);
  REGISTER_OBJ_FACTORY(WorldInstance);
  REGISTER_OBJ_FACTORY(EventAnim);
  REGISTER_OBJ_FACTORY(VideoScreen);
  REGISTER_OBJ_FACTORY(WorldReflection);
  // The venue lights.
  REGISTER_OBJ_FACTORY(LightPreset);
  REGISTER_OBJ_FACTORY(LightHue);
  Spotlight::Init();
  SpotlightDrawer::Init();
}
