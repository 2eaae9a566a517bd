// AccomplishmentManager: the player's accomplishments and their progress. Until accomplishments
// are built, nothing is earned; the story's earn calls reach it all the same.
#pragma once

#include "util/String.h"
#include "util/Symbol.h"

class DataArray;
class LocalBandUser;

// A level 0 to 3 that the number of earned accomplishments reaches, for the online leaderboards
// and for the player's icon.
typedef int HardCoreStatus;

class AccomplishmentManager {
 public:
  virtual ~AccomplishmentManager() {}
  void Init();
  void Poll();

  // The two blocks of "accomplishment_rewards": four pairs each, of which the second element is
  // the count at which that level begins.
  void ConfigureAccomplishmentRewardData(DataArray* rewards);
  // The level of a count: the walk stops at the first threshold the count falls short of.
  HardCoreStatus GetLeaderboardHardcoreStatus(int count) const { return LevelOf(mLeaderboardThresholds, count); }
  HardCoreStatus GetIconHardCoreStatus(int count) const { return LevelOf(mIconThresholds, count); }
  // The localised name of an icon level; empty outside 0 to 3.
  String GetIconNameForHardCoreStatus(HardCoreStatus level) const;

  // Grants the accomplishment to the user's profile; a null user earns nothing.
  virtual void EarnAccomplishment(LocalBandUser* user, Symbol key) {}
  // To every local participant, and to every participant on the other consoles.
  virtual void EarnAccomplishmentForAllParticipants(Symbol key) {}
  virtual void EarnAccomplishmentForAllRemoteParticipants(Symbol key) {}
  // Grants what the user's profile now fulfils; nothing until the definitions are read.
  virtual void CheckForFinishedAccomplishmentsForUser(LocalBandUser* user) {}

 private:
  static HardCoreStatus LevelOf(const int (&thresholds)[4], int count);

  int mLeaderboardThresholds[4] = {};
  int mIconThresholds[4] = {};
};

extern AccomplishmentManager* TheAccomplishmentMgr;
