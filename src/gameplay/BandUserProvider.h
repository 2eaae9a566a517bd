// BandUserProvider: the list of local users the front end shows when a user picks who creates or
// owns a band (state 0: the users whose profiles may hold a band) or chooses among the
// signed-in users (state 1: one row per signed-in profile, holding that profile's user). The
// band user manager owns it; scripts reach it as "user_provider".
#pragma once

#include <vector>

#include "script/Object.h"
#include "ui/UIListProvider.h"

class LocalBandUser;

class BandUserProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS(BandUserProvider)
  enum State : int {
    kStateCanOwnBands = 0,
    kStateSignedIn = 1,
  };

  // Named "user_provider" in the main directory; state 0, no rows until the first Reload.
  BandUserProvider();
  ~BandUserProvider() override {}

  void SetState(int state);
  int GetState() const { return mState; }
  // The rows again from the profiles, by state; an unknown state has none.
  void Reload();
  // Null for a row that does not exist.
  LocalBandUser* GetUser(int row) const;
  int NumUsers() const { return int(mUsers.size()); }
  // The first active row; 0 when none is.
  int GetFirstActive() const;

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  // At least 1: an empty list shows one row saying so.
  int NumData() const override;
  bool IsActive(int data) const override;
  void InitData(RndDir* dir) override { Reload(); }

 private:
  int mState = kStateCanOwnBands;
  std::vector<LocalBandUser*> mUsers;
};
