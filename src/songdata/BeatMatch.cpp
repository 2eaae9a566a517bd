// BeatMatch: nothing to register until the song data is built.
#include "songdata/BeatMatch.h"

#include "util/ServiceLog.h"

void BeatMatchInit() { ServiceLog("BeatMatchInit"); }
