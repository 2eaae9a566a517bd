// WiiSongMgr: the song cache, the conversion of downloaded songs' paths, the content names and
// the download of the list of downloadable songs.
#include "gameplay/WiiSongMgr.h"

#include <cstdint>
#include <cstring>

#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataBinary.h"
#include "script/DataLoader.h"
#include "script/Dir.h"
#include "util/BinStream.h"
#include "util/MakeString.h"
#include "util/NetLoader.h"
#include "util/String.h"

namespace {
WiiSongMgr gSongMgr;

// "dlc/" + the content's name + "/": the shortest converted path has one character more.
constexpr int kContentPrefix = 13;
// Tied to kContentPrefix: 4 characters of "dlc/", these 8 and the closing slash make 13, so the
// two must change together.
constexpr int kContentNameLength = 8;

const Symbol& SymContentName() {
  static const Symbol s("content_name");
  return s;
}

// The "song" block's "name" node holding a text, or null.
DataNode* SongPathNode(DataArray* entry) {
  static const Symbol kSong("song"), kName("name");
  DataArray* song = entry->FindArray(kSong, false);
  DataArray* name = song ? song->FindArray(kName, false) : nullptr;
  if (!name || name->Size() < 2) return nullptr;
  DataType t = name->Type(1);
  return t == kDataString || t == kDataSymbol ? &name->Node(1) : nullptr;
}

// Reads one presence byte and array as plain data: null (with a notice) when the data is damaged
// or holds a directive, which outside data may never carry out.
DataArray* ReadPlainData(BinStream& s, const char* what) {
  // The counter runs on across loads, so only its change during this read says whether this data
  // held a directive.
  int before = DataLoadRefusedDirectives();
  // The data-only mode is shared by all loading, so its former value is put back right after the
  // read and not simply switched off.
  bool wasDataOnly = DataLoadDataOnly();
  DataSetLoadDataOnly(true);
  DataArray* a = nullptr;
  s >> a;
  DataSetLoadDataOnly(wasDataOnly);
  if (a && DataLoadRefusedDirectives() != before) {
    TheDebug.Notify(kNoticeSongs, "%s holds directives; it is refused", what);
    a->Release();
    return nullptr;
  }
  return a;
}
}  // namespace

SongMgr* TheSongMgr = &gSongMgr;

WiiSongMgr::WiiSongMgr() {}

WiiSongMgr::~WiiSongMgr() {}

// A cache left from an earlier Init is released before the new empty one replaces it.
void WiiSongMgr::Init() {
  SetName("song_mgr", ObjectDir::sMainDir);
  mState = -1;
  if (mCache) mCache->Release();
  mCache = new DataArray(0);
  mCacheChanged = false;
  SongMgr::Init();
}

// Both pointers are cleared after release; the cache methods test for null and treat it as having
// no songs.
void WiiSongMgr::Terminate() {
  delete mListDownload;
  mListDownload = nullptr;
  if (mCache) mCache->Release();
  mCache = nullptr;
  SongMgr::Terminate();
}

void WiiSongMgr::SetState(int state) {
  if (state != mState) mState = state;
}

// ---- The cache ---------------------------------------------------------------------------------

bool WiiSongMgr::ContentDiscovered(Symbol content) {
  if (!mCache) return false;
  for (int i = 0; i < mCache->Size(); i++) {
    if (mCache->Type(i) != kDataArray) continue;
    DataArray* entry = mCache->Array(i);
    DataArray* name = entry->FindArray(SymContentName(), false);
    if (!name || name->Size() < 2) return false;
    if (name->Type(1) != kDataSymbol || name->LiteralSym(1) != content) continue;
    // The song manager gets a copy, so whatever it does to the entry leaves the cache as it was.
    DataArray* clone = entry->Clone(true, false);
    DataArrayPtr songs;
    songs->Insert(0, DataNode(clone, kDataArray));
    // The list took its own reference on Insert, so the one from Clone is given up here; the copy
    // then lives as long as the list and any other holder.
    clone->Release();
    // Names the cache as the source while the songs are added, and is cleared again once they are
    // in.
    SetLoadingFrom(MakeString("%s (cached)", content.Str()));
    AddSongData(songs.Ptr(), ".", kContentLocFlash);
    SetLoadingFrom("");
    return true;
  }
  return false;
}

void WiiSongMgr::ContentLoaded(Loader* loader, ContentLocT location, Symbol content) {
  DataLoader* list = dynamic_cast<DataLoader*>(loader);
  // Done before the base class call: CacheSongData converts the list in place, so the base class
  // then sees the converted paths, except for the content ".", which is left alone.
  if (list && list->Data()) CacheSongData(list->Data(), location, content);
  SongMgr::ContentLoaded(loader, location, content);
}

