// ProfileMgr: the players' profiles and their saved progress. Until profiles are built, what the
// song library asks of them: no profile holds save data, so none has unlocked a song, and the
// cheat that unlocks every song.
#pragma once

#include "util/Symbol.h"

class ProfileMgr {
 public:
  // A profile with valid save data has unlocked the song.
  bool IsSongUnlocked(Symbol song) const { return false; }
  void UnlockAllSongs() { mAllSongsUnlocked = true; }
  void RelockSongs() { mAllSongsUnlocked = false; }
  bool AllSongsUnlocked() const { return mAllSongsUnlocked; }

 private:
  bool mAllSongsUnlocked = false;
};

extern ProfileMgr TheProfileMgr;
