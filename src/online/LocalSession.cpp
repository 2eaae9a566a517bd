// LocalSession: the states of a session with only this console in it.
#include "online/LocalSession.h"

#include <algorithm>

#include "gameplay/BandUserMgr.h"
#include "online/DataArrayMsg.h"
#include "online/Net.h"
#include "online/NetGameData.h"
#include "online/NetMessenger.h"
#include "platform/Debug.h"
#include "platform/User.h"
#include "sdk/netkit/NetKit.h"

// Registers the session's messages, then leaves the disabled state. Until this has run, HasUser
// answers false for everyone, so UpdateUserData queues nothing and StartGame refuses.
void LocalSession::Init() {
  SessionMsgsInit();
  mState = kStateReady;
}

void LocalSession::SendMsg(const User* to, NetMessage& msg, PacketType type) {
  // A negative machine ID means no station. It is tested before the cast, which would turn -1 into
  // 4294967295.
  if (to && to->GetMachineID() >= 0) TheNetMessenger.DeliverMsg(unsigned(to->GetMachineID()), msg, type);
}

void LocalSession::SendMsgToAll(NetMessage& msg, PacketType type) {
  netkit::Kit* kit = TheNetMessenger.GetKit();
  if (!kit) return;
  for (const netkit::StationInfo& station : kit->GetStations()) {
    if (!station.local) TheNetMessenger.DeliverMsg(station.id, msg, type);
  }
}

bool LocalSession::IsDisabled() const {
  netkit::Kit* kit = TheNetMessenger.GetKit();
  return !kit || !kit->InSession();
}

void LocalSession::Poll() {
  static const Symbol kSyncStartGame("sync_start_game");
  mPending.clear();
  if (mState == kStateWaitingForStart) {
    // The state changes before the export, so a sink that handles the message already finds
    // IsInGame true and may call EndGame.
    mState = kStateInGame;
    Export(Message(kSyncStartGame), true);
  }
}

bool LocalSession::HasUser(const User* user) const {
  if (mState == kStateDisabled || !user || !user->IsLocal()) return false;
  return std::find(mMembers.begin(), mMembers.end(), user->GetUserGuid()) != mMembers.end();
}

void LocalSession::AddLocalUser(LocalUser* user) {
  if (user && !HasUser(user)) mMembers.push_back(user->GetUserGuid());
}

void LocalSession::RemoveLocalUser(LocalUser* user) {
  if (!user) return;
  auto it = std::find(mMembers.begin(), mMembers.end(), user->GetUserGuid());
  if (it != mMembers.end()) mMembers.erase(it);
}

void LocalSession::UpdateUserData(User* user, unsigned int mask) {
  // A first mask starts from 0 and later ones are merged in: 1 and then 4 leave 5 queued until the
  // next Poll.
  if (HasUser(user)) mPending[user->GetUserGuid()] |= mask;
}

int LocalSession::NumOpenSlots() const {
  NetGameData* data = TheNet.GetGameData();
  int allowed = data ? data->GetNumPlayersAllowed() : 0;
  // The size is cast so that the subtraction stays signed: 4 allowed with 5 members gives -1,
  // which is raised to 0. Without game data nothing is allowed, so no slot is open.
  return std::max(0, allowed - int(mMembers.size()));
}

unsigned int LocalSession::PendingUserData(const User* user) const {
  // A null user reads as one with nothing queued. Using find keeps the lookup from adding an
  // entry.
  auto it = user ? mPending.find(user->GetUserGuid()) : mPending.end();
  return it == mPending.end() ? 0u : it->second;
}

void LocalSession::StartGame() {
  if (mState != kStateReady) {
    TheDebug.Notify(kNoticeGame, "the local session starts a game only from its lobby (state %d)", mState);
    return;
  }
  // Only the request is recorded here; the next Poll enters the game and exports the start.
  mState = kStateWaitingForStart;
}

void LocalSession::EndGame(int result, bool flag) {
  static const Symbol kGameEnded("game_ended");
  // A start still waiting for its Poll can be ended too: the state returns to ready, and
  // "sync_start_game" is not sent for that start.
  if (mState != kStateInGame && mState != kStateWaitingForStart) return;
  mState = kStateReady;
  Export(Message(kGameEnded, result), true);
}

BEGIN_HANDLERS(LocalSession)
  HANDLE_ACTION(add_local_user, AddLocalUser(dynamic_cast<LocalUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(remove_local_user, RemoveLocalUser(dynamic_cast<LocalUser*>(_msg->GetObj(2))))
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(LocalSession)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BandUser* LocalSessionMgr::GetLeaderUser() const {
  return TheBandUserMgr && !mLeader.IsNull() ? TheBandUserMgr->GetBandUser(mLeader, false) : nullptr;
}
