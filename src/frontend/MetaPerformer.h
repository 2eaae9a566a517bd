// The front end's performers of the set list (gameplay's MetaPerformer). Until song selection is
// built, the quick-play performer alone: one song at a time, every bonus allowed.
#pragma once

#include "gameplay/MetaPerformer.h"

class QuickplayPerformer : public MetaPerformer {
 public:
  Symbol Song() const override { return mSong; }
  // The song's library entry ranks the part above 0.
  bool PartPlaysInSong(Symbol part) const override;
  // A song with harmony parts, in a mode that allows them, whose first seated singer chose to sing
  // harmony.
  bool IsNowUsingVocalHarmony() const override;
  bool GetNoSurge() const override { return false; }

  void ResetSongs() { mSong = Symbol(); }
  // The set holds one song, whatever the index.
  void SelectSong(int index, Symbol song) { mSong = song; }

 private:
  Symbol mSong;
};

// Makes the quick-play performer current and hands the song database its bonus rule.
void MetaPerformerInit();