// Converts the whole list, then caches at most one entry per content: nothing if the content is
// already there, otherwise the first array in the list.
void WiiSongMgr::CacheSongData(DataArray* songs, ContentLocT location, Symbol content) {
  if (content == ".") return;
  InitSongArray(songs);
  if (!mCache) mCache = new DataArray(0);
  for (int i = 0; i < mCache->Size(); i++) {
    if (mCache->Type(i) != kDataArray) continue;
    DataArray* name = mCache->Array(i)->FindArray(SymContentName(), false);
    if (name && name->Size() > 1 && name->Type(1) == kDataSymbol && name->LiteralSym(1) == content) return;
  }
  for (int i = 0; i < songs->Size(); i++) {
    if (songs->Type(i) != kDataArray) continue;
    mCache->Insert(mCache->Size(), songs->Node(i));
    return;
  }
}

// Turns a path such as "dlc/ABCDEFGH/songs/x" into "dlc/songs/x" and records ABCDEFGH under
// content_name. An entry that has a content_name already is left alone, so a second pass does not
// shorten its path again. False tells the caller to remove the entry.
bool WiiSongMgr::ConvertEntry(DataArray* entry) {
  if (entry->FindArray(SymContentName(), false)) return true;
  DataNode* pathNode = SongPathNode(entry);
  if (!pathNode) return true;
  // A copy of the text, because p is still read while the node that held it is being replaced.
  String path(pathNode->LiteralStr());
  // A path of 13 characters or fewer has no room for a file after the prefix; it is kept unchanged
  // and not refused.
  if (int(path.length()) < kContentPrefix + 1) return true;
  const char* p = path.c_str();
  if (std::strncmp(p, "dlc/", 4) != 0 || p[kContentPrefix - 1] != '/') {
    TheDebug.Notify(kNoticeSongs, "%s: %s is not in a content's dlc/NAME/ folder; it is left out", entry->LiteralSym(0).Str(), p);
    return false;
  }
  char name[kContentNameLength + 1];
  std::memcpy(name, p + 4, kContentNameLength);
  // memcpy copies only the 8 characters, so the end of the string has to be set by hand.
  name[kContentNameLength] = 0;
  // Goes in at 1 because entry 0 is the song's own symbol. The insertion shifts the blocks behind
  // it, so the path node is looked up afresh afterwards and pathNode is not used again.
  entry->Insert(1, DataNode(DataArrayPtr(DataNode(SymContentName()), DataNode(Symbol(name)))));
  *SongPathNode(entry) = DataNode(MakeString("dlc/%s", p + kContentPrefix));
  return true;
}

void WiiSongMgr::InitSongArray(DataArray* songs) {
  static const Symbol kSong("song");
  if (!songs) return;
  // The index advances only past entries that stay, since Remove brings the next one into the same
  // place.
  for (int i = 0; i < songs->Size();) {
    if (songs->Type(i) != kDataArray || songs->Array(i)->Size() < 1 || songs->Array(i)->Type(0) != kDataSymbol) {
      i++;
      continue;
    }
    DataArray* entry = songs->Array(i);
    if (!entry->FindArray(SymContentName(), false) && !entry->FindArray(kSong, false)) return;
    if (ConvertEntry(entry)) i++;
    else songs->Remove(i);
  }
}

// Stricter than InitSongArray: whatever is not an array starting with a symbol is removed from the
// cache, and so is a song with neither a content name nor a song block.
void WiiSongMgr::InitCachedSongs() {
  static const Symbol kSong("song");
  if (!mCache) return;
  for (int i = 0; i < mCache->Size();) {
    DataArray* entry = mCache->Type(i) == kDataArray ? mCache->Array(i) : nullptr;
    bool keep = entry && entry->Size() > 0 && entry->Type(0) == kDataSymbol;
    if (keep && !entry->FindArray(SymContentName(), false) && !entry->FindArray(kSong, false)) {
      TheDebug.Notify(kNoticeSongs, "the cached song %s has no song block; it is left out", entry->LiteralSym(0).Str());
      keep = false;
    }
    if (keep) keep = ConvertEntry(entry);
    if (keep) i++;
    else mCache->Remove(i);
  }
}

// Clears the changed flag, since the stream now receives the present cache. LoadCachedSongInfo
// reads back what is written here.
bool WiiSongMgr::SaveCachedSongInfo(BinStream& s) {
  mCacheChanged = false;
  s << static_cast<const DataArray*>(mCache);
  return true;
}

bool WiiSongMgr::LoadCachedSongInfo(BinStream& s) {
  mCacheChanged = false;
  if (mCache) mCache->Release();
  // Damaged or refused data leaves the cache null, and the result is still true; the game then
  // goes on without cached songs.
  mCache = ReadPlainData(s, "the saved song cache");
  return true;
}

