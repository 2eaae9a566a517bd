// FrontEndSongStatusMgr: results, totals, flags, the upload queue and the record.
#include "frontend/SongStatusMgr.h"

#include "frontend/SkyhallOpCompleteMsg.h"
#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// The order and widths here are the record's format, and Load must read them back identically. The
// difficulty and the pending flag take one byte each, the other fields four.
void SongStatus::Save(BinStream& s) const {
  s << int32_t(mSongID);
  for (const Best& b : mTypes) {
    s << int32_t(b.mScore) << uint8_t(b.mDifficulty) << int32_t(b.mPlayers) << b.mUploadPending
      << int32_t(b.mStars) << int32_t(b.mBestStars);
  }
  s << int32_t(mFlags);
}

// Resetting first leaves nothing of an earlier song in the object. The wide locals match the
// stored widths, whatever the members' own types.
void SongStatus::Load(BinStream& s, int version) {
  *this = SongStatus();
  int32_t id = 0, flags = 0;
  s >> id;
  mSongID = id;
  for (Best& b : mTypes) {
    int32_t score = 0, players = 0, stars = 0, best = 0;
    uint8_t difficulty = 0, pending = 0;
    s >> score >> difficulty >> players >> pending >> stars;
    if (version >= kFirstBestStarsVersion) {
      s >> best;
    } else {
      // Records older than kFirstBestStarsVersion hold no best stars, and reading them would shift
      // every later field. The best score's stars stand in: 4 stars give a best of 4.
      best = stars;
    }
    b = Best{score, difficulty, players, pending != 0, stars, best};
  }
  s >> flags;
  mFlags = flags;
}

FrontEndSongStatusMgr::FrontEndSongStatusMgr(LocalBandUser* owner, SongMgr* songs) : mOwner(owner), mSongs(songs) {
  if (TheContentMgr) TheContentMgr->RegisterCallback(this);
}

FrontEndSongStatusMgr::~FrontEndSongStatusMgr() {
  // Cancelled before the object goes, since the call holds a pointer to it for the answer.
  CancelInFlight();
  if (TheContentMgr) TheContentMgr->UnregisterCallback(this);
}

// The pending flag is left set, so a cancelled result is sent again by a later UpdateLeaderboards.
void FrontEndSongStatusMgr::CancelInFlight() {
  if (mInFlightSong == kNone) return;
  SkyhallCancelCalls(this);
  mInFlightSong = kNone;
}

void FrontEndSongStatusMgr::Clear() {
  CancelInFlight();
  mStatuses.clear();
}

const SongStatus* FrontEndSongStatusMgr::GetSongStatus(int songId) const {
  auto it = mStatuses.find(songId);
  return it == mStatuses.end() ? nullptr : &it->second;
}

SongStatus* FrontEndSongStatusMgr::AccessSongStatus(int songId) {
  auto it = mStatuses.find(songId);
  return it == mStatuses.end() ? nullptr : &it->second;
}

// The caller picks the field by member pointer; an unknown song or a score type out of range reads
// as 0.
int FrontEndSongStatusMgr::Field(int songId, ScoreType type, int SongStatus::Best::*field) const {
  const SongStatus* status = GetSongStatus(songId);
  if (!status || type < 0 || type >= kNumScoreTypes) return 0;
  return status->mTypes[type].*field;
}

bool FrontEndSongStatusMgr::IsUploadPending(int songId, ScoreType type) const {
  const SongStatus* status = GetSongStatus(songId);
  return status && type >= 0 && type < kNumScoreTypes && status->mTypes[type].mUploadPending;
}

