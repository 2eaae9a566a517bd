// Achievements: the console's achievement service.
#pragma once

class Achievements {
 public:
  // Nothing to do on this console.
  void Poll();
};

extern Achievements* TheAchievements;
