// MetaPerformer: the session's set list as gameplay sees it: the current song, whether a part
// plays in it and whether it is sung in harmony, and the set's rules. The front end's performers
// (quick play, story) implement it and make one current; gameplay only asks.
#pragma once

#include "util/Symbol.h"

class BandUser;
struct PersistentGameData;

class MetaPerformer {
 public:
  virtual ~MetaPerformer() {}
  virtual Symbol Song() const = 0;
  // The part ("guitar", "drum", ...) plays in the current song.
  virtual bool PartPlaysInSong(Symbol part) const = 0;
  virtual bool IsNowUsingVocalHarmony() const = 0;
  // No band-wide bonus may be earned in the current song.
  virtual bool GetNoSurge() const = 0;
  // The set runs without a crowd meter (a story chapter may).
  virtual bool GetNoCrowdMeter() const = 0;
  // What the scoreboards show: 0 the score, 1 the band's longest streak, 2 the total stars.
  virtual int GetWinMetric() const { return 0; }
  // Failed players cannot be saved in the current set.
  virtual bool GetNoBackFromBrink() const = 0;
  // The no-fail option is on for the set.
  virtual bool IsNoFailActive() const = 0;
  // The current song closes the set with the endgame sequence, during which the players go on.
  virtual bool SongEndsWithEndgameSequence() const { return false; }
  // The current song opens the set: nothing is carried over from a song before it.
  virtual bool IsFirstSong() const { return true; }
  // What one song of the set hands the next; null for a performer that keeps none.
  virtual PersistentGameData* GetPersistentGameData() const { return nullptr; }
  // The quick-play performer, whose set list a script may choose ("start_load_song").
  virtual bool IsQuickplay() const { return false; }
  virtual void ResetSongs() {}
  // The set list's song at index.
  virtual void SelectSong(int index, Symbol song) {}
  // The song is in the set list (a performer without one holds none).
  virtual bool SongInSet(Symbol song) const { return false; }
  // Every real song of the set has a part rank for at least one of the parts asked.
  virtual bool IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const {
    return true;
  }

  // The songs of the set list, and whether the current one is its last.
  virtual int NumSongs() const { return 0; }
  virtual bool IsLastSong() const { return false; }
  // The songs finished so far, the last of them (empty before one), and the current venue.
  virtual int NumCompleted() const { return 0; }
  virtual Symbol GetCompletedSong() const { return Symbol(); }
  virtual Symbol GetVenue() const { return Symbol(); }
  bool IsSetComplete() const { return NumCompleted() == NumSongs(); }

  // Building the set list in song selection: its entries, "any" for a slot still to choose.
  // The entry at index; empty outside the list.
  virtual Symbol IndexedSong(int index) const { return Symbol(); }
  // The first "any" entry; -1 when none is left.
  virtual int NextAnyIndex() const { return -1; }
  // The last entry that is not "any"; -1 when every entry is (or there is none).
  virtual int PreviousSongSelection() const { return -1; }
  // Fills the first "any" slot (none left: nothing).
  void SetAnySong(Symbol song) { SelectSong(NextAnyIndex(), song); }
  // The last chosen song becomes "any" again; it is returned (empty when there was none).
  virtual Symbol RevertSongSelection() { return Symbol(); }
  // The set list is cut at its first "any".
  virtual void OnFinalizeSetlist() {}
  virtual void ClearVenue() {}
  // The user choosing the songs of a network session; null on a console of its own.
  virtual BandUser* SongSelectUser() const { return nullptr; }
  virtual void SetSongSelectSync(bool sync) {}

  // The current performer: the story's while the game mode is "story" and the story has one,
  // else the one made current (null before the front end makes one current).
  static MetaPerformer* Current();
  static void SetCurrent(MetaPerformer* performer);
  static void SetStoryPerformer(MetaPerformer* performer);
};

// The current set's rules; off while no performer is current.
inline bool SetHasNoCrowdMeter() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoCrowdMeter(); }
inline bool SetHasNoBackFromBrink() {
  return MetaPerformer::Current() && MetaPerformer::Current()->GetNoBackFromBrink();
}
inline bool SetIsNoFailActive() { return MetaPerformer::Current() && MetaPerformer::Current()->IsNoFailActive(); }
