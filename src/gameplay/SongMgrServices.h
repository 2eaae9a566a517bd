// SongMgrServices: what the song library asks of the game above it (the jukebox that picks random
// songs, and the network session that carries song lists between consoles), handed down at
// start-up as a table of functions. An empty entry answers as a game without that service would.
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
  // The session: this console's local participants and its song ids to the leader's console,
  // and the leader's shared songs to every other console (none: no session, nothing is sent).
  void (*sendSongsToLeader)(const std::vector<UserGuid>& users, const std::vector<int>& songIds) = nullptr;
  void (*sendSharedSongList)(const std::vector<int>& songIds) = nullptr;
};

extern SongMgrServices TheSongMgrServices;
