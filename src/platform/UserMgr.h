// UserMgr: the directory of every user, local and remote. The band's user manager derives from it
// and owns the users; TheUserMgr points at the one installed.
#pragma once

#include <vector>

#include "script/Object.h"
#include "util/CvGuid.h"

class User;
class LocalUser;
class RemoteUser;

class UserMgr : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(UserMgr)
  // Named "user_mgr" in the main directory.
  UserMgr();

  virtual void GetUsers(std::vector<User*>& users) const = 0;
  virtual User* GetUser(const UserGuid& guid, bool fail) const = 0;
  virtual LocalUser* GetLocalUser(const UserGuid& guid, bool fail) const { return nullptr; }
  virtual RemoteUser* GetRemoteUser(const UserGuid& guid, bool fail) const { return nullptr; }
  // The user of the i-th occupied band slot; null past the last, or without a band.
  virtual User* GetParticipantByIndex(int i) const { return nullptr; }

  // The local users, or the remote ones, in the order GetUsers gives them.
  void GetLocalUsers(std::vector<LocalUser*>& users) const;
  void GetRemoteUsers(std::vector<RemoteUser*>& users) const;
  // The local user the joypad layer gives the pad; null when none or the pad is out of range.
  LocalUser* GetLocalUserFromPadNum(int pad) const;

 private:
  DataNode OnGetUserFromPadNum(DataArray* msg);
};

extern UserMgr* TheUserMgr;

// Installs the manager, then gives its first four local users pads 0 to 3.
void SetTheUserMgr(UserMgr* mgr);
