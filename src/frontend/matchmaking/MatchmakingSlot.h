// MatchmakingSlot, least form: a slot of the matchmaking screens as its user chooser asks it, for
// the local users it may offer. The matchmaking screens themselves are not built yet.
#pragma once

#include <vector>

class LocalUser;

class MatchmakingSlot {
 public:
  virtual ~MatchmakingSlot() {}
  // The local band users this slot may offer, in any order.
  virtual void PopulateUserNameList(std::vector<LocalUser*>& users) const = 0;
};
