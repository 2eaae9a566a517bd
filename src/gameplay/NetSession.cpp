// NetSession: the installed session and session manager, and the leader's console.
#include "gameplay/NetSession.h"

#include "gameplay/BandUser.h"

NetSession* TheNetSession = nullptr;
SessionMgr* TheSessionMgr = nullptr;

bool IsLeaderLocal() {
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  return leader && leader->IsLocal();
}

bool IsLeaderLocalMember() {
  BandUser* leader = TheSessionMgr ? TheSessionMgr->GetLeaderUser() : nullptr;
  return leader && TheNetSession && TheNetSession->HasUser(leader) && leader->IsLocal();
}
