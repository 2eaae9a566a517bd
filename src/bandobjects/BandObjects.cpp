// BandObjects: the band objects' classes, registered by class name.
#include "bandobjects/BandObjects.h"

#include "bandobjects/StreakMeter.h"
#include "script/Object.h"
#include "util/ServiceLog.h"

void BandInit() {
  ServiceLog("BandInit");
  REGISTER_OBJ_FACTORY(StreakMeter);
}
