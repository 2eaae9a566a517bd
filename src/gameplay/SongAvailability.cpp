// SongAvailability: which songs may be offered: ranked and public, unlocked, playable by the
// players' parts, owned by every console of the session (the shared songs), and a random pick.
// On the leader's console the shared songs are those every console that answered owns; on the
// others, the list the leader sent; outside a session, this console's own shareable songs.
#include <algorithm>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/ProfileMgr.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SongMgrServices.h"
#include "platform/Debug.h"
#include "script/DataArray.h"

namespace {
bool Holds(const std::vector<Symbol>& list, Symbol s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// The mode's missing_part_type counts when it is a literal integer; with no mode, no property or
// another kind of value the result is 0.
int ModeMissingPartType() {
  static const Symbol kType("missing_part_type");
  const DataNode* v = TheGameMode ? TheGameMode->Property(kType, false) : nullptr;
  return v && v->Type() == kDataInt ? v->LiteralInt() : 0;
}

const MetaPerformer* CurrentPerformer() { return MetaPerformer::Current(); }

// Without a performer there is no set to play.
bool SetPlayableWithParts(const MetaPerformer* performer, bool drum, bool vocals, bool guitar, bool bass) {
  return !performer || performer->IsSetPlayableWithParts(drum, vocals, guitar, bass);
}
}  // namespace

// A song without an entry has no rank, so it is not unlockable, and IsUnlocked then reports it as
// unlocked.
bool SongMgr::IsUnlockable(Symbol song, const DataArray* given) const {
  const DataArray* entry = Data(song, given);
  return IsRanked(song, entry) && !IsDownload(song, entry) && IsBonus(song, entry);
}

// The tests run from general to particular: songs that need no unlocking, the profile's blanket
// unlock, no game mode, the profile's own unlock, and last the songs another console brought in
// through AddSharedUnlocked.
bool SongMgr::IsUnlocked(Symbol song) const {
  if (!IsUnlockable(song)) return true;
  if (TheProfileMgr && TheProfileMgr->AllSongsUnlocked()) return true;
  if (!TheGameMode) return true;
  if (TheProfileMgr && TheProfileMgr->IsSongUnlocked(song)) return true;
  return Holds(mSharedUnlockedSongs, song);
}

// A null parts means no filter by part, while an empty list rejects every song, because
// HasAllowedPart then finds nothing. The result keeps the library's order.
void SongMgr::GetRankedSongs(std::vector<Symbol>& out, bool unlockedOnly, const std::vector<Symbol>* parts) const {
  out.clear();
  for (int i = 0; i < NumSongs(); i++) {
    Symbol song = Song(i);
    const DataArray* entry = Data(song);
    if (!IsRanked(song, entry) || IsPrivate(song, entry)) continue;
    if (parts && !HasAllowedPart(song, *parts)) continue;
    if (unlockedOnly && !IsUnlocked(song)) continue;
    out.push_back(song);
  }
}

// One part with a rank other than zero is enough. A song without a rank block passes for a
// non-empty list, since SongPartRank gives it 1.0.
bool SongMgr::HasAllowedPart(Symbol song, const std::vector<Symbol>& parts) const {
  const DataArray* entry = Data(song);
  for (Symbol p : parts) {
    if (SongPartRank(song, p, entry) != 0.0f) return true;
  }
  return false;
}

// True means that the players cannot play the song. The track and controller types look at the
// first participant alone; other values of type weigh the whole roster.
bool SongMgr::IsSongUnplayable(Symbol song, MissingPartType type, const MetaPerformer* performer,
                               const BandUserMgr& users, const DataArray* given) const {
  static const Symbol kGuitar("guitar"), kBass("bass"), kDrum("drum"), kVocals("vocals");
  const DataArray* entry = Data(song, given);
  // Private, unranked and unknown songs are not judged here and give false, so a caller has to
  // filter them out itself, as GetValidSongs does by starting from GetRankedSongs.
  if (IsPrivate(song, entry) || !IsRanked(song, entry)) return false;
  auto rank = [&](Symbol part) { return SongPartRank(song, part, entry); };
  if (type == kMissingPartTrack || type == kMissingPartController) {
    // Nobody to check: nothing rules the song out.
    BandUser* first = users.GetBandUser(users.GetParticipantByIndex(0));
    if (!first) return false;
    if (type == kMissingPartTrack) return rank(first->GetTrackSym()) == 0.0f;
    ControllerType c = first->GetControllerType();
    // A guitar controller can take either part, so the song is ruled out when both guitar and bass
    // have rank 0.
    if (c == kControllerGuitar) return rank(kGuitar) == 0.0f && rank(kBass) == 0.0f;
    // The part a controller plays, whatever the configuration calls the controller.
    return rank(TrackTypeToSym(ControllerTypeToTrackType(c))) == 0.0f;
  }
  std::vector<BandUser*> roster;
  users.GetParticipatingBandUsers(roster);
  bool hasDrum = false, hasVocals = false;
  int guitars = 0;
  for (BandUser* u : roster) {
    ControllerType c = u->GetControllerType();
    if (c == kControllerDrum) hasDrum = true;
    else if (c == kControllerVocals) hasVocals = true;
    else guitars++;
  }
  // From here one playable part settles it. With a drum and a vocals player, drum rank 0 and
  // vocals rank 120, this line passes and the next returns false: the song can be played.
  if (hasDrum && rank(kDrum) != 0.0f) return false;
  if (hasVocals && rank(kVocals) != 0.0f) return false;
  if (guitars == 2 && (rank(kGuitar) != 0.0f || rank(kBass) != 0.0f)) return false;
  // A lone guitar player has to settle on guitar or bass, so the rest of the performer's set must
  // also be playable with that same choice.
  if (guitars == 1) {
    if (rank(kGuitar) != 0.0f && SetPlayableWithParts(performer, hasDrum, hasVocals, true, false)) return false;
    if (rank(kBass) != 0.0f && SetPlayableWithParts(performer, hasDrum, hasVocals, false, true)) return false;
  }
  return true;
}

// The caller's array is emptied before it is filled. An unranked song rates 1.0 for the four
// parts, so nothing is listed for it.
void SongMgr::FindMissingParts(Symbol song, DataArray* out) const {
  static const Symbol kParts[] = {"guitar", "bass", "vocals", "drum"};
  if (!out) return;
  out->Resize(0);
  const DataArray* entry = Data(song);
  for (Symbol p : kParts) {
    if (SongPartRank(song, p, entry) == 0.0f) out->Insert(out->Size(), DataNode(p.Str()));
  }
}

// A bound of -1 switches that side of the range off, and both bounds are inclusive: with 100 and
// 200, band ranks 100 and 200 stay and 99 goes. A rank block without a band entry reads as 0, so a
// positive minimum drops the song.
void SongMgr::GetValidSongs(const MetaPerformer* performer, const BandUserMgr& users, MissingPartType type,
                            bool unlockedOnly, std::vector<Symbol>& out, float minRank, float maxRank) const {
  static const Symbol kBand("band");
  std::vector<Symbol> ranked;
  GetRankedSongs(ranked, unlockedOnly, nullptr);
  out.clear();
  for (Symbol song : ranked) {
    const DataArray* entry = Data(song);
    if (GetVersion(song, entry) > kMaxPlayableVersion) continue;
    if (performer && performer->SongInSet(song)) continue;
    if (!IsSongShared(song, entry) || IsSongUnplayable(song, type, performer, users, entry)) continue;
    float band = SongPartRank(song, kBand, entry);
    if (minRank != -1.0f && band < minRank) continue;
    if (maxRank != -1.0f && band > maxRank) continue;
    out.push_back(song);
  }
}

Symbol SongMgr::GetRandomSong(const MetaPerformer* performer, const BandUserMgr& users, MissingPartType type,
                              bool unlockedOnly, float minRank, float maxRank) const {
  std::vector<Symbol> valid;
  GetValidSongs(performer, users, type, unlockedOnly, valid, minRank, maxRank);
  // When the rank range leaves nothing, the search is repeated without it; the other conditions
  // still hold. If that is empty too, the caller gets a null symbol.
  if (valid.empty()) GetValidSongs(performer, users, type, unlockedOnly, valid, -1.0f, -1.0f);
  if (valid.empty()) return Symbol();
  return TheSongMgrServices.pickSong ? TheSongMgrServices.pickSong(valid) : valid.front();
}

void SongMgr::ResetSharedSongs() {
  // This list must be emptied before IsUnlocked is asked below, or songs unlocked by an earlier
  // session's consoles would still count as this console's own.
  mSharedUnlockedSongs.clear();
  std::vector<Symbol> ranked;
  GetRankedSongs(ranked, false, nullptr);
  mSharedSongs.clear();
  for (Symbol song : ranked) {
    const DataArray* entry = Data(song);
    if (GetVersion(song, entry) > kMaxPlayableVersion) continue;
    if (IsDownload(song, entry) || IsUnlocked(song)) mSharedSongs.push_back(song);
  }
}

void SongMgr::SendSongsToLeader() {
  std::vector<UserGuid> guids;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipantGuids(guids);
  // The reset comes before the songs are gathered, so the leader is told what this console has
  // unlocked itself and not what others lent it.
  ResetSharedSongs();
  std::vector<Symbol> songs;
  GetRankedSongs(songs, true, nullptr);
  LocalSongsMsg msg(guids, songs);
  SendNetMsg(TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr, msg, kReliablePacket);
}

// Downloads are intersected and unlocks are added up. With shared downloads A and B and a remote
// list of B and C, B alone remains. Disc songs stay whatever the remote list says.
void SongMgr::ProcessRemoteSharedSongs(const std::vector<Symbol>& remote) {
  std::erase_if(mSharedSongs, [&](Symbol s) { return IsDownload(s) && !Holds(remote, s); });
  AddSharedUnlocked(remote);
}

void SongMgr::SendSharedSongList() {
  SharedSongsMsg msg(mSharedSongs);
  SendNetMsgToAll(msg, kReliablePacket);
}

void SongMgr::SyncSharedSongs(const std::vector<Symbol>& shared) {
  mSharedSongs = shared;
  AddSharedUnlocked(shared);
}

// Songs that need no unlocking are skipped, and the Holds test keeps a song sent by several
// consoles from being stored twice.
void SongMgr::AddSharedUnlocked(const std::vector<Symbol>& songs) {
  for (Symbol s : songs) {
    if (IsUnlockable(s) && !Holds(mSharedUnlockedSongs, s)) mSharedUnlockedSongs.push_back(s);
  }
}

// Disc songs count as shared without a look at the list. An unknown song counts as a download, so
// it has to be in the list.
bool SongMgr::IsSongShared(Symbol song, const DataArray* entry) const {
  if (!IsDownload(song, entry)) return true;
  return Holds(mSharedSongs, song);
}

DataNode SongMgr::OnGetRandomSong(DataArray* msg) {
  if (!TheBandUserMgr) {
    TheDebug.Notify(kNoticeSongs, "get_random_song: there is no user manager");
    return DataNode(Symbol());
  }
  return DataNode(GetRandomSong(CurrentPerformer(), *TheBandUserMgr, ModeMissingPartType(), true, -1.0f, -1.0f));
}

DataNode SongMgr::OnIsSongUnplayable(DataArray* msg) {
  if (!TheBandUserMgr) {
    TheDebug.Notify(kNoticeSongs, "is_song_unplayable: there is no user manager");
    return DataNode(0);
  }
  return DataNode(IsSongUnplayable(msg->ForceSym(2), msg->Int(3), CurrentPerformer(), *TheBandUserMgr));
}

DataNode SongMgr::OnGetRankedSongs(DataArray* msg) {
  std::vector<Symbol> songs;
  GetRankedSongs(songs, false, nullptr);
  DataArrayPtr out;
  // The array cannot hold more than kMaxNodes, so a longer song list is cut at its end.
  out->Resize(int(std::min(songs.size(), size_t(DataArray::kMaxNodes))));
  for (int i = 0; i < out->Size(); i++) out->Node(i) = DataNode(songs[size_t(i)]);
  return DataNode(out);
}

DataNode SongMgr::OnFindMissingParts(DataArray* msg) {
  // The song is element 2 and the array element 3, hence at least four elements. The array is
  // filled in place and the returned 0 carries no result.
  if (msg->Size() < 4 || msg->Evaluate(3).Type() != kDataArray) {
    TheDebug.Notify(kNoticeSongs, "find_missing_parts: no array to fill");
    return DataNode(0);
  }
  FindMissingParts(msg->ForceSym(2), msg->Array(3));
  return DataNode(0);
}
