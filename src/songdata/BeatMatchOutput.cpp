// BeatMatchOutput: the input log.
#include "songdata/BeatMatchOutput.h"

#include <cstdio>
#include <cstdlib>

LogFile TheBeatMatchOutput("beatmatch-%05d.rec");

std::string BeatMatchLogMs(float ms) {
  char text[64];
  // Read back as the script reader reads a float: through a double.
  for (int decimals = 1; decimals <= 9; decimals++) {
    std::snprintf(text, sizeof(text), "%.*f", decimals, double(ms));
    if (float(std::strtod(text, nullptr)) == ms) return text;
  }
  // Too small for fixed decimals: the exponent form, which keeps its point.
  std::snprintf(text, sizeof(text), "%.8e", double(ms));
  return text;
}
