// SongMgr: the song library, the object "song_mgr": one entry for every song the game can offer,
// from the "songs.dta" files the content manager finds in the game's own data and in each
// downloaded content. A song is known by its short name (element 0 of its entry) and, in saves
// and network messages, by its numeric song id. The library answers every metadata question
// about a song, decides which songs are playable, unlocked and shared (SongAvailability.cpp) and
// cuts the game's own songs into difficulty tiers per part (SongRanking.cpp). The console's
// library, with the cache of downloaded songs, is WiiSongMgr.
//
// An entry is (short_name (key value)...). Most queries take an optional entry the caller holds,
// used instead of a lookup; an unknown song never fails, it gets each query's default.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/ContentMgr.h"
#include "script/Object.h"
#include "util/CvGuid.h"
#include "util/String.h"
#include "util/Symbol.h"

class BandUserMgr;
class BinStream;
class BufStream;
class DataArray;
class DataLoader;
class DateTime;
class MetaPerformer;

// How IsSongUnplayable checks the players: the first participant's track (2), its controller (1),
// or the whole roster (any other value); the game mode's "missing_part_type".
typedef int MissingPartType;
constexpr MissingPartType kMissingPartController = 1;
constexpr MissingPartType kMissingPartTrack = 2;

class SongMgr : public virtual Cvn::Object, public ContentMgr::Callback {
  OBJ_CLASS(SongMgr)

  // Songs above this data version are never offered.
  static constexpr int kMaxPlayableVersion = 20;
  // The jukebox's room, and the most songs the library is built for.
  static constexpr int kJukeboxSize = 2000;

  // One part's songs in rank order and the rank bounds of its tiers.
  struct SongRanking {
    Symbol mPart;
    std::vector<Symbol> mSongs;      // every ranked song
    std::vector<Symbol> mDiscSongs;  // those not downloaded
    std::vector<std::pair<float, float>> mTierBounds;  // lowest and highest rank, easiest first
  };

  SongMgr();
  // Releases a library that Terminate has not.
  ~SongMgr() override;

  // Names the object, registers with the content manager, empties the library, reads the
  // configuration's "song_mgr" and asks for the first content refresh.
  virtual void Init();
  // Safe to call again (the static object's end calls nothing more).
  virtual void Terminate();

  // ---- The content manager's callbacks ----
  void ContentStarted() override;
  void ContentLoaded(Loader* loader, ContentLocT location, Symbol content) override;
  void ContentMounted(const char* name, const char* root) override {}
  void ContentUnmounted(const char* name) override {}
  // Rebuilds the rank tiers, then the shared songs.
  void ContentDone() override;
  const char* ContentPattern() override { return "songs.dta"; }
  const char* ContentDir() override { return "songs"; }
  const char* ContentDirAlt() override { return mAltDir; }

  // ---- What the console's library replaces ----
  virtual void SetState(int state) {}
  virtual bool IsPermanentMount() { return true; }
  virtual bool SaveCachedSongInfo(BufStream& s) { return false; }
  virtual bool LoadCachedSongInfo(BufStream& s) { return false; }
  virtual bool SaveCachedSongInfo(BinStream& s) { return false; }
  virtual bool LoadCachedSongInfo(BinStream& s) { return false; }
  virtual int GetCachedSongInfoSize() { return 0; }
  virtual const char* GetCachedSongInfoName() { return nullptr; }
  virtual bool SongCacheNeedsWrite() { return false; }
  virtual void StartSongCacheWrite() {}
  virtual bool IsSongCacheWriteDone() { return true; }
  // The downloaded content that holds the song; null for none.
  virtual const char* ContentName(Symbol song) const { return nullptr; }
  virtual bool IsSongMounted(Symbol song) const { return true; }

