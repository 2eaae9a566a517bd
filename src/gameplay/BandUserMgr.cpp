// BandUserMgr: the band's users, their lookup by guid and the band slots.
#include "gameplay/BandUserMgr.h"

#include "gameplay/BandUser.h"
#include "platform/Debug.h"
#include "util/ServiceLog.h"

BandUserMgr* TheBandUserMgr = nullptr;

BandUserMgr::BandUserMgr() {
  for (int i = 0; i < kNumLocalUsers; i++) mLocalUsers.push_back(BandUser::NewLocalBandUser());
  for (int i = 0; i < kNumRemoteUsers; i++) mRemoteUsers.push_back(BandUser::NewRemoteBandUser());
}

BandUserMgr::~BandUserMgr() {
  for (LocalBandUser* u : mLocalUsers) delete u;
  for (RemoteBandUser* u : mRemoteUsers) delete u;
}

void BandUserMgr::GetUsers(std::vector<User*>& users) const {
  for (LocalBandUser* u : mLocalUsers) users.push_back(u);
  for (RemoteBandUser* u : mRemoteUsers) users.push_back(u);
}

User* BandUserMgr::GetUser(const UserGuid& guid, bool fail) const { return GetBandUser(guid, fail); }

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

BandUser* BandUserMgr::GetBandUser(const UserGuid& guid, bool warn) const {
  for (LocalBandUser* u : mLocalUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  for (RemoteBandUser* u : mRemoteUsers) {
    if (u->GetUserGuid() == guid) return u;
  }
  return nullptr;
}

int BandUserMgr::GetSlot(const UserGuid& guid) const {
  for (int s = 0; s < kNumSlots; s++) {
    if (mSlots[s] == guid && !guid.IsNull()) return s;
  }
  return -1;
}

void BandUserMgr::SetSlot(const UserGuid& guid, int slot) {
  if (slot == -1) {
    int held = GetSlot(guid);
    if (held != -1) mSlots[held].Clear();
    return;
  }
  if (slot < 0 || slot >= kNumSlots) {
    TheDebug.Notify(kNoticeGame, "there is no band slot %d; the user is not seated", slot);
    return;
  }
  mSlots[slot] = guid;
}

void BandUserMgr::ResetSlots() {
  for (UserGuid& g : mSlots) g.Clear();
}

BandUser* BandUserMgr::GetUserFromSlot(int slot) const {
  if (slot < 0 || slot >= kNumSlots || mSlots[slot].IsNull()) return nullptr;
  return GetBandUser(mSlots[slot], true);
}

int BandUserMgr::GetNumParticipants() const {
  int n = 0;
  for (const UserGuid& g : mSlots) n += !g.IsNull();
  return n;
}

void BandUserMgr::GetParticipatingBandUsers(std::vector<BandUser*>& users) const {
  for (LocalBandUser* u : mLocalUsers) {
    if (GetSlot(u->GetUserGuid()) != -1) users.push_back(u);
  }
  for (RemoteBandUser* u : mRemoteUsers) {
    if (GetSlot(u->GetUserGuid()) != -1) users.push_back(u);
  }
}

BEGIN_HANDLERS(BandUserMgr)
  HANDLE_EXPR(get_user_from_slot, static_cast<Cvn::Object*>(GetUserFromSlot(_msg->Int(2))))
  HANDLE_EXPR(get_num_participants, GetNumParticipants())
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
