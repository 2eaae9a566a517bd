// BandObjects: the band's own object classes, registered at start-up.
#include "bandobjects/BandObjects.h"

#include "bandobjects/PitchArrow.h"
#include "bandobjects/VocalTrackDir.h"
#include "util/ServiceLog.h"

void BandInit() {
  ServiceLog("BandInit");
  REGISTER_OBJ_FACTORY(PitchArrow);
  REGISTER_OBJ_FACTORY(VocalTrackDir);
}
