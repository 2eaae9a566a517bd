// LightPresetManager: nothing answered yet.
#include "world/LightPresetManager.h"

#include "script/DataArray.h"
#include "util/ServiceLog.h"

DataNode LightPresetManager::Handle(DataArray*, bool) { return DataNode(kDataUnhandled, 0); }

void LightPresetManager::Poll() { ServiceLog("LightPresetManager::Poll"); }
