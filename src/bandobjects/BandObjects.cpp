// BandObjects: nothing to register until the band objects are built.
#include "bandobjects/BandObjects.h"

#include "util/ServiceLog.h"

void BandInit() { ServiceLog("BandInit"); }
