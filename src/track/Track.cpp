// Track: nothing to register until the track display is built.
#include "track/Track.h"

#include "util/ServiceLog.h"

void TrackInit() { ServiceLog("TrackInit"); }
