// SongSortCmp: the five comparators' orders.
#include "frontend/songselect/SongSortCmp.h"

#include <cstring>

#include "frontend/shell/FrontEndUtl.h"

// Orders groups and songs for the sort trees, each comparator by its own key. A comparison first
// asks the other side for its view of the same class and gives 0 if it has none, then branches on
// the level. Group levels decide which songs share a shortcut or header, so 0 there means the same
// group; the song level orders songs within it.
const char* const kNoSortTitle = "";

namespace {
bool GroupLevel(SongNodeType level) { return level == kNodeShortcut || level == kNodeHeader; }
int Titles(const char* a, const char* b) { return AlphaKeyStrCmp(a ? a : "", b ? b : "", false); }
}  // namespace

// Unknown values order last on both levels: tiers 0, 3 and -1 come in just that order, and a rank
// of 0.0 follows every other rank. Equal ranks fall back to the title.
int DifficultyCmp::Compare(const SongSortCmp* o, SongNodeType level) const {
  const DifficultyCmp* other = o ? o->GetDifficultyCmp() : nullptr;
  if (!other) return 0;
  if (GroupLevel(level)) {
    if (mTier == other->mTier) return 0;
    if (other->mTier == -1) return -1;
    if (mTier == -1) return 1;
    return mTier < other->mTier ? -1 : 1;
  }
  if (level != kNodeSong) return 0;
  if (mRank == other->mRank) return Titles(mTitle, other->mTitle);
  if (other->mRank == 0.0f) return -1;
  if (mRank == 0.0f) return 1;
  return mRank < other->mRank ? -1 : 1;
}

int SongCmp::Compare(const SongSortCmp* o, SongNodeType level) const {
  const SongCmp* other = o ? o->GetSongCmp() : nullptr;
  if (!other) return 0;
  if (GroupLevel(level)) {
    // Equal symbols share a group; otherwise the plain byte order of their text decides, not the
    // title comparison used for songs.
    if (mFirstChar == other->mFirstChar) return 0;
    return std::strcmp(mFirstChar.Str(), other->mFirstChar.Str());
  }
  return level == kNodeSong ? Titles(mTitle, other->mTitle) : 0;
}

int AlbumCmp::Compare(const SongSortCmp* o, SongNodeType level) const {
  const AlbumCmp* other = o ? o->GetAlbumCmp() : nullptr;
  if (!other) return 0;
  if (GroupLevel(level)) {
    // All singles form one group ahead of every album. Albums go by date and then by name, so two
    // albums released on the same day stay apart.
    if (mTrackNum == -1) return other->mTrackNum == -1 ? 0 : -1;
    if (other->mTrackNum == -1) return 1;
    int c = DateTimeCmp(mDate, other->mDate);
    return c != 0 ? c : Titles(mAlbum, other->mAlbum);
  }
  if (level != kNodeSong) return 0;
  if (mTrackNum == -1) return DateTimeCmp(mDate, other->mDate);
  return mTrackNum - other->mTrackNum;
}

int VenueCmp::Compare(const SongSortCmp* o, SongNodeType level) const {
  const VenueCmp* other = o ? o->GetVenueCmp() : nullptr;
  if (!other) return 0;
  if (GroupLevel(level)) {
    // Venues missing from the configured list share one group placed first, whatever their names;
    // listed ones follow the list's order.
    if (mIndex == -1) return other->mIndex != -1 ? -1 : 0;
    if (other->mIndex == -1) return 1;
    return mIndex - other->mIndex;
  }
  if (level != kNodeSong) return 0;
  int c = Titles(mTitle, other->mTitle);
  return c != 0 ? c : DateTimeCmp(mDate, other->mDate);
}

int VocalPartsCmp::Compare(const SongSortCmp* o, SongNodeType level) const {
  const VocalPartsCmp* other = o ? o->GetVocalPartsCmp() : nullptr;
  if (!other) return 0;
  if (GroupLevel(level)) {
    // Songs without vocals go last: 1 against 3 gives -1, and 0 against 3 gives 1.
    if (mParts == other->mParts) return 0;
    if (other->mParts == 0) return -1;
    return mParts != 0 && mParts < other->mParts ? -1 : 1;
  }
  if (level != kNodeSong) return 0;
  if (mParts == other->mParts) return Titles(mTitle, other->mTitle);
  if (other->mParts == 0) return -1;
  if (mParts != 0) return mParts - other->mParts;
  return 1;
}
