// The matchmaking screens' online calls, and their local forms.
#include "frontend/matchmaking/MatchmakingNet.h"

#include "frontend/shell/ShellNet.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/NetSession.h"
#include "script/DataArray.h"
#include "script/Msg.h"

namespace mm {
namespace {

const ShellNetServices& S() { return TheShellNetServices; }

// This console's own lock: the start is told to the owner, whose answer ends the lock at once.
class LocalLock : public Cvn::Object {
 public:
  explicit LocalLock(Cvn::Object* owner) : mOwner(owner) {}
  void Start() {
    if (mInLock) return;
    mInLock = true;
    static const Symbol kStart("lock_step_start");
    mOwner->Handle(Message(kStart), false);
  }
  void Respond(bool agree) {
    if (!mInLock) return;
    mInLock = false;
    static const Symbol kReleasing("releasing_lock_step");
    static const Symbol kComplete("lock_step_complete");
    mOwner->Handle(Message(kReleasing, int(agree)), false);
    mOwner->Handle(Message(kComplete), false);
  }

 private:
  Cvn::Object* mOwner;
  bool mInLock = false;
};

}  // namespace

bool IsFinding() { return S().isFinding && S().isFinding(); }

void FindPlayers(bool hostOnly, bool neverHost) {
  if (S().findPlayers) S().findPlayers(hostOnly, neverHost);
}

void CancelFind() {
  if (S().cancelFind) S().cancelFind();
}

void UpdateMatchmakingSettings() {
  if (S().updateMatchmakingSettings) S().updateMatchmakingSettings();
}

void AddLocalUser(LocalBandUser* user, Cvn::Object* caller) {
  if (S().addLocalUser) {
    S().addLocalUser(user, caller);
    return;
  }
  if (!caller) return;
  // Added to this console's own band, on the instrument it holds.
  if (user) user->SetControllerType(user->ConnectedControllerType());
  static const Symbol kResult("add_local_user_result_msg");
  caller->Handle(Message(kResult, int(user != nullptr), DataNode(static_cast<Cvn::Object*>(user))), false);
}

void RemoveLocalUser(LocalBandUser* user) {
  if (S().removeLocalUser) S().removeLocalUser(user);
}

void UpdateBandLeader() {
  if (S().updateBandLeader) {
    S().updateBandLeader();
    return;
  }
  if (!TheSessionMgr || !TheBandUserMgr) return;
  BandUser* leader = TheSessionMgr->GetLeaderUser();
  if (leader && leader->IsParticipating()) return;
  User* first = TheBandUserMgr->GetNumParticipants() > 0 ? TheBandUserMgr->GetParticipantByIndex(0) : nullptr;
  TheSessionMgr->SetLeader(first ? first->GetUserGuid() : UserGuid());
}

bool IsPreservingSession() { return S().isPreservingSession && S().isPreservingSession(); }

void ClearSession() {
  if (S().clearSession) {
    S().clearSession();
  } else if (TheNetSession) {
    TheNetSession->Disconnect();
  }
}

std::vector<int>& PossibleAutoJoinPads() {
  static std::vector<int> sLocal;
  std::vector<int>* pads = S().possibleAutoJoinPads ? S().possibleAutoJoinPads() : nullptr;
  return pads ? *pads : sLocal;
}

Cvn::Object* NewLock(const char* name, Cvn::Object* owner) {
  if (S().newLockStepMgr) return S().newLockStepMgr(name, owner);
  return new LocalLock(owner);
}

void StartLock(Cvn::Object* lock) {
  if (auto* local = dynamic_cast<LocalLock*>(lock)) {
    local->Start();
  } else if (lock && S().startLock) {
    S().startLock(lock);
  }
}

void RespondToLock(Cvn::Object* lock, bool agree) {
  if (auto* local = dynamic_cast<LocalLock*>(lock)) {
    local->Respond(agree);
  } else if (lock && S().respondToLock) {
    S().respondToLock(lock, agree);
  }
}

}  // namespace mm