  // ---- Loading ----
  // The content folder is the loader's file path two levels up ("." without a loader).
  void AddSongData(DataArray* songs, DataLoader* loader, ContentLocT location);
  // Adds the entries from the file's first array node on; the first entry of a short name stays.
  // Entries of downloaded content are outside data: one that is damaged or unsafe is refused
  // with a notice and the rest load. Returns the number added.
  int AddSongData(DataArray* songs, const char* folder, ContentLocT location);
  // The block's "name" becomes "folder/name".
  void AddPathInfo(DataArray* audio, const char* folder);

  // ---- Names and ids ----
  int NumSongs() const;
  Symbol Song(int i) const;
  bool HasSong(Symbol song) const;
  bool HasSong(int id) const;
  const DataArray* Data(Symbol song) const;
  const DataArray* Data(Symbol song, const DataArray* given) const { return given ? given : Data(song); }
  Symbol GetShortNameFromSongID(int id, bool fail = true) const;
  int GetSongIDFromShortName(Symbol song, bool fail = true) const;
  // Registers an id for a name that is not a song (story chapters); kept across refreshes.
  void TakeSongID(Symbol name, int id);

  // ---- Metadata ----
  const DataArray* SongAudioData(Symbol song) const;
  const char* MidiFile(Symbol song) const;
  const char* SongPath(Symbol song) const;
  const char* SongFilePath(Symbol song, const char* suffix) const;
  const char* SongDirPath(Symbol song) const;
  const char* GetAlbumArtPath(Symbol song) const;
  const char* SongName(Symbol song) const;
  // The band or singer the song is by; empty when its entry names none.
  const char* SongArtist(Symbol song) const;
  void SongPreviewTimes(Symbol song, float& start, float& end) const;
  float GetSongGuidePitchVolume(Symbol song) const;
  float TuningOffset(Symbol song) const;
  float SongScrollSpeed(Symbol song) const;
  const char* Bank(Symbol song) const;
  Symbol Venue(Symbol song) const;
  // False, and the date untouched, for a song without one.
  bool DateReleased(Symbol song, DateTime& date) const;
  bool DateRecorded(Symbol song, DateTime& date) const;
  bool MuteWinCues(Symbol song) const;
  int Tri_Frame(Symbol song) const;
  int TrackNumOfInstrument(Symbol song, Symbol instrument) const;
  int GetNumVocalParts(Symbol song, const DataArray* entry = nullptr) const;
  bool HasVocalHarmony(Symbol song, const DataArray* entry = nullptr) const;
  float SongPartRank(Symbol song, Symbol part, const DataArray* entry = nullptr) const;
  bool PartPlaysInSong(Symbol song, Symbol part, const DataArray* entry = nullptr) const;
  int GetVersion(Symbol song, const DataArray* entry = nullptr) const;
  bool CheckVersion(Symbol song, const DataArray* entry = nullptr) const;
  bool IsTutorial(Symbol song, const DataArray* entry = nullptr) const;
  bool IsFake(Symbol song, const DataArray* entry = nullptr) const;
  bool IsBonus(Symbol song, const DataArray* entry = nullptr) const;
  bool IsPrivate(Symbol song, const DataArray* entry = nullptr) const;
  bool IsDownload(Symbol song, const DataArray* entry = nullptr) const;
  bool IsOnDisc(Symbol song, const DataArray* entry = nullptr) const;
  bool IsRanked(Symbol song, const DataArray* entry = nullptr) const;
  bool IsMedley(Symbol song, const DataArray* entry = nullptr) const;
  bool IsInMedley(Symbol song, Symbol medley, const DataArray* entry = nullptr) const;
  bool UsesNewMarrowgateConsole(Symbol song, const DataArray* entry = nullptr) const;
  bool IsSinger(Symbol song, Symbol singer, const DataArray* entry = nullptr) const;
  bool IsSongType(Symbol song, Symbol type, const DataArray* entry = nullptr) const;
  int GetNumSoundCategoryEntries(Symbol song, Symbol category, const DataArray* entry = nullptr) const;
  const char* GetSoundCategoryEntry(Symbol song, Symbol category, int i, const DataArray* entry = nullptr) const;

