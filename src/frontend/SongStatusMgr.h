// FrontEndSongStatusMgr: inside the profile, the best result of every song the players finished
// (per score type: score, difficulty, players, stars, the most stars ever reached, whether the
// result still waits to be uploaded) and a song's achievement flags; a fixed-size record of up to
// 2,000 entries of 120 bytes (96 before save version 42, without the best stars). It also runs
// the upload queue: marked results go to the online service's score service one at a time, and a
// result stays marked until an upload of it succeeds.
#pragma once

#include <map>

#include "gameplay/GameplayTypes.h"
#include "gameplay/ProfileMgr.h"
#include "platform/ContentMgr.h"
#include "script/Object.h"
#include "util/FixedSizeSaveable.h"

class LocalBandUser;
class SkyhallOpCompleteMsg;
class SongMgr;

// Bits a finished song sets for its song (the meta performer decides which); the song status only
// keeps and tests them.
typedef int SongStatusFlagType;

struct SongStatus {
  struct Best {
    int mScore = 0;
    int mDifficulty = 0;
    int mPlayers = 0;
    bool mUploadPending = false;
    int mStars = 0;
    int mBestStars = 0;
  };
  int mSongID = 0;
  Best mTypes[kNumScoreTypes];
  int mFlags = 0;

  static constexpr int kSaveSize = 120;
  static constexpr int kOldSaveSize = 96;
  static constexpr int kFirstBestStarsVersion = 42;
  static int SaveSize(int version) { return version >= kFirstBestStarsVersion ? kSaveSize : kOldSaveSize; }
  void Save(BinStream& s) const;
  // Before version 42 the best stars are the stars.
  void Load(BinStream& s, int version);
};

class FrontEndSongStatusMgr : public SongStatusMgr,
                              public FixedSizeSaveable,
                              public ContentMgr::Callback,
                              public virtual Cvn::Object {
  OBJ_CLASS_NAMED("SongStatusMgr")

 public:
  static constexpr int kMaxSongs = 2000;
  static constexpr int kTotalScoreCap = 2000000000;
  static int SaveSize(int version) { return 4 + kMaxSongs * SongStatus::SaveSize(version); }

  // The owner's pad goes with the uploads; the library names the songs.
  FrontEndSongStatusMgr(LocalBandUser* owner, SongMgr* songs);
  ~FrontEndSongStatusMgr() override;

  // Cancels an upload in flight and forgets every entry.
  void Clear();
  // Takes the other's entries in place of its own (an upload in flight is cancelled).
  void TakeEntries(FrontEndSongStatusMgr& other) {
    CancelInFlight();
    mStatuses.swap(other.mStatuses);
  }
  // Records a result; whether anything changed. A new song past the 2,000 the record holds is
  // refused with a notice.
  bool UpdateSong(int songId, ScoreType type, int score, int difficulty, int numPlayers, int stars, bool skipUpload);
  void MarkForUpload(int songId, ScoreType type);
  bool HasSongStatus(int songId) const { return mStatuses.count(songId) != 0; }
  // Null for a song without an entry.
  const SongStatus* GetSongStatus(int songId) const;
  SongStatus* AccessSongStatus(int songId);
  int NumSongs() const { return int(mStatuses.size()); }

  int GetScore(int songId, ScoreType type) const { return Field(songId, type, &SongStatus::Best::mScore); }
  int GetDifficulty(int songId, ScoreType type) const { return Field(songId, type, &SongStatus::Best::mDifficulty); }
  int GetNumPlayers(int songId, ScoreType type) const { return Field(songId, type, &SongStatus::Best::mPlayers); }
  int GetStars(int songId, ScoreType type) const override { return Field(songId, type, &SongStatus::Best::mStars); }
  int GetBestStars(int songId, ScoreType type) const { return Field(songId, type, &SongStatus::Best::mBestStars); }
  bool IsUploadPending(int songId, ScoreType type) const;
  // The sum of the type's best scores over the songs the library still knows (downloaded ones
  // only when asked: a non-zero flag), stopping at 2,000,000,000.
  int GetTotalScore(ScoreType type, int includeDownloads) const override;

  void SetSongStatusFlag(Symbol shortName, SongStatusFlagType bits);
  bool GetSongStatusFlag(Symbol shortName, SongStatusFlagType bits) const;

  // Starts the next pending upload, unless one is in flight or downloaded content is still being
  // refreshed.
  void UpdateLeaderboards();
  bool IsUploadInFlight() const { return mInFlightSong != kNone; }
  int OnMsg(const SkyhallOpCompleteMsg& msg);
  void ContentDone() override { UpdateLeaderboards(); }

  void Save(BinStream& s) const override;
  void Load(BinStream& s, int version) override;
  // What Load does, answering the damage it found; a damaged list leaves the entries as they were.
  LoadResult Read(BinStream& s, int version);

 private:
  static constexpr int kNone = -1;
  int Field(int songId, ScoreType type, int SongStatus::Best::*field) const;
  void CancelInFlight();
  void StartNextUpload();

  LocalBandUser* mOwner;
  SongMgr* mSongs;
  std::map<int, SongStatus> mStatuses;
  int mInFlightSong = kNone;
  ScoreType mInFlightType = kScoreDrum;
  bool mStarting = false;
  bool mStartAgain = false;
};
