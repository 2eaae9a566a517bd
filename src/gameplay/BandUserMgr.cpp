// BandUserMgr: the band's users and their lookup by guid.
#include "gameplay/BandUserMgr.h"

#include "gameplay/BandUser.h"
#include "platform/Debug.h"
#include "platform/User.h"
#include "util/ServiceLog.h"

BandUserMgr* TheBandUserMgr = nullptr;

BandUserMgr::BandUserMgr() {
  for (int i = 0; i < kNumLocalUsers; i++) mLocalUsers.push_back(new LocalBandUser);
  for (int i = 0; i < kNumRemoteUsers; i++) mRemoteUsers.push_back(new RemoteBandUser);
}

BandUserMgr::~BandUserMgr() {
  for (LocalBandUser* u : mLocalUsers) delete u;
  for (RemoteBandUser* u : mRemoteUsers) delete u;
}

void BandUserMgr::GetUsers(std::vector<User*>& users) const {
  for (LocalBandUser* u : mLocalUsers) users.push_back(u);
  for (RemoteBandUser* u : mRemoteUsers) users.push_back(u);
}

User* BandUserMgr::GetUser(const UserGuid& guid, bool fail) const {
  if (User* u = GetLocalUser(guid, false)) return u;
  return GetRemoteUser(guid, fail);
}

LocalUser* BandUserMgr::GetLocalUser(const UserGuid& guid, bool fail) const {
  for (LocalBandUser* u : mLocalUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  return nullptr;
}

RemoteUser* BandUserMgr::GetRemoteUser(const UserGuid& guid, bool fail) const {
  for (RemoteBandUser* u : mRemoteUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  return nullptr;
}

BandUser* BandUserMgr::GetBandUser(const UserGuid& guid) const {
  for (LocalBandUser* u : mLocalUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  for (RemoteBandUser* u : mRemoteUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  return nullptr;
}

void BandUserMgr::SetSlot(const UserGuid& guid, int slot) {
  if (slot == -1) {
    int held = GetSlot(guid);
    if (held >= 0) mSlots[held].Clear();
    return;
  }
  if (slot < 0 || slot >= kNumSlots) {
    TheDebug.Notify(kNoticeGame, "there is no band slot %d", slot);
    return;
  }
  mSlots[slot] = guid;
}

int BandUserMgr::GetSlot(const UserGuid& guid) const {
  if (guid.IsNull()) return -1;
  for (int i = 0; i < kNumSlots; i++) {
    if (mSlots[i] == guid) return i;
  }
  return -1;
}

BandUser* BandUserMgr::GetParticipantByIndex(int i) const {
  for (const UserGuid& g : mSlots) {
    if (g.IsNull()) continue;
    if (i-- == 0) return GetBandUser(g);
  }
  return nullptr;
}

void BandUserMgr::GetParticipatingBandUsers(std::vector<BandUser*>& users) const {
  for (LocalBandUser* u : mLocalUsers) {
    if (GetSlot(u->GetUserGuid()) >= 0) users.push_back(u);
  }
  for (RemoteBandUser* u : mRemoteUsers) {
    if (GetSlot(u->GetUserGuid()) >= 0) users.push_back(u);
  }
}

void BandUserMgr::GetLocalParticipantGuids(std::vector<UserGuid>& guids) const {
  guids.clear();
  for (LocalBandUser* u : mLocalUsers) {
    if (GetSlot(u->GetUserGuid()) >= 0) guids.push_back(u->GetUserGuid());
  }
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