// Best score and best stars are kept apart. With 50000 points and 4 stars stored, a result of
// 45000 and 5 stars raises only mBestStars to 5 and still returns true, as there is something to
// save.
bool FrontEndSongStatusMgr::UpdateSong(int songId, ScoreType type, int score, int difficulty, int numPlayers,
                                       int stars, bool skipUpload) {
  if (type < 0 || type >= kNumScoreTypes) return false;
  auto it = mStatuses.find(songId);
  if (it != mStatuses.end()) {
    SongStatus::Best& b = it->second.mTypes[type];
    bool changed = false;
    if (b.mBestStars < stars) {
      b.mBestStars = stars;
      changed = true;
    }
    // An equal score replaces nothing, so its difficulty, players and pending flag stay those of
    // the earlier result.
    if (b.mScore >= score) return changed;
    b.mScore = score;
    b.mDifficulty = difficulty;
    b.mPlayers = numPlayers;
    b.mStars = stars;
    b.mUploadPending = !skipUpload;
    // The upload under way carries the old score, and its success would clear the flag just set
    // for the new one.
    if (mInFlightSong == songId && mInFlightType == type) CancelInFlight();
    return true;
  }
  // The limit applies only to songs not yet in the map; known ones are updated above even when it
  // is full.
  if (int(mStatuses.size()) >= kMaxSongs) {
    TheDebug.Notify(kNoticeSave, "the song status holds %d songs already; the result of song %d is not kept",
                    kMaxSongs, songId);
    return false;
  }
  SongStatus status;
  status.mSongID = songId;
  status.mTypes[type] = SongStatus::Best{score, difficulty, numPlayers, !skipUpload, stars, stars};
  mStatuses[songId] = status;
  return true;
}

void FrontEndSongStatusMgr::MarkForUpload(int songId, ScoreType type) {
  SongStatus* status = AccessSongStatus(songId);
  if (status && type >= 0 && type < kNumScoreTypes) status->mTypes[type].mUploadPending = true;
}

int FrontEndSongStatusMgr::GetTotalScore(ScoreType type, int includeDownloads) const {
  if (type < 0 || type >= kNumScoreTypes || !mSongs) return 0;
  // Summed in 64 bits, so adding one more int score cannot overflow before the cap is tested.
  int64_t sum = 0;
  for (const auto& [id, status] : mStatuses) {
    if (!mSongs->HasSong(id)) continue;
    // With includeDownloads at 0 only songs that are not downloads count; songs the library lacks
    // are left out either way.
    if (!includeDownloads && mSongs->IsDownload(mSongs->GetShortNameFromSongID(id, false))) continue;
    sum += status.mTypes[type].mScore;
    if (sum > kTotalScoreCap) return kTotalScoreCap;
  }
  return int(sum);
}

// Flags are only added, never cleared. A song without a result gets an entry with default scores
// just to hold them.
void FrontEndSongStatusMgr::SetSongStatusFlag(Symbol shortName, SongStatusFlagType bits) {
  int id = mSongs ? mSongs->GetSongIDFromShortName(shortName, true) : 0;
  auto it = mStatuses.find(id);
  if (it == mStatuses.end()) {
    if (int(mStatuses.size()) >= kMaxSongs) {
      TheDebug.Notify(kNoticeSave, "the song status holds %d songs already; the flags of %s are not kept", kMaxSongs,
                      shortName.Str());
      return;
    }
    it = mStatuses.emplace(id, SongStatus()).first;
    it->second.mSongID = id;
  }
  it->second.mFlags |= bits;
}

bool FrontEndSongStatusMgr::GetSongStatusFlag(Symbol shortName, SongStatusFlagType bits) const {
  int id = mSongs ? mSongs->GetSongIDFromShortName(shortName, false) : 0;
  const SongStatus* status = GetSongStatus(id);
  // One matching bit suffices: stored flags 1 tested with 3 give true.
  return status && (status->mFlags & bits) != 0;
}

void FrontEndSongStatusMgr::UpdateLeaderboards() {
  // A gateway that answers at once calls back in here: the next upload then starts from this loop.
  if (mStarting) {
    // The answer arrived inside SkyhallSubmitScore: OnMsg called back while StartNextUpload was
    // still running. Noting it and returning keeps the stack flat however many uploads finish at
    // once.
    mStartAgain = true;
    return;
  }
  mStarting = true;
  do {
    mStartAgain = false;
    StartNextUpload();
  } while (mStartAgain);
  mStarting = false;
}

