// SongMgrServices: what the song library asks of the game above it (the profiles' unlocked songs,
// the current set list, the jukebox that picks random songs, and the network session that carries
// song lists between consoles), handed down at start-up as a table of functions. An empty entry
// answers as a game without that service would.
#pragma once

#include <vector>

#include "util/CvGuid.h"
#include "util/Symbol.h"

class MetaPerformer;

struct SongMgrServices {
  // Profiles: a profile with valid save data has unlocked the song (none: no profile has), and
  // every song was unlocked by a cheat (none: not).
  bool (*isSongUnlocked)(Symbol song) = nullptr;
  bool (*allSongsUnlocked)() = nullptr;
  // Song selection: the session's performer (none: no performer), whether a song is in its set
  // list (none: no song is) and whether every real song of the set has a part rank for one of
  // the parts asked (none: it has).
  const MetaPerformer* (*currentPerformer)() = nullptr;
  bool (*songInSet)(const MetaPerformer* performer, Symbol song) = nullptr;
  bool (*isSetPlayableWithParts)(const MetaPerformer* performer, bool drum, bool vocals, bool guitar,
                                 bool bass) = nullptr;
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
