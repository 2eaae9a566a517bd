// SkyhallGateway: not connected until the online services are built; it registers the
// leaderboards' class and says which modes need a login.
#include "online/SkyhallGateway.h"

#include "gameplay/GameMode.h"
#include "online/LeaderboardsMgr.h"
#include "util/ServiceLog.h"

SkyhallGateway Skyhall;

void SkyhallGateway::Init(bool flag) {
  ServiceLog("SkyhallGateway::Init");
  REGISTER_OBJ_FACTORY(LeaderboardsMgr);
}

void SkyhallGateway::Poll() { ServiceLog("SkyhallGateway::Poll"); }

bool SkyhallGateway::IsLoginMandatory() const {
  static const Symbol kLocalNetwork("local_network");
  return !TheGameMode || TheGameMode->IntProperty(kLocalNetwork) == 0;
}
