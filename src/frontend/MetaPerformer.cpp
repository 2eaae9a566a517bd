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
  if (index < 0 || size_t(index) > mSongs.size()) return;
  if (size_t(index) == mSongs.size()) {
    mSongs.push_back(song);
  } else {
    mSongs[size_t(index)] = song;
  }
}

Symbol QuickplayPerformer::SongAt(int index) const {
  return index >= 0 && size_t(index) < mSongs.size() ? mSongs[size_t(index)] : Symbol();
}

int QuickplayPerformer::NextAnyIndex() const {
  auto it = std::find(mSongs.begin(), mSongs.end(), AnySong());
  return it == mSongs.end() ? -1 : int(it - mSongs.begin());
}

int QuickplayPerformer::PreviousSongSelection() const {
  for (int i = int(mSongs.size()) - 1; i >= 0; i--) {
    if (mSongs[size_t(i)] != AnySong()) return i;
  }
  return -1;
}

Symbol QuickplayPerformer::RevertSongSelection() {
  const int i = PreviousSongSelection();
  if (i < 0) return Symbol();
  Symbol song = mSongs[size_t(i)];
  mSongs[size_t(i)] = AnySong();
  return song;
}

void QuickplayPerformer::OnFinalizeSetlist() {
  const int i = NextAnyIndex();
  if (i >= 0) mSongs.resize(size_t(i));
}

const Symbol& AnySong() {
  static const Symbol s("any");
  return s;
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
