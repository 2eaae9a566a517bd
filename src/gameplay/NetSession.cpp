// NetSession: the installed session and session manager, and the leader's console.
#include "gameplay/NetSession.h"

#include "gameplay/BandUser.h"

// Keeps the two installed interfaces, null until they are set, and wraps the calls that must also
// work without them.
NetSession* TheNetSession = nullptr;
SessionMgr* TheSessionMgr = nullptr;

bool IsLeaderLocal() {
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  return leader && leader->IsLocal();
}

// Stricter than IsLeaderLocal: without a session this is false even for a local leader.
bool IsLeaderLocalMember() {
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  return leader && TheNetSession && TheNetSession->HasUser(leader) && leader->IsLocal();
}

void SendNetMsgToAll(NetMessage& msg, PacketType type) {
  if (TheNetSession) TheNetSession->SendMsgToAll(msg, type);
}

void SendNetMsg(const User* to, NetMessage& msg, PacketType type) {
  if (TheNetSession && to) TheNetSession->SendMsg(to, msg, type);
}

// No user becomes a default guid, which SetLeader takes as clearing the leader.
void SessionMgr::SetLeaderUser(BandUser* user) { SetLeader(user ? user->GetUserGuid() : UserGuid()); }