// Gives a name only for a song whose downloaded value is a nonzero integer and whose content_name
// is a symbol; otherwise null, which IsSongMounted takes to mean that nothing needs mounting.
const char* WiiSongMgr::ContentName(Symbol song) const {
  static const Symbol kDownloaded("downloaded");
  const DataArray* entry = Data(song);
  if (!entry) return nullptr;
  const DataArray* d = entry->FindArray(kDownloaded, false);
  if (!d || d->Size() < 2 || d->Type(1) != kDataInt || d->LiteralInt(1) == 0) return nullptr;
  const DataArray* name = entry->FindArray(SymContentName(), false);
  if (!name || name->Size() < 2 || name->Type(1) != kDataSymbol) return nullptr;
  return name->LiteralSym(1).Str();
}

bool WiiSongMgr::IsSongMounted(Symbol song) const {
  if (IsOnDisc(song)) return true;
  const char* content = ContentName(song);
  return !content || TheContentMgr->IsMounted(Symbol(content));
}

// ---- The list of downloadable songs ------------------------------------------------------------

const char* WiiSongMgr::ContentListName() {
  return ThePlatformMgr.GetRegion() == kRegionNA ? "songs_tq_wii.dtz" : "songs_tq_wii_europe.dtz";
}

bool WiiSongMgr::StartContentListDownload() {
  TheContentMgr->SetState(ContentMgr::kDone);
  // One download at a time: a second call returns false and leaves the running one in place.
  if (mListDownload) return false;
  mListDownload = NetLoader::Create(ContentListName());
  return mListDownload != nullptr;
}

// Returns -1 for no download or a failure, 50 while it is under way and 100 once the new list is
// in the cache. The loader is deleted on failure and on completion, so a new download can be
// started afterwards.
int WiiSongMgr::PollContentListDownload() {
  if (!mListDownload) return -1;
  mListDownload->PollLoading();
  if (mListDownload->HasFailed()) {
    TheDebug.Notify(kNoticeSongs, "the list of downloadable songs %s could not be downloaded",
                    mListDownload->GetRemotePath().c_str());
    delete mListDownload;
    mListDownload = nullptr;
    return -1;
  }
  if (!mListDownload->IsLoaded()) return 50;
  // The buffer belongs to the loader, so it is read before the loader is deleted.
  bool read = ReadContentList(mListDownload->GetBuffer(), mListDownload->GetSize());
  delete mListDownload;
  mListDownload = nullptr;
  if (!read) return -1;
  // Comes before the refresh, because ContentDiscovered finds songs by the content_name that this
  // conversion adds.
  InitCachedSongs();
  TheContentMgr->SetRefreshRequested(true);
  TheContentMgr->StartRefresh();
  mCacheChanged = true;
  return 100;
}

// Replaces the cache with the downloaded list, or leaves it untouched and returns false if one of
// the checks fails.
bool WiiSongMgr::ReadContentList(const char* bytes, int size) {
  const char* name = ContentListName();
  // The trailer and at least one byte of deflated data.
  if (!bytes || size < 5) {
    TheDebug.Notify(kNoticeSongs, "%s is shorter than its trailer; it is refused", name);
    return false;
  }
  const uint8_t* t = reinterpret_cast<const uint8_t*>(bytes + size - 4);
  // The last four bytes hold the inflated size, lowest byte first: 00 10 00 00 reads as 4096.
  // Putting it together byte by byte gives the same result whatever the machine's byte order.
  uint32_t inflated = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
  // Tested before anything is inflated, so an absurd size is refused early; the same limit is
  // passed on to ReadData.
  if (inflated == 0 || inflated > uint32_t(kMaxListBytes)) {
    TheDebug.Notify(kNoticeSongs, "%s claims %u bytes inflated, outside 1 to %d; it is refused", name, inflated,
                    kMaxListBytes);
    return false;
  }
  // Taken just before the read, so that a change in the count can only come from this list.
  int before = DataLoadRefusedDirectives();
  DataArray* list = DataNetLoader::ReadData(name, bytes, size, kMaxListBytes);
  if (!list) {
    TheDebug.Notify(kNoticeSongs, "%s is damaged or does not inflate to its size; it is refused", name);
    return false;
  }
  if (DataLoadRefusedDirectives() != before) {
    TheDebug.Notify(kNoticeSongs, "%s holds directives; it is refused", name);
    list->Release();
    return false;
  }
  // The old cache is given up only here, after the last check, and the new list's reference passes
  // to mCache.
  if (mCache) mCache->Release();
  mCache = list;
  return true;
}

// For scripts: start_content_list_download begins the download, and poll_content_list_download is
// then called for as long as it returns 50.
BEGIN_HANDLERS(WiiSongMgr)
  HANDLE_ACTION(init_song_data, InitCachedSongs())
  HANDLE_EXPR(start_content_list_download, StartContentListDownload())
  HANDLE_EXPR(poll_content_list_download, PollContentListDownload())
  HANDLE_SUPERCLASS(SongMgr)
END_HANDLERS

BEGIN_PROPSYNCS(WiiSongMgr)
  SYNC_SUPERCLASS(SongMgr)
END_PROPSYNCS
