// FrontEndProfile: the console's one profile, shared by every local player: the story records of
// up to 5 bands, the lessons and drum-trainer beats finished, the unlocked songs and bonus
// outfits, the best result of every song (its song status), the gameplay options, the
// accomplishment progress, the hardcore icon level and the token of the last friends-list upload.
// One fixed-size record of the save file (369,596 bytes at version 47; the layouts of 41 to 46
// are read), and the scripts' object for lessons, beats, bands and the icon level.
//
// Capacities are kept as things come in (a lesson or a song already listed is not added again),
// and a record listing more than a list holds is refused on load.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "frontend/AccomplishmentProgress.h"
#include "frontend/SongStatusMgr.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/ProfileMgr.h"
#include "script/Msg.h"
#include "script/Object.h"
#include "util/FixedSizeSaveable.h"

class StoryProgress;

// How the profile stands to the save file: 0 not yet loaded or saved (newly signed in), 1 loaded
// or saved with autosave on, 2 in use without saving; -1 as an argument keeps the state.
typedef int ProfileSaveState;

// "profile_changed_msg", the profile as its argument.
class ProfileChangedMsg : public Message {
 public:
  explicit ProfileChangedMsg(Cvn::Object* profile) : Message(Type(), profile) {}
  static Symbol Type() { return Symbol("profile_changed_msg"); }
};

class FrontEndProfile : public Profile, public FixedSizeSaveable, public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Profile")

 public:
  static constexpr int kMaxProgressSaves = 5;
  static constexpr int kOldProgressSaves = 3;  // before version 45
  static constexpr int kMaxLessons = 24;
  static constexpr int kMaxUnlockedSongs = 30;
  static constexpr int kMaxBeats = 150;
  static constexpr int kOldMaxBeats = 125;  // before version 44
  static constexpr int kMaxBonusOutfits = 10;
  static constexpr int kBeatSize = kSymbolFieldSize + 4;
  static int SaveSize(int version);

  FrontEndProfile();
  ~FrontEndProfile() override;

  // Binds the profile to the pad and makes its song status, for its first local band user.
  void Init(int padNum);
  bool IsValid() const override { return mPadNum >= 0; }
  int GetPadNum() const override { return mPadNum; }
  void GetAssociatedUsers(std::vector<LocalBandUser*>& users, bool participantsOnly) const;
  LocalBandUser* GetAssociatedLocalBandUser() const override;
  String GetName() const override;
  ProfileSaveState GetSaveState() const { return mSaveState; }
  void SetSaveState(ProfileSaveState state) {
    if (state != -1) mSaveState = state;
  }
  bool HasValidSaveData() const override { return mSaveState == 1 || mSaveState == 2; }
  unsigned GetUploadFriendsToken() const override { return unsigned(mFriendsToken); }
  void SetUploadFriendsToken(unsigned token) override { mFriendsToken = int(token); }
  void MakeDirty() override { mDirty = true; }
  bool IsDirty() const { return mDirty; }

  // Story records. A sixth band is refused (false: the caller keeps the record).
  bool AddNewProgress(StoryProgress* progress, int id) override;
  int NumProgressSaves() const override { return int(mProgress.size()); }
  static int MaxProgressSaves() { return kMaxProgressSaves; }
  StoryProgress* GetProgress(int id) const;
  bool OwnsProgress(const StoryProgress* progress) const;
  void DeleteProgress(StoryProgress* progress);

  // Song results, through the song status. A one-player result also counts for the band.
  void UpdateScore(int songId, ScoreType type, int difficulty, int score, int stars, int numPlayers, bool skipUpload);
  void UpdateLeaderboards();
  SongStatusMgr* GetSongStatusMgr() const override { return mSongStatus.get(); }
  FrontEndSongStatusMgr* GetSongStatus() const { return mSongStatus.get(); }
  int GetSongHighScore(int songId, ScoreType type) const override;
  int GetSongHighScoreDifficulty(int songId, ScoreType type) const override;
  int GetSongHighScoreNumPlayers(int songId, ScoreType type) const override;

  bool IsSongUnlocked(Symbol song) const;
  void UnlockSong(Symbol song) override;
  bool IsBonusOutfitUnlocked(Symbol outfit) const { return mOutfits.count(outfit) != 0; }
  void UnlockBonusOutfit(Symbol outfit) override;
  bool IsLessonComplete(Symbol lesson) const;
  void SetLessonComplete(Symbol lesson);
  bool IsBeatComplete(const Symbol& beat, int level) const;
  void SetBeatComplete(const Symbol& beat, int level);
  void CheckForFinishedAccomplishments();

  void EarnAccomplishment(Symbol name);
  bool HasAccomplishment(Symbol name) const { return mAccomplishments.HasAccomplishment(name); }
  const AccomplishmentProgress& GetAccomplishmentProgress() const { return mAccomplishments; }
  AccomplishmentProgress& AccessAccomplishmentProgress() { return mAccomplishments; }
  int GetHardcoreIconLevel() const override { return mIconLevel; }
  void SetHardcoreIconLevel(int level) override {
    mIconLevel = level;
    mDirty = true;
  }
  GameplayOptions& GetGameplayOptions() { return mOptions; }

  // Changed since the last save or load (never while every song is unlocked by the cheat).
  bool IsUnsaved() const;
  bool HasSomethingToUpload() const { return false; }
  // Forgets everything but the bonus outfits, the options and the friends-list token; the story
  // records too when asked.
  void DeleteAll(bool deleteProgress);
  void DeleteOldProgressPostLoad();
  void SaveLoadComplete(ProfileSaveState state);

  void Save(BinStream& s) const override;
  void Load(BinStream& s, int version) override;
  // What Load does, answering the damage it found. Damage leaves the profile as it was before
  // the load (the record is read whole before anything changes), so a damaged file is never half
  // taken in.
  LoadResult Read(BinStream& s, int version);

 private:
  struct Parsed;
  LoadResult Parse(BinStream& s, int version, Parsed& out) const;
  static int StoryRecordSize(int version);

  ProfileSaveState mSaveState = 0;
  mutable bool mDirty = false;
  int mPadNum = -1;
  std::map<int, StoryProgress*> mProgress;
  std::vector<Symbol> mLessons;
  std::map<Symbol, int, ByText> mBeats;
  std::vector<Symbol> mUnlockedSongs;
  std::set<Symbol, ByText> mOutfits;
  std::unique_ptr<FrontEndSongStatusMgr> mSongStatus;
  GameplayOptions mOptions;
  AccomplishmentProgress mAccomplishments;
  int mFriendsToken = 0;
  int mIconLevel = 0;
};
