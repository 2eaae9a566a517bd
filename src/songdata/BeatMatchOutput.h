// BeatMatchOutput: the beat-match input log, numbered text files of what reached the beat matchers
// and how the current track's watcher judged it, one script array a line.
#pragma once

#include "util/TextFile.h"

// "beatmatch-%05d.rec"; its writers write only while it is active.
extern LogFile TheBeatMatchOutput;