// Starts at most one upload, the first pending one in order of song id and then score type; the
// rest wait for its answer.
void FrontEndSongStatusMgr::StartNextUpload() {
  // Until the content refresh is done, an installed song could still look unknown and lose its
  // pending result below.
  if (mInFlightSong != kNone || (TheContentMgr && !TheContentMgr->RefreshDone())) return;
  for (auto& [id, status] : mStatuses) {
    for (int t = 0; t < kNumScoreTypes; t++) {
      SongStatus::Best& b = status.mTypes[t];
      if (!b.mUploadPending) continue;
      Symbol name = mSongs ? mSongs->GetShortNameFromSongID(id, false) : Symbol();
      if (name == Symbol()) {
        // A song the library no longer knows cannot be ranked: its upload counts as done, and the
        // queue goes on (in this loop, not by recursion, however many there are).
        TheDebug.Notify(kNoticeSave, "song %d is no longer known; its pending result is dropped", id);
        b.mUploadPending = false;
        continue;
      }
      // Set before the submit, because the answer may come during that call and OnMsg ignores
      // answers while nothing is in flight.
      mInFlightSong = id;
      mInFlightType = ScoreType(t);
      int total = GetTotalScore(ScoreType(t), 0);
      int pad = mOwner ? mOwner->GetPadNum() : -1;
      SkyhallSubmitScore(name, ScoreType(t), b.mDifficulty, b.mScore, total, pad, b.mPlayers, this);
      return;
    }
  }
}

int FrontEndSongStatusMgr::OnMsg(const SkyhallOpCompleteMsg& msg) {
  if (mInFlightSong == kNone) return 1;
  bool success = msg.Success();
  // A failed upload stays pending. The entry is looked up again by id, so no pointer is held
  // between the submit and its answer.
  if (SongStatus* status = AccessSongStatus(mInFlightSong)) status->mTypes[mInFlightType].mUploadPending = !success;
  // Must be cleared before UpdateLeaderboards, which would otherwise find an upload still in
  // flight and start nothing.
  mInFlightSong = kNone;
  // Only success moves the queue on. After a failure it rests until UpdateLeaderboards is next
  // called, so a service that is down isn't asked in an endless loop.
  if (success) UpdateLeaderboards();
  return 1;
}

void FrontEndSongStatusMgr::Save(BinStream& s) const {
  // Capacity is kept at insert, so the list always fits its record.
  s << int32_t(mStatuses.size());
  for (const auto& [id, status] : mStatuses) {
    // The map key goes ahead of the status, which writes its own mSongID as well; Read expects
    // both.
    s << int32_t(id);
    status.Save(s);
  }
  // The unused slots are padded so that the record has the same length for any number of songs.
  PadStream(s, (kMaxSongs - int(mStatuses.size())) * SongStatus::kSaveSize);
}

void FrontEndSongStatusMgr::Load(BinStream& s, int version) {
  LoadResult r = Read(s, version);
  if (r != kLoadOK) TheDebug.Notify(kNoticeSave, "the song status %s; it is not read", LoadResultText(r));
}

FixedSizeSaveable::LoadResult FrontEndSongStatusMgr::Read(BinStream& s, int version) {
  if (version < kOldestSizedVersion || version > kCurrentVersion) return kLoadUnknownVersion;
  int n = 0;
  if (LoadResult r = ReadListCount(s, kMaxSongs, n); r != kLoadOK) return r;
  // Read into a separate map first, so a truncated record leaves the present statuses untouched. A
  // repeated key keeps its last entry.
  std::map<int, SongStatus> read;
  for (int i = 0; i < n && !s.Fail(); i++) {
    int32_t key = 0;
    s >> key;
    SongStatus status;
    status.Load(s, version);
    read[key] = status;
  }
  // The slot size follows the version being read, since older records are shorter without the best
  // stars.
  DepadStream(s, (kMaxSongs - n) * SongStatus::SaveSize(version));
  if (s.Fail()) return kLoadTruncated;
  // Loaded songs replace entries with the same id; other entries already in the map remain.
  for (auto& [id, status] : read) mStatuses[id] = status;
  return kLoadOK;
}

BEGIN_HANDLERS(FrontEndSongStatusMgr)
  {
    OBJ_NAME_MATCHES(sky_hall_op_complete_msg) { return DataNode(OnMsg(SkyhallOpCompleteMsg(_msg))); }
  }
END_HANDLERS

BEGIN_PROPSYNCS(FrontEndSongStatusMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
