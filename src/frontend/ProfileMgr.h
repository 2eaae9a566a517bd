// FrontEndProfileMgr: the players' profiles and their saved progress, as gameplay asks for them
// (gameplay's ProfileMgr). Until profiles are built: no user has a profile, so none has options,
// bands or unlocked songs, and the cheat that unlocks every song. The global options keep their
// first values (no menu changes them); of them the crowd's volume and realistic mode are pushed.
#pragma once

#include "gameplay/ProfileMgr.h"

class FrontEndProfileMgr : public ProfileMgr {
 public:
  GameplayOptions* GetGameplayOptionsFromUser(LocalBandUser* user) override { return nullptr; }
  Profile* GetSaveData(LocalBandUser* user) override { return nullptr; }
  Profile* GetProfile(LocalUser* user) override { return nullptr; }
  std::vector<Profile*> GetSignedIn() override { return {}; }
  void GetUsersWhoCanOwnBands(std::vector<LocalBandUser*>& users, bool flag) override {}
  int GetMaxBands() const override { return 0; }
  bool IsSongUnlocked(Symbol song) const override { return false; }
  bool AllSongsUnlocked() const override { return mAllSongsUnlocked; }
  void PushAllOptions() override;

  // A volume slider's step in dB, from the configuration's "sound" "slider" table; 0 dB when
  // the table has no such step.
  float SliderIxToDb(int ix) const;
  float GetCrowdVolumeDb() const { return SliderIxToDb(mCrowdVolume); }
  int GetCrowdVolume() const { return mCrowdVolume; }
  // Stored as given (a step the table lacks is 0 dB), then pushed.
  void SetCrowdVolume(int ix) {
    mCrowdVolume = ix;
    PushAllOptions();
  }

  void UnlockAllSongs() { mAllSongsUnlocked = true; }
  void RelockSongs() { mAllSongsUnlocked = false; }

 private:
  bool mAllSongsUnlocked = false;
  int mCrowdVolume = 11;  // a slider step
  bool mRealisticMode = false;
};

// The one manager, installed as TheProfileMgr by the front end's start-up.
extern FrontEndProfileMgr TheFrontEndProfileMgr;
