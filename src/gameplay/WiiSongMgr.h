// WiiSongMgr: the console's song library and the only one that runs (the static object behind
// TheSongMgr). It keeps a cache of the song entries of every downloaded content seen so far,
// saved as the save file's last record, so that a content the cache knows is not mounted and read
// at each refresh; it names the content that holds each downloaded song, which must be mounted
// before the song's files open; and it replaces the cache with the list of downloadable songs,
// read from the network cache.
//
// A downloaded song's list names its files "dlc/" + the content's 8-character name + "/" + the
// path inside the content. Converted, the entry carries (content_name NAME) as element 1 and its
// "song" block names "dlc/" + that path: the mounted content's files.
#pragma once

#include "gameplay/SongMgr.h"

class NetLoader;

class WiiSongMgr : public SongMgr {
  OBJ_CLASS(WiiSongMgr)

  // The largest list of downloadable songs accepted, inflated, in bytes.
  static constexpr int kMaxListBytes = 4 << 20;

  WiiSongMgr();
  ~WiiSongMgr() override;

  void Init() override;
  void Terminate() override;
  // Known when the cache holds the content's songs: they are added from the cache (location 1).
  bool ContentDiscovered(Symbol content) override;
  void ContentLoaded(Loader* loader, ContentLocT location, Symbol content) override;
  void ContentMounted(const char* name, const char* root) override {}
  bool IsPermanentMount() override { return false; }
  using SongMgr::LoadCachedSongInfo;
  using SongMgr::SaveCachedSongInfo;
  // The record: a presence byte, then the cache in the binary script form.
  bool SaveCachedSongInfo(BinStream& s) override;
  // Read as plain data: a record holding a directive counts as absent (no cache).
  bool LoadCachedSongInfo(BinStream& s) override;
  bool SongCacheNeedsWrite() override { return mCacheChanged; }
  const char* ContentName(Symbol song) const override;
  bool IsSongMounted(Symbol song) const override;
  void SetState(int state) override;
  int GetState() const { return mState; }

  void CacheSongData(DataArray* songs, ContentLocT location, Symbol content);
  // Converts a freshly read list's entries, up to the first without a "song" block. An entry
  // whose path is not in a content's "dlc/NAME/" form is taken out, with a notice.
  void InitSongArray(DataArray* songs);
  void InitCachedSongs();
  DataArray* Cache() const { return mCache; }

  bool StartContentListDownload();
  // -1 failed (or none running), 50 downloading, 100 done: the cache replaced and a refresh begun.
  int PollContentListDownload();
  // The region's list file.
  static const char* ContentListName();
  // Reads a downloaded list (raw deflate, then its inflated size) as plain data; true when it
  // replaced the cache.
  bool ReadContentList(const char* bytes, int size);

 private:
  // One entry converted: false when it must be taken out.
  bool ConvertEntry(DataArray* entry);

  int mState = -1;
  DataArray* mCache = nullptr;  // one array node per cached entry; one reference held
  bool mCacheChanged = false;
  NetLoader* mListDownload = nullptr;
};
