// UserNameProvider: the list of the local players a matchmaking slot may offer, each a name and
// its pad, by pad number (smallest first); its "name" slot shows the name, its "pad" slot the pad
// counted from 1.
#pragma once

#include <vector>

#include "ui/UIListProvider.h"
#include "util/String.h"

class MatchmakingSlot;

class UserNameProvider : public UIListProvider {
 public:
  struct UserName {
    String mName;
    int mPadNum = 0;
  };

  explicit UserNameProvider(MatchmakingSlot* slot) : mSlot(slot) {}

  void InitData(RndDir*) override { Reload(); }
  void Reload();
  int NumData() const override { return int(mNames.size()); }
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  const std::vector<UserName>& Names() const { return mNames; }

 private:
  std::vector<UserName> mNames;
  MatchmakingSlot* mSlot;
};
