// Achievements: the console's achievement service.
#pragma once

class Achievements {
 public:
  // Nothing to do on this console.
  void Poll();
  // Once the story is finished no further platform achievement is unlocked this run.
  void SetAllowAchievements(bool allow) { mAllowAchievements = allow; }
  bool AllowAchievements() const { return mAllowAchievements; }

 private:
  bool mAllowAchievements = true;
};

extern Achievements* TheAchievements;
