// BandUserMgr: no users until the users and band gameplay are built.
#include "gameplay/BandUserMgr.h"

#include "util/ServiceLog.h"

void BandUserMgrInit() { ServiceLog("BandUserMgrInit"); }
