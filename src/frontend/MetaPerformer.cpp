// MetaPerformer: the quick-play performer, its set list and the song database's bonus rule.
#include "frontend/MetaPerformer.h"

#include <algorithm>
#include <vector>

#include "frontend/ProfileMgr.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/Game.h"
#include "gameplay/Player.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgr.h"
#include "songdata/SongDB.h"

namespace {
QuickplayPerformer gQuickplay;

bool NoSurge() { return MetaPerformer::Current() && MetaPerformer::Current()->GetNoSurge(); }
}  // namespace

bool QuickplayPerformer::PartPlaysInSong(Symbol part) const {
  return TheSongMgr && TheSongMgr->PartPlaysInSong(Song(), part);
}

bool QuickplayPerformer::IsNowUsingVocalHarmony() const {
  static const Symbol kAllow("allow_vocal_harmony");
  if (!TheSongMgr || !TheSongMgr->HasVocalHarmony(Song())) return false;
  if (!TheGameMode || !TheGameMode->IntProperty(kAllow)) return false;
  if (!TheBandUserMgr) return false;
  std::vector<BandUser*> seated;
  TheBandUserMgr->GetParticipatingBandUsers(seated);
  for (BandUser* u : seated) {
    if (u->GetTrackType() == kTrackVocals) return u->GetPreferredScoreType() == kScoreHarmony;
  }
  return false;
}

bool QuickplayPerformer::SongInSet(Symbol song) const {
  return std::find(mSongs.begin(), mSongs.end(), song) != mSongs.end();
}

bool QuickplayPerformer::IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const {
  static const Symbol kDrum("drum"), kVocals("vocals"), kGuitar("guitar"), kBass("bass");
  for (Symbol song : mSongs) {
    if (song.Null() || !TheSongMgr || !TheSongMgr->HasSong(song)) continue;
    auto plays = [&](bool asked, Symbol part) {
      return asked && TheSongMgr->SongPartRank(song, part) != 0.0f;
    };
    if (!plays(drum, kDrum) && !plays(vocals, kVocals) && !plays(guitar, kGuitar) &&
        !plays(bass, kBass)) {
      return false;
    }
  }
  return true;
}

void QuickplayPerformer::SelectSong(int index, Symbol song) {
  if (index < 0) return;
  if (size_t(index) >= mSongs.size()) mSongs.resize(size_t(index) + 1);
  mSongs[size_t(index)] = song;
}

void MetaPerformerInit() {
  MetaPerformer::SetCurrent(&gQuickplay);
  TheSongDBServices.noSurge = NoSurge;
}

void SaveAndUploadScores(Symbol song) {
  int id = TheSongMgr ? TheSongMgr->GetSongIDFromShortName(song, false) : 0;
  if (!TheGame || id == 0) return;
  int players = TheGame->NumActivePlayers();
  FrontEndProfile* saved = nullptr;
  for (Player* p : TheGame->GetActivePlayers()) {
    BandUser* user = p ? p->GetUser() : nullptr;
    FrontEndProfile* profile = user ? TheFrontEndProfileMgr.GetSaveData(user->GetLocalBandUser(), true) : nullptr;
    if (!profile) continue;
    profile->UpdateScore(id, TrackTypeToScoreType(user->GetTrackType()), user->GetDifficulty(), p->GetScore(),
                         p->GetNumStars(), players, false);
    saved = profile;
  }
  BandPerformer* band = TheGame->GetMainPerformer();
  if (saved && band && players > 1) {
    saved->UpdateScore(id, kScoreBand, 0, band->GetScore(), band->GetNumStars(), players, false);
  }
}
