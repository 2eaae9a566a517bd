// The VI's parts that meet inside the library: the window and the retrace clock it starts.
#pragma once

#include "sdk/gx/GXStruct.h"

// Opens the window when one is wanted and a display shows it; starts the retrace clock then.
void VIHostOpenWindowIfWanted();
// A clock thread runs the retraces at the TV rate (only on the host's own clock, paced).
void VIHostStartClock();
void VIHostStopClock();
// The render mode being shown; false before any.
bool VIHostShownMode(GXRenderModeObj& mode);
