// Movie: no movies until the video kit's stand-in exists.
#include "render_console/Movie.h"

#include "util/ServiceLog.h"

bool gMoviePlaying = false;

void Movie::Init() { ServiceLog("Movie::Init"); }
