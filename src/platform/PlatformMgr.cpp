// PlatformMgr: region and frame hooks; console events arrive with the platform services.
#include "platform/PlatformMgr.h"

#include "platform/Debug.h"
#include "platform/WiiCommerceMgr.h"
#include "sdk/sc/SC.h"
#include "util/Option.h"
#include "util/ServiceLog.h"

PlatformMgr ThePlatformMgr;

Symbol PlatformRegionToSymbol(PlatformRegion region) {
  static const Symbol sRegions[kNumRegions] = {Symbol(), "na", "europe", "japan"};
  return region >= 0 && region < kNumRegions ? sRegions[region] : Symbol();
}

PlatformRegion SymbolToPlatformRegion(Symbol sym) {
  for (int r = 0; r < kNumRegions; r++) {
    if (PlatformRegionToSymbol(PlatformRegion(r)) == sym) return PlatformRegion(r);
  }
  return kNumRegions;
}

void PlatformMgr::RegionInit() {
  uint8_t id = 0;
  PlatformRegion region = kRegionNA;
  if (SCGetSimpleAddressRegionIdHi(&id)) {
    if (id == 1 || id == 128) region = kRegionJapan;
    else if (id >= 64 && id <= 112) region = kRegionEurope;
  }
  SetRegion(region);
}

void PlatformMgr::SetRegion(PlatformRegion region) {
  const char* option = OptionStr("region", nullptr);
  mRegion = option ? SymbolToPlatformRegion(option) : region;
}

void PlatformMgr::Init() { ServiceLog("PlatformMgr::Init"); }

void PlatformMgr::Poll() {
  ServiceLog("PlatformMgr::Poll");
  ServiceLog("WiiCommerceMgr::Poll");
  TheWiiCommerceMgr.Poll();
}

void PlatformMgr::Draw() { ServiceLog("PlatformMgr::Draw"); }

void PlatformMgr::ActivateDiscErrorManagement() {
  ServiceLog("PlatformMgr::ActivateDiscErrorManagement");
  mDiscErrorActive = true;
}

void PlatformMgr::SetDiskError(int kind) {
  if (mDiskError == 3 || mDiskError == kind) return;
  mDiskError = kind;
  static const char* const kKinds[] = {"0", "1", "2", "3"};
  ServiceLog("PlatformMgr::SetDiskError", kind >= 0 && kind <= 3 ? kKinds[kind] : "?");
  if (kind == 3) TheDebug.Exit(1, true);
}
