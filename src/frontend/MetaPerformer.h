// The front end's performer of the set list (gameplay's MetaPerformer) outside story mode: the
// songs to play, among them "any" slots the players still fill and "random" ones filled
// elsewhere, the stars of each song finished, the venue, the set's switches (no-fail, the
// harmony override, the bonus outfit), the network form other consoles copy, and the recording of
// a finished song's results into the profiles (unlocks, scores, status flags, records, uploads).
#pragma once

#include <memory>
#include <vector>

#include "gameplay/GameplayTypes.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Synchronizable.h"
#include "script/Msg.h"

class BandUser;
class BinStream;
class Instarank;
class LocalBandUser;

// The set list's network form, one for every front-end performer: the venue, the songs, the stars
// of those completed, the no-fail and bonus-outfit bytes.
struct SetListForm {
  static constexpr int kMaxSongs = 100;

  void Save(BinStream& s) const;
  // A peer's form: refused whole, with a notice naming who reads it, when a count is past the
  // set's room or an entry is no song of the library (nor "any" or "random"); true when taken.
  bool Load(BinStream& s, const char* who);

  Symbol mVenue;
  std::vector<Symbol> mSongs;
  std::vector<int> mCompleted;
  bool mNoFail = false;
  bool mOutfit = false;
};

// Published to the sync store as "quickplay_performer": the band leader's console sends the set
// list whenever it changes, and the others take it.
class QuickplayPerformer : public MetaPerformer, public Synchronizable {
 public:
  static constexpr int kMaxSongs = SetListForm::kMaxSongs;

  QuickplayPerformer();
  ~QuickplayPerformer() override;

  // The entry at the count of songs completed; empty with none left.
  Symbol Song() const override;
  bool PartPlaysInSong(Symbol part) const override;
  // A song with harmony parts, in a mode that allows them, with the override on or a first
  // seated singer who chose to sing harmony.
  bool IsNowUsingVocalHarmony() const override;
  bool GetNoSurge() const override { return false; }
  bool GetNoCrowdMeter() const override { return false; }
  bool GetNoBackFromBrink() const override { return false; }
  // No-fail is on and the mode is "qp_coop".
  bool IsNoFailActive() const override;
  bool SongInSet(Symbol song) const override;
  // Placeholders are skipped; a set of them alone is playable.
  bool IsSetPlayableWithParts(bool drum, bool vocals, bool guitar, bool bass) const override;
  bool IsQuickplay() const override { return true; }
  bool IsFirstSong() const override { return mCompleted.empty(); }
  bool IsLastSong() const override { return NumCompleted() + 1 == NumSongs(); }
  int NumSongs() const override { return int(mSongs.size()); }

  // ---- The set list ----
  int NumCompleted() const override { return int(mCompleted.size()); }
  Symbol GetCompletedSong() const override;
  Symbol IndexedSong(int index) const override;
  int NextAnyIndex() const override;
  int PreviousSongSelection() const override;
  // Empties the set and the songs completed, forgets the instant rank, and the venue unless it
  // was chosen outright.
  void ResetSongs() override;
  // An index past the end of the list (or below 0) changes nothing, the end itself appends.
  void SelectSong(int index, Symbol song) override;
  void OnFinalizeSetlist() override;
  Symbol RevertSongSelection() override;
  void AdvanceSong(int stars);
  // The sum of the songs' stars, each capped at 5.
  int GetTotalStarsCapped() const;
  bool PartPlaysInSet(Symbol part) const;
  bool SetHasVocalHarmony() const;
  // The band in the session cannot play the set: the band is disbanded (error 5); true then.
  bool DisbandIfBadConfiguration();
  void Clear();
  // "restart": the set played again from its first song.
  void Restart();

