// MatchmakingSlot, least form: a slot of the matchmaking screens as its user chooser asks it, for
// the local users it may offer, and the list provider of their names that the slot owns. The
// matchmaking screens themselves are not built yet.
#pragma once

#include <vector>

#include "frontend/shell/UserNameProvider.h"

class LocalUser;

class MatchmakingSlot {
 public:
  MatchmakingSlot() : mUserNames(this) {}
  virtual ~MatchmakingSlot() {}
  // The local band users this slot may offer, in any order.
  virtual void PopulateUserNameList(std::vector<LocalUser*>& users) const = 0;
  // What the slot's user chooser lists: the users above, by pad.
  UserNameProvider& UserNames() { return mUserNames; }

 private:
  UserNameProvider mUserNames;
};
