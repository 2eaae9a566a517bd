// Instarank: the online service's instant rank of a finished song, read from its reply ("code|
// rank|name|score", empty fields skipped) and told as one sentence of the player's language for
// the results screen's label.
#pragma once

#include "script/Object.h"
#include "util/String.h"

class Instarank : public Cvn::Object {
  OBJ_CLASS(Instarank)

  static constexpr int kMaxReply = 255;

  Instarank() {}
  // The service's reply (up to 255 characters read); none, or one without a first field, gives
  // no rank.
  Instarank(const char* reply, bool amongFriends);

  // The sentence for the result code; empty for a code the service does not send. In the
  // formatter's ring: copied before the next formatting.
  const char* Str() const;

  char ResultCode() const { return mResultCode; }
  int Rank() const { return mRank; }
  int Score() const { return mScore; }
  const char* Name() const { return mName; }
  bool AmongFriends() const { return mAmongFriends; }

 private:
  bool mAmongFriends = false;
  char mResultCode = 0;
  char mName[kMaxReply + 1] = {};
  int mRank = 0;
  int mScore = 0;
};
