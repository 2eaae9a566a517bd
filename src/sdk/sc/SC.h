// SC: the console's system settings (language, region, display), as the host sets them.
#pragma once

#include <cstdint>

// The simple-address region id; a failed query answers false.
bool SCGetSimpleAddressRegionIdHi(uint8_t* id);

// Tests and the host choose the console's settings.
void SCSetSimpleAddressRegionIdHi(uint8_t id);

// The console's language setting: 0 Japanese, 1 English, 2 German, 3 French, 4 Spanish,
// 5 Italian, 6 Dutch. The host's console is set to English.
uint8_t SCGetLanguage();
void SCSetLanguage(uint8_t language);