  // ---- Availability and shared songs (SongAvailability.cpp) ----
  bool IsUnlockable(Symbol song, const DataArray* entry = nullptr) const;
  bool IsUnlocked(Symbol song) const;
  // Ranked, public songs in library order; with parts, only those with one of the parts; with
  // unlockedOnly, only unlocked ones.
  void GetRankedSongs(std::vector<Symbol>& out, bool unlockedOnly, const std::vector<Symbol>* parts) const;
  bool HasAllowedPart(Symbol song, const std::vector<Symbol>& parts) const;
  // A null performer has nothing in its set list.
  bool IsSongUnplayable(Symbol song, MissingPartType type, const MetaPerformer* performer, const BandUserMgr& users,
                        const DataArray* entry = nullptr) const;
  // Empties out, then appends as strings the parts of "guitar", "bass", "vocals", "drum" that do
  // not play in the song.
  void FindMissingParts(Symbol song, DataArray* out) const;
  void GetValidSongs(const MetaPerformer* performer, const BandUserMgr& users, MissingPartType type, bool unlockedOnly,
                     std::vector<Symbol>& out, float minRank, float maxRank) const;
  // The empty symbol when no song is valid even without the rank range.
  Symbol GetRandomSong(const MetaPerformer* performer, const BandUserMgr& users, MissingPartType type,
                       bool unlockedOnly, float minRank, float maxRank) const;
  void ResetSharedSongs();
  void SendSongsToLeader();
  void ProcessRemoteSharedSongs(const std::vector<Symbol>& remote);
  void SendSharedSongList();
  void SyncSharedSongs(const std::vector<Symbol>& shared);
  void AddSharedUnlocked(const std::vector<Symbol>& songs);
  bool IsSongShared(Symbol song, const DataArray* entry = nullptr) const;
  const std::vector<Symbol>& SharedSongs() const { return mSharedSongs; }
  const std::vector<Symbol>& SharedUnlockedSongs() const { return mSharedUnlockedSongs; }
  // The songs of received ids, in order; ids this console does not know are dropped.
  std::vector<Symbol> SongsFromIds(const std::vector<int>& ids) const;

  // ---- Rank tiers (SongRanking.cpp) ----
  int RankTier(float rank, Symbol part) const;
  int RankTier(Symbol song, Symbol part) const;
  int NumRankTiers(Symbol part) const;
  Symbol RankTierToken(int tier) const;
  const std::vector<SongRanking>& Rankings() const { return mRankings; }

 protected:
  // Where notices about the entries being added say they come from.
  void SetLoadingFrom(const char* from) { mLoadingFrom = from; }

 private:
  // An entry of downloaded content is outside data: false, with a notice, for one without a
  // song id or whose file paths leave its content.
  bool CheckOutsideEntry(const DataArray* entry);
  const char* LoadingFrom() const { return mLoadingFrom.empty() ? "." : mLoadingFrom.c_str(); }
  void Clear();
  void BuildRankings();
  const SongRanking* Ranking(Symbol part) const;
  DataNode OnGetRandomSong(DataArray* msg);
  DataNode OnIsSongUnplayable(DataArray* msg);
  DataNode OnGetRankedSongs(DataArray* msg);
  DataNode OnFindMissingParts(DataArray* msg);

  DataArray* mLibrary = nullptr;  // one array node per entry, in load order; one reference held
  std::map<Symbol, const DataArray*> mSongs;
  std::map<int, Symbol> mSongNames;
  std::map<Symbol, int> mSongIDs;
  std::map<int, Symbol> mClaimedIDs;
  std::vector<SongRanking> mRankings;
  std::vector<Symbol> mSharedSongs;
  std::vector<Symbol> mSharedUnlockedSongs;
  const char* mAltDir = nullptr;  // the configuration's text, not owned
  String mLoadingFrom;  // empty: the game's own data
};

extern SongMgr* TheSongMgr;
