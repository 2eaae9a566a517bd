// SkyhallGateway: not connected until the online services are built.
#include "online/SkyhallGateway.h"

#include "util/ServiceLog.h"

SkyhallGateway Skyhall;

void SkyhallGateway::Init(bool flag) { ServiceLog("SkyhallGateway::Init"); }

void SkyhallGateway::Poll() { ServiceLog("SkyhallGateway::Poll"); }
