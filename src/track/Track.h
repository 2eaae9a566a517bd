// Track: start-up of the track display.
#pragma once

// Registers the track-display classes.
void TrackInit();
