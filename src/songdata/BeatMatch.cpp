// BeatMatch: start-up of song data and beat matching.
#include "songdata/BeatMatch.h"

#include "songdata/MidiParser.h"
#include "util/ServiceLog.h"

void BeatMatchInit() {
  ServiceLog("BeatMatchInit");
  MidiParser::Init();
}
