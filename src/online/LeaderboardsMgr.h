// LeaderboardsMgr, least form: the online services' leaderboards, which the game configuration
// makes and deletes by class name; nothing of it is used yet.
#pragma once

#include "script/Object.h"

class LeaderboardsMgr : public virtual Cvn::Object {
  OBJ_CLASS(LeaderboardsMgr)
  LeaderboardsMgr() {}
};
