// UserNameProvider, least form: the entries of the matchmaking slot's list of the local users it
// may offer, each a name and its pad. The list provider itself is not built yet.
#pragma once

#include "util/String.h"

class UserNameProvider {
 public:
  struct UserName {
    String mName;
    int mPadNum = 0;
  };
};
