// MetaPerformer: the current performer, the set list, and the song database's bonus rule.
#include "frontend/MetaPerformer.h"

#include <algorithm>

#include "gameplay/SongMgr.h"
#include "songdata/SongDB.h"

namespace {
QuickplayPerformer gQuickplay;
MetaPerformer* gCurrent = nullptr;

bool NoSurge() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge(); }
}  // namespace

MetaPerformer* MetaPerformer::Current() { return gCurrent; }
void MetaPerformer::SetCurrent(MetaPerformer* performer) { gCurrent = performer; }

bool MetaPerformer::SongInSet(Symbol song) const { return std::find(mSongs.begin(), mSongs.end(), song) != mSongs.end(); }

bool MetaPerformer::IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const {
  static const Symbol kDrum("drum"), kVocals("vocals"), kGuitar("guitar"), kBass("bass");
  for (Symbol song : mSongs) {
    if (song.Null() || !TheSongMgr->HasSong(song)) continue;
    auto plays = [&](bool asked, Symbol part) { return asked && TheSongMgr->SongPartRank(song, part) != 0.0f; };
    if (!plays(drum, kDrum) && !plays(vocals, kVocals) && !plays(guitar, kGuitar) && !plays(bass, kBass)) return false;
  }
  return true;
}

void QuickplayPerformer::SelectSong(int index, Symbol song) {
  if (index < 0) return;
  if (size_t(index) >= mSongs.size()) mSongs.resize(size_t(index) + 1);
  mSongs[size_t(index)] = song;
}

void MetaPerformerInit() {
  gCurrent = &gQuickplay;
  TheSongDBServices.noSurge = NoSurge;
}
