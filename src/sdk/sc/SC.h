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

// The console's sound setting: 0 mono, 1 stereo, 2 surround. The host's console is stereo.
enum : uint8_t { SC_SOUND_MODE_MONO = 0, SC_SOUND_MODE_STEREO = 1, SC_SOUND_MODE_SURROUND = 2 };
uint8_t SCGetSoundMode();
void SCSetSoundMode(uint8_t mode);

// The console's display setting: 0 the 4:3 screen, 1 the wide 16:9 one. The host's is 4:3.
enum : uint8_t { SC_ASPECT_RATIO_4x3 = 0, SC_ASPECT_RATIO_16x9 = 1 };
uint8_t SCGetAspectRatio();
void SCSetAspectRatio(uint8_t ratio);

// Non-zero when the console's parental controls restrict shopping. Off on the host's console.
int SCCheckPCShoppingRestriction();
void SCSetPCShoppingRestriction(bool restricted);
