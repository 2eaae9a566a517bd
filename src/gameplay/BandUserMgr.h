// BandUserMgr: the users who can take a seat in the band, four on this console and three for the
// players of other consoles; installed as the engine's user manager.
#pragma once

#include <vector>

#include "platform/UserMgr.h"

class BandUserMgr : public UserMgr {
  OBJ_CLASS(BandUserMgr)
  static constexpr int kNumLocalUsers = 4;
  static constexpr int kNumRemoteUsers = 3;

  BandUserMgr();
  ~BandUserMgr() override;

  void GetUsers(std::vector<User*>& users) const override;
  User* GetUser(const UserGuid& guid, bool fail) const override;
  LocalUser* GetLocalUser(const UserGuid& guid, bool fail) const override;
  RemoteUser* GetRemoteUser(const UserGuid& guid, bool fail) const override;

 private:
  std::vector<LocalUser*> mLocalUsers;
  std::vector<RemoteUser*> mRemoteUsers;
};

extern BandUserMgr* TheBandUserMgr;

// Creates the manager with its users, installs it (pads 0 to 3 get the local users) and registers
// its terminate function.
void BandUserMgrInit();
void BandUserMgrTerminate();
