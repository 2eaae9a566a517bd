// MetaPerformer: the session's set list and its results, as the front end plays it. Until song
// selection is built, the quick-play performer alone, and only what the song database and the
// song library ask of it.
#pragma once

#include <vector>

#include "util/Symbol.h"

class MetaPerformer {
 public:
  virtual ~MetaPerformer() {}
  // No band-wide bonus may be earned in the current song.
  virtual bool GetNoSurge() const = 0;

  bool SongInSet(Symbol song) const;
  // Every real song of the set has a part rank for at least one of the parts asked.
  bool IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const;

  // The current performer; never null once MetaPerformerInit ran.
  static MetaPerformer* Current();
  static void SetCurrent(MetaPerformer* performer);

 protected:
  std::vector<Symbol> mSongs;
};

// Quick play: songs one at a time, every bonus allowed.
class QuickplayPerformer : public MetaPerformer {
 public:
  bool GetNoSurge() const override { return false; }
  void ResetSongs() { mSongs.clear(); }
  // The set list's song at index (the list grows to hold it).
  void SelectSong(int index, Symbol song);
};

// Makes the quick-play performer current and hands the song database its bonus rule.
void MetaPerformerInit();
