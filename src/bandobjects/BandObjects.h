// BandObjects: start-up of the band's own objects.
#pragma once

// Registers the band object classes (only when the script macro INIT_BAND is defined).
void BandInit();
// The band module's shut-down.
void BandTerminate();
