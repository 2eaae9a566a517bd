// SkyhallGateway: not connected until the online services are built; it registers the
// leaderboards' class.
#include "online/SkyhallGateway.h"

#include "online/LeaderboardsMgr.h"
#include "util/ServiceLog.h"

SkyhallGateway Skyhall;

void SkyhallGateway::Init(bool flag) {
  ServiceLog("SkyhallGateway::Init");
  REGISTER_OBJ_FACTORY(LeaderboardsMgr);
}

void SkyhallGateway::Poll() { ServiceLog("SkyhallGateway::Poll"); }
