// BeatMatchOutput: the input log.
#include "songdata/BeatMatchOutput.h"

LogFile TheBeatMatchOutput("beatmatch-%05d.rec");
