// Net: no network layer until online play is built.
#include "online/Net.h"

#include "util/ServiceLog.h"

Net TheNet;

void Net::Init() { ServiceLog("Net::Init"); }

void Net::Poll() { ServiceLog("Net::Poll"); }
