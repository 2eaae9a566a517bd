// BandUserMgr: the band's users and their lookup by guid.
#include "gameplay/BandUserMgr.h"

#include "platform/Debug.h"
#include "platform/User.h"
#include "util/ServiceLog.h"

BandUserMgr* TheBandUserMgr = nullptr;

BandUserMgr::BandUserMgr() {
  for (int i = 0; i < kNumLocalUsers; i++) mLocalUsers.push_back(new LocalUser);
  for (int i = 0; i < kNumRemoteUsers; i++) mRemoteUsers.push_back(new RemoteUser);
}

BandUserMgr::~BandUserMgr() {
  for (LocalUser* u : mLocalUsers) delete u;
  for (RemoteUser* u : mRemoteUsers) delete u;
}

void BandUserMgr::GetUsers(std::vector<User*>& users) const {
  for (LocalUser* u : mLocalUsers) users.push_back(u);
  for (RemoteUser* u : mRemoteUsers) users.push_back(u);
}

User* BandUserMgr::GetUser(const UserGuid& guid, bool fail) const {
  if (User* u = GetLocalUser(guid, false)) return u;
  return GetRemoteUser(guid, fail);
}

LocalUser* BandUserMgr::GetLocalUser(const UserGuid& guid, bool fail) const {
  for (LocalUser* u : mLocalUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  return nullptr;
}

RemoteUser* BandUserMgr::GetRemoteUser(const UserGuid& guid, bool fail) const {
  for (RemoteUser* u : mRemoteUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  return nullptr;
}

BEGIN_HANDLERS(BandUserMgr)
  HANDLE_SUPERCLASS(UserMgr)
END_HANDLERS

BEGIN_PROPSYNCS(BandUserMgr)
  SYNC_SUPERCLASS(UserMgr)
END_PROPSYNCS

void BandUserMgrInit() {
  ServiceLog("BandUserMgrInit");
  TheBandUserMgr = new BandUserMgr;
  SetTheUserMgr(TheBandUserMgr);
  TheDebug.AddExitCallback(BandUserMgrTerminate);
}

// The users live for the whole run: at the exit the engine only lets go of the manager.
void BandUserMgrTerminate() {
  if (TheUserMgr == TheBandUserMgr) TheUserMgr = nullptr;
}
