// SC: a console set to North America unless the host says otherwise.
#include "sdk/sc/SC.h"

namespace {
uint8_t gRegionId = 49;
}

bool SCGetSimpleAddressRegionIdHi(uint8_t* id) {
  *id = gRegionId;
  return true;
}

void SCSetSimpleAddressRegionIdHi(uint8_t id) { gRegionId = id; }
