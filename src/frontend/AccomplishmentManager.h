// AccomplishmentManager: the player's accomplishments and their progress.
#pragma once

class AccomplishmentManager {
 public:
  void Init();
  void Poll();
};

extern AccomplishmentManager* TheAccomplishmentMgr;
