// SongMgrServices: what the song library asks of the front end above it (the jukebox that picks
// random songs), handed down at start-up as a table of functions. An empty entry answers as a
// game without that service would. Song lists travel to other consoles as the gameplay network
// messages, through the session.
// The profiles and the set list it reaches through gameplay's ProfileMgr and MetaPerformer.
#pragma once

#include <vector>

#include "util/CvGuid.h"
#include "util/Symbol.h"

struct SongMgrServices {
  // The jukebox: one of the candidates, preferring those played longest ago (none: the first),
  // and a song stamped as just played.
  Symbol (*pickSong)(const std::vector<Symbol>& candidates) = nullptr;
  void (*playSong)(Symbol song) = nullptr;
};

extern SongMgrServices TheSongMgrServices;
