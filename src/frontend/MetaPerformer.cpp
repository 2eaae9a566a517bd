// MetaPerformer: the quick-play performer and the song database's bonus rule.
#include "frontend/MetaPerformer.h"

#include <vector>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "songdata/SongDB.h"

namespace {
QuickplayPerformer gQuickplay;

bool NoSurge() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge(); }
}  // namespace

bool QuickplayPerformer::PartPlaysInSong(Symbol part) const {
  return TheSongMgr && TheSongMgr->PartPlaysInSong(mSong, part);
}

bool QuickplayPerformer::IsNowUsingVocalHarmony() const {
  static const Symbol kVocalHarmony("vocal_harmony"), kAllow("allow_vocal_harmony");
  DataArray* entry = TheSongMgr ? TheSongMgr->SongEntry(mSong) : nullptr;
  int harmony = 0;
  if (!entry || !entry->FindData(kVocalHarmony, harmony, false) || !harmony) return false;
  if (!TheGameMode || !TheGameMode->IntProperty(kAllow)) return false;
  if (!TheBandUserMgr) return false;
  std::vector<BandUser*> seated;
  TheBandUserMgr->GetParticipatingBandUsers(seated);
  for (BandUser* u : seated) {
    if (u->GetTrackType() == kTrackVocals) return u->GetPreferredScoreType() == kScoreHarmony;
  }
  return false;
}

void MetaPerformerInit() {
  MetaPerformer::SetCurrent(&gQuickplay);
  TheSongDBServices.noSurge = NoSurge;
}