  // ---- The venue and the switches ----
  Symbol GetVenue() const override { return mVenue; }
  void SetVenue(Symbol venue);
  void ClearVenue() override;
  void ChooseVenueForNextSong();
  void SetVenueSelectType(int type) { mVenueSelectType = type; }
  int GetVenueSelectType() const { return mVenueSelectType; }
  void SetUseNoFail(bool on);
  void SetHarmonyOverride(bool on) { mHarmonyOverride = on; }
  // Song selection follows the session's leader.
  void SetSongSelectSync(bool sync) override { mSongSelectSync = sync; }
  bool SongSelectSync() const { return mSongSelectSync; }
  bool UseBonusOutfit() const;

  // ---- The network form ----
  void SyncSave(BinStream& s) const;
  // A peer's form: refused whole, with a notice, when a count is past the set's room or an entry
  // is no song of the library (nor "any" or "random"); true when taken. A changed no-fail flag
  // exports "update_no_fail".
  bool SyncLoad(BinStream& s);
  void SyncSave(BinStream& s, unsigned int bits) const override { SyncSave(s); }
  void SyncLoad(BinStream& s, unsigned int bits) override { SyncLoad(s); }
  // The band leader's console.
  bool HasSyncPermission() const override;
  // Runs the script command update_meta_performer, where the scripts define one.
  void OnSynchronized(unsigned int bits) override;
  // Every part dirty: sent at the sync store's next poll.
  void MarkSyncDirty() { SetSyncDirty(~0u); }
  // Sent at once.
  void SyncNow();

  // ---- The song's results ----
  // For each band of the game: its players' users, its score and stars, into CompleteSong.
  void TriggerSongCompletion();
  void CompleteSong(std::vector<BandUser*>& users, int stars, int score, bool skipLeaderboards);
  void PotentiallyUpdateLeaderboards(std::vector<BandUser*>& users, bool skip, Symbol song, int score, int stars);
  bool CanUpdateScoreLeaderboards() const;
  void SaveAndUploadScores(std::vector<LocalBandUser*>& receivers, Symbol song, int difficulty, int score, int stars,
                           int players, ScoreType type);
  void UpdateAccomplishmentProgressForSong(Symbol song);
  void UpdateSongStatusFlagsForUser(Symbol song, LocalBandUser* user);
  // The records of the user's accomplishment progress, each raised only by a larger value.
  void UpdateMiscellaneousSongDataForUser(Symbol song, LocalBandUser* user);
  // The accomplishments a song's particular play earns: a band mate rescued, a bass part played
  // left-handed, every hammer-on of a few songs hit on expert guitar.
  void CheckForUniqueAccomplishments(Symbol song, LocalBandUser* user);

  bool HasInstarankData() const { return mInstarank != nullptr; }
  const Instarank* GetInstarank() const { return mInstarank.get(); }
  // The online service's reply to an instant-rank submission (success, its text).
  void OnInstarankComplete(bool success, const char* reply);

 private:
  Symbol mVenue;
  std::vector<Symbol> mSongs;
  std::vector<int> mCompleted;
  std::unique_ptr<Instarank> mInstarank;
  bool mUseNoFail = false;
  bool mUseBonusOutfit = false;
  bool mHarmonyOverride = false;
  bool mSongSelectSync = false;
  int mVenueSelectType = 0;
  // The last instant-rank submission.
  std::vector<LocalBandUser*> mInstarankUsers;
  int mInstarankSongID = 0;
  ScoreType mInstarankScoreType = kScoreGuitar;
  int mInstarankScore = 0;
  bool mAmongFriends = false;
};

// The placeholder of a set-list slot still to choose.
const Symbol& AnySong();

// The object "meta_performer" of the scripts: it answers for the current performer, and takes the
// online service's instant-rank replies.
class MetaPerformerHook : public MsgSource {
  OBJ_CLASS(MetaPerformerHook)

  MetaPerformerHook() {}
  DataNode OnSkyhallOpComplete(DataArray* msg);
  DataNode OnSetSong(DataArray* msg);
  DataNode OnSetSongs(DataArray* msg);

  static MetaPerformerHook* sScriptHook;
};

// Makes the quick-play performer current, names its object and hands the song database its bonus
// rule.
void MetaPerformerInit();
// The quick-play performer.
QuickplayPerformer& TheQuickplayPerformer();
