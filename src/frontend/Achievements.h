// Achievements: the console's achievement service.
#pragma once

#include "util/Symbol.h"

class LocalBandUser;

class Achievements {
 public:
  // Nothing to do on this console.
  void Poll();
  // The achievement for the user; this console has none to unlock.
  void Submit(LocalBandUser* user, Symbol achievement) {}
  // Once the story is finished no further platform achievement is unlocked this run.
  void SetAllowAchievements(bool allow) { mAllowAchievements = allow; }
  bool AllowAchievements() const { return mAllowAchievements; }

 private:
  bool mAllowAchievements = true;
};

extern Achievements* TheAchievements;
