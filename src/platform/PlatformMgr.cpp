// PlatformMgr: region and frame hooks; console events arrive with the platform services.
#include "platform/PlatformMgr.h"

#include "util/ServiceLog.h"

PlatformMgr ThePlatformMgr;

void PlatformMgr::RegionInit() { SetRegion(kRegionNA); }

void PlatformMgr::Init() { ServiceLog("PlatformMgr::Init"); }

void PlatformMgr::Poll() { ServiceLog("PlatformMgr::Poll"); }

void PlatformMgr::Draw() { ServiceLog("PlatformMgr::Draw"); }

void PlatformMgr::ActivateDiscErrorManagement() {
  ServiceLog("PlatformMgr::ActivateDiscErrorManagement");
  mDiscErrorActive = true;
}
