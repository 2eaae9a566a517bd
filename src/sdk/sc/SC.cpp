// SC: a console set to North America and English unless the host says otherwise.
#include "sdk/sc/SC.h"

namespace {
// Holds the console's settings in static variables, where a setter's value is stored as given and
// answers later queries until replaced.
uint8_t gRegionId = 49;
}

// Always answers true, as the value is at hand; id must point to writable storage.
bool SCGetSimpleAddressRegionIdHi(uint8_t* id) {
  *id = gRegionId;
  return true;
}

void SCSetSimpleAddressRegionIdHi(uint8_t id) { gRegionId = id; }

namespace {
uint8_t gLanguage = 1;
}

uint8_t SCGetLanguage() { return gLanguage; }

void SCSetLanguage(uint8_t language) { gLanguage = language; }

namespace {
uint8_t gSoundMode = SC_SOUND_MODE_STEREO;
}

uint8_t SCGetSoundMode() { return gSoundMode; }

void SCSetSoundMode(uint8_t mode) { gSoundMode = mode; }

namespace {
uint8_t gAspectRatio = SC_ASPECT_RATIO_4x3;
}

uint8_t SCGetAspectRatio() { return gAspectRatio; }

void SCSetAspectRatio(uint8_t ratio) { gAspectRatio = ratio; }

namespace {
bool gShoppingRestricted = false;
}

// Turns the flag into exactly 1 or 0.
int SCCheckPCShoppingRestriction() { return gShoppingRestricted ? 1 : 0; }

void SCSetPCShoppingRestriction(bool restricted) { gShoppingRestricted = restricted; }
