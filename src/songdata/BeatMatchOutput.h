// BeatMatchOutput: the beat-match input log, numbered text files of what reached the beat matchers
// and how the current track's watcher judged it, one script array a line.
#pragma once

#include <string>

#include "util/TextFile.h"

// "beatmatch-%05d.rec"; its writers write only while it is active.
extern LogFile TheBeatMatchOutput;

// A song time as the log writes it: the fewest decimals, one at least, that read back as the very
// same float, so that a replay judges each line exactly when it was judged.
std::string BeatMatchLogMs(float ms);
