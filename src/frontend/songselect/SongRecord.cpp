// SongRecord: the snapshot from the library entry, the album art's path and the record's messages.
#include "frontend/songselect/SongRecord.h"

#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "script/PropSync.h"
#include "util/MakeString.h"

namespace {
// Reads a song's library entry once, in the constructor, and keeps the values for later questions.
// The song manager supplies what needs more than the entry, and each use of it has a fallback for
// when there is none. The album art's path is the exception: it is worked out at every call,
// because it depends on whether the song is mounted at that moment. A null or empty entry leaves
// the record at its defaults.
const char* kBlankArt = "ui/image/blank_album_art_keep.png";

// The entry's child array of that name; null when absent.
const DataArray* Child(const DataArray* entry, const char* key) {
  return entry ? const_cast<DataArray*>(entry)->FindArray(Symbol(key), false) : nullptr;
}
}  // namespace

SongRecord::SongRecord(const DataArray* entry) {
  if (!entry || entry->Size() == 0) return;
  mShortName = entry->Node(0).Type() == kDataSymbol ? entry->LiteralSym(0) : Symbol(entry->Str(0));
  SongMgr* songs = TheSongMgr;
  // Asked only when the entry has a date; otherwise mDateReleased stays as it was made.
  if (songs && Child(entry, "date_released")) songs->DateReleased(mShortName, mDateReleased);
  mIsDownload = songs && songs->IsDownload(mShortName, entry);
  // Before anyone has taken a part there is no roster to rule a song out.
  if (songs && TheBandUserMgr && TheBandUserMgr->GetNumParticipants() > 0) {
    static const Symbol kMissing("missing_part_type");
    MissingPartType type = TheGameMode ? TheGameMode->IntProperty(kMissing) : 0;
    mUnplayable = songs->IsSongUnplayable(mShortName, type, MetaPerformer::Current(), *TheBandUserMgr, entry);
  }
  // Without a song manager nothing can rule the song out, so it counts as supported; mShared
  // follows the same rule.
  mVersionSupported = !songs || songs->CheckVersion(mShortName, entry);
  if (const DataArray* album = Child(entry, "album_name"); album && album->Size() > 1) {
    // A value of another type gives an empty name. The track number is read only when there is an
    // album entry for it to belong to.
    mAlbumName = album->Node(1).Type() == kDataString || album->Node(1).Type() == kDataSymbol ? album->Str(1) : "";
    const DataArray* track = Child(entry, "album_track_number");
    if (track && track->Size() > 1 && track->Node(1).Type() == kDataInt) mAlbumTrackNum = track->Int(1);
  }
  static const Symbol kDlc("dlc"), kDisc("disc"), kVocals("vocals");
  mIcon = mIsDownload ? kDlc : kDisc;
  // A vocals rank of 0 leaves mVocalParts at its default, and the number of parts is not asked
  // for.
  if (songs && songs->SongPartRank(mShortName, kVocals, entry) != 0.0f) {
    mVocalParts = songs->GetNumVocalParts(mShortName, entry);
  }
  if (const DataArray* rank = Child(entry, "rank")) {
    // From index 1 on, each usable element is a pair: (drum 120) stores 120.0 as the rank and the
    // tier worked out from it. Elements of another shape are skipped, and a part listed twice
    // keeps its last value.
    for (int i = 1; i < rank->Size(); i++) {
      if (rank->Node(i).Type() != kDataArray) continue;
      const DataArray* pair = rank->Array(i);
      if (pair->Size() < 2 || pair->Node(0).Type() != kDataSymbol) continue;
      const DataNode& v = pair->Node(1);
      if (v.Type() != kDataInt && v.Type() != kDataFloat) continue;
      Symbol part = pair->LiteralSym(0);
      float value = v.Type() == kDataInt ? float(v.LiteralInt()) : v.LiteralFloat();
      mRanks[part] = value;
      mTiers[part] = songs ? songs->RankTier(value, part) : 0;
    }
  }
  mShared = !songs || songs->IsSongShared(mShortName, entry);
}

float SongRecord::GetRank(Symbol part) const {
  auto it = mRanks.find(part);
  // A part that is not listed answers 0, the same as one listed with 0; find is used because it
  // adds no entry to the map.
  return it == mRanks.end() ? 0.0f : it->second;
}

int SongRecord::GetTier(Symbol part) const {
  auto it = mTiers.find(part);
  return it == mTiers.end() ? 0 : it->second;
}

String SongRecord::AlbumArtPath() const {
  if (!TheSongMgr || !TheSongMgr->IsSongMounted(mShortName)) return String(kBlankArt);
  const char* p = TheSongMgr->GetAlbumArtPath(mShortName);
  if (!p || !*p) return String(kBlankArt);
  // Paths under "dlc/" are not used as given but built again from the short name: abc gives
  // "dlc/content/songs/abc/gen/abc_nomip_keep.bmp_wii".
  if (strncmp(p, "dlc/", 4) == 0) {
    // A downloaded song's short name comes from its content: one that could reach outside the
    // content's folder shows the blank image.
    const char* name = mShortName.Str();
    if (!*name || strchr(name, '/') || strchr(name, '\\') || strchr(name, ':') || strstr(name, "..")) {
      return String(kBlankArt);
    }
    return String(MakeString("dlc/content/songs/%s/gen/%s_nomip_keep.bmp_wii", mShortName.Str(), mShortName.Str()));
  }
  return String(p);
}

// get_rank takes its part from element 2 of the message.
BEGIN_HANDLERS(SongRecord)
  HANDLE_EXPR(get_symbol, mShortName)
  HANDLE_EXPR(get_icon, mIcon)
  HANDLE_EXPR(year_released, mDateReleased.Year())
  HANDLE_EXPR(album_art_path, AlbumArtPath().c_str())
  HANDLE_EXPR(album_name, mAlbumName.c_str())
  HANDLE_EXPR(get_rank, GetRank(_msg->Sym(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SongRecord)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
