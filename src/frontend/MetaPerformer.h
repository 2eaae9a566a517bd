// The front end's performers of the set list (gameplay's MetaPerformer). Until song selection is
// built, the quick-play performer alone: its set list, every bonus and every rule of play on.
#pragma once

#include <vector>

#include "gameplay/MetaPerformer.h"

class QuickplayPerformer : public MetaPerformer {
 public:
  // The set's first song, the one being played.
  Symbol Song() const override { return mSongs.empty() ? Symbol() : mSongs.front(); }
  // The song's library entry ranks the part above 0.
  bool PartPlaysInSong(Symbol part) const override;
  // A song with harmony parts, in a mode that allows them, whose first seated singer chose to sing
  // harmony.
  bool IsNowUsingVocalHarmony() const override;
  bool GetNoSurge() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  bool GetNoBackFromBrink() const override { return false; }
  bool IsNoFailActive() const override { return false; }
  bool SongInSet(Symbol song) const override;
  bool IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const override;

  bool IsQuickplay() const override { return true; }
  void ResetSongs() override { mSongs.clear(); }
  // The set list's song at index: an entry replaced, or one appended at the end; any other
  // index is ignored.
  void SelectSong(int index, Symbol song) override;
  int NumSongs() const override { return int(mSongs.size()); }
  Symbol SongAt(int index) const override;
  int NextAnyIndex() const override;
  int PreviousSongSelection() const override;
  Symbol RevertSongSelection() override;
  void OnFinalizeSetlist() override;
  void SetSongSelectSync(bool sync) override { mSongSelectSync = sync; }
  bool SongSelectSync() const { return mSongSelectSync; }

 private:
  std::vector<Symbol> mSongs;
  bool mSongSelectSync = false;
};

// The placeholder of a set-list slot still to choose.
const Symbol& AnySong();

// Makes the quick-play performer current and hands the song database its bonus rule.
void MetaPerformerInit();

// The end of a song: each local player's result goes into the profile of its user (a solo
// result counts as the band's too), and the band's result as the band's; the profile's song
// status uploads what improved. Nothing for a song without an id or without a game.
void SaveAndUploadScores(Symbol song);
