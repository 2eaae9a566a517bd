// AccomplishmentManager: the player's accomplishments and their progress. Until accomplishments
// are built, nothing is earned; the story's earn calls reach it all the same.
#pragma once

#include "util/Symbol.h"

class LocalBandUser;

class AccomplishmentManager {
 public:
  virtual ~AccomplishmentManager() {}
  void Init();
  void Poll();

  // Grants the accomplishment to the user's profile; a null user earns nothing.
  virtual void EarnAccomplishment(LocalBandUser* user, Symbol key) {}
  // To every local participant, and to every participant on the other consoles.
  virtual void EarnAccomplishmentForAllParticipants(Symbol key) {}
  virtual void EarnAccomplishmentForAllRemoteParticipants(Symbol key) {}
};

extern AccomplishmentManager* TheAccomplishmentMgr;
