// ProfileMgr, Profile and SongStatusMgr: what gameplay asks of the players' profiles (their
// gameplay options, career scores, icon levels and saved bands). The front end's profile manager
// implements them and installs itself as TheProfileMgr; while none is installed, no user has a
// profile.
#pragma once

#include <cstdint>
#include <vector>

#include "gameplay/GameplayTypes.h"
#include "util/String.h"

class GameplayOptions;
class LocalBandUser;
class LocalUser;
class StoryProgress;

class SongStatusMgr {
 public:
  virtual ~SongStatusMgr() {}
  // The career total of a score type.
  virtual int GetTotalScore(ScoreType type, int flags) const = 0;
  // The stars of the song's best result of that score type; 0 when none is kept.
  virtual int GetStars(int songId, ScoreType type) const { return 0; }
};

class Profile {
 public:
  virtual ~Profile() {}
  // Null when the profile keeps no song status.
  virtual SongStatusMgr* GetSongStatusMgr() const = 0;
  virtual int GetHardcoreIconLevel() const = 0;
  // Stores the icon level the accomplishments reached; the profile then needs a save.
  virtual void SetHardcoreIconLevel(int level) {}
  // Something in the profile changed since it was saved.
  virtual void MakeDirty() {}
  // The name the player sees for the profile (its pad's user); empty when none.
  virtual String GetName() const { return String(); }
  // The bands saved in the profile.
  virtual int NumProgressSaves() const = 0;
  // The local user whose pad the profile is signed in on; null when none.
  virtual LocalBandUser* GetAssociatedLocalBandUser() const = 0;
  // The pad the profile is signed in on, -1 when none.
  virtual int GetPadNum() const { return -1; }
  virtual bool HasValidSaveData() const { return false; }
  virtual bool IsValid() const { return false; }
  // The token of the friends list last uploaded to the online service; 0 when none.
  virtual unsigned GetUploadFriendsToken() const { return 0; }
  virtual void SetUploadFriendsToken(unsigned token) {}
  // What the story asks of the profile holding a band's record: a bonus song or a venue's bonus
  // outfit unlocked, a new band's record taken under an id (false: not taken, the caller keeps it).
  virtual void UnlockSong(Symbol song) {}
  virtual void UnlockBonusOutfit(Symbol venue) {}
  virtual bool AddNewProgress(StoryProgress* progress, int id) { return false; }
  // The best score of a song (by its id) for a score type, and the difficulty and band size it
  // was made with; 0 for a song never played.
  virtual int GetSongHighScore(int songId, ScoreType type) const { return 0; }
  virtual int GetSongHighScoreDifficulty(int songId, ScoreType type) const { return 0; }
  virtual int GetSongHighScoreNumPlayers(int songId, ScoreType type) const { return 0; }
  // The online id of the profile's first associated user; 0 when it has none.
  virtual uint64_t GetOnlineID() const { return 0; }
};

class ProfileMgr {
 public:
  virtual ~ProfileMgr() {}
  // The options of the user's profile; null without a profile.
  virtual GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser* user) = 0;
  // The user's profile when its save data is valid, else null.
  virtual Profile* GetSaveData(LocalBandUser* user) = 0;
  virtual Profile* GetProfile(LocalUser* user) = 0;
  // The profile of the pad; null when none.
  virtual Profile* GetProfileFromPad(int pad) { return nullptr; }
  // Every profile, signed in or not.
  virtual std::vector<Profile*> GetAll() { return {}; }
  // The profiles whose pads have a signed-in user.
  virtual std::vector<Profile*> GetSignedIn() = 0;
  // The signed-in profiles that have an associated local user.
  virtual std::vector<Profile*> GetValidProfiles() {
    std::vector<Profile*> out;
    for (Profile* p : GetSignedIn()) {
      if (p && p->GetAssociatedLocalBandUser()) out.push_back(p);
    }
    return out;
  }
  // The leaderboard the global options choose to show first: 0 global, 1 friends, 2 local.
  virtual int GetDefaultLeaderboardType() const { return 0; }
  // Appends the local users whose profiles may hold a band.
  virtual void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>& users, bool flag) = 0;
  virtual int GetMaxBands() const = 0;
  // A profile with valid save data has unlocked the song.
  virtual bool IsSongUnlocked(Symbol song) const { return false; }
  // Every song was unlocked by the cheat.
  virtual bool AllSongsUnlocked() const { return false; }
  // The audio and video sync offset of the pad's profile in ms (pad -1: no pad); 0 without one.
  virtual float GetSyncOffset(int pad) const { return 0; }
  // The audio lag between the song's audio and the task clock, in ms; the speed class (of a
  // practice speed, 0 at full speed) does not change it.
  virtual float GetSongToTaskMgrMs(int speedClass) const { return 0; }
  // The number of steps of the volume slider; 0 without a profile manager's table.
  virtual int GetSliderStepCount() const { return 0; }
  // The music volume of the options, in dB.
  virtual float GetMusicVolumeDb() const { return 0; }
  // The options' mono sound.
  virtual bool GetMono() const { return false; }
  // Every option applied to the running game and audio.
  virtual void PushAllOptions() {}
  // The profile that holds the band's record; null when none does (a remote console's mirror).
  virtual Profile* FindStoryProgressOwner(const StoryProgress* progress) const { return nullptr; }
};

extern ProfileMgr* TheProfileMgr;
