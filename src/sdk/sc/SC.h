// SC: the console's system settings (language, region, display), as the host sets them.
#pragma once

#include <cstdint>

// The simple-address region id; a failed query answers false.
bool SCGetSimpleAddressRegionIdHi(uint8_t* id);

// Tests and the host choose the console's settings.
void SCSetSimpleAddressRegionIdHi(uint8_t id);
