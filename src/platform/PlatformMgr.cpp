// PlatformMgr: region, frame hooks and script messages; console events arrive with the platform
// services; the online connection is in OnlineConnection.cpp.
#include "platform/PlatformMgr.h"

#include <cstdlib>

#include "platform/Debug.h"
#include "platform/DiskErrorMsg.h"
#include "platform/User.h"
#include "platform/WiiCommerceMgr.h"
#include "sdk/dwc/DWC.h"
#include "sdk/sc/SC.h"
#include "util/HttpWii.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/Option.h"
#include "util/ServiceLog.h"

PlatformMgr ThePlatformMgr;

PlatformMgr::PlatformMgr() {}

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

void PlatformMgr::Init() {
  ServiceLog("PlatformMgr::Init");
  // There is no online service here: the online library starts, or fails with the code given.
  DWCSetInitResult(-std::abs(std::atoi(OptionStr("host_online_error", "0"))));
  TheHttpWii.Init();
}

void PlatformMgr::Poll() {
  ServiceLog("PlatformMgr::Poll");
  if (mAttemptUnderWay) {
    InitNintendoConnection();
    CountConnectionPoll();
  }
  ReportConnectionStatus();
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

void PlatformMgr::SendDiskErrorMsg(const DiskErrorMsg& msg) { Export(msg, false); }

bool PlatformMgr::IsUserSignedIn(const LocalUser* user) const { return user && IsSignedIn(user->GetPadNum()); }

String PlatformMgr::GetName(int pad) const { return MakeString("%s %d", Localize("player", nullptr), pad + 1); }

BEGIN_HANDLERS(PlatformMgr)
  HANDLE_EXPR(is_connected, mConnected)
  HANDLE_EXPR(last_net_result, mLastNetResult)
  HANDLE_EXPR(init_nintendo_connection, InitNintendoConnection())
  HANDLE_ACTION(close_nintendo_connection, CloseNintendoConnection(_msg->Int(2) != 0))
  HANDLE_EXPR(last_dwc_error, GetLastDWCError())
  HANDLE_EXPR(get_dwc_error_string, GetDWCErrorString(_msg->Int(2), false))
  HANDLE_EXPR(get_store_error_string, GetDWCErrorString(_msg->Int(2), true))
  HANDLE_ACTION(clear_dwc_error, ClearDWCError())
  HANDLE_EXPR(last_nhttp_error, GetLastNHTTPError())
  HANDLE_ACTION(set_connected, SetConnected(_msg->Int(2) != 0))
  HANDLE_EXPR(last_dns_error, GetLastDNSError())
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(PlatformMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
