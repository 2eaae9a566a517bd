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

// Each call goes to the matching entry of the service table if one is set; otherwise it falls back
// to a local form, or does nothing. Locks take a longer path: NewLock wraps an optional online
// lock in a LocalLock, StartLock chooses which of the two to run, and RespondToLock ends the one
// that was started. The owner hears of the local lock's steps through script messages.
const ShellNetServices& S() { return TheShellNetServices; }

// The lock of every console of the session (the online layer's, when it is installed), or, while
// this console plays alone, its own: the start is told to the owner, whose answer ends it at once.
class LocalLock : public Cvn::Object {
 public:
  // The owner is not owned here and has to outlive the lock's use, while mOnline is deleted with
  // the lock.
  explicit LocalLock(Cvn::Object* owner) : mOwner(owner) {}
  ~LocalLock() override { delete mOnline; }
  Cvn::Object* mOnline = nullptr;
  bool InLock() const { return mInLock; }
  void Start() {
    if (mInLock) return;
    // Set before the owner is told, since its handler may answer at once and Respond ignores a
    // lock that is not held.
    mInLock = true;
    static const Symbol kStart("lock_step_start");
    mOwner->Handle(Message(kStart), false);
  }
  void Respond(bool agree) {
    if (!mInLock) return;
    // Cleared before the messages go out, so a second answer from inside a handler does nothing.
    // Both messages are sent on refusal too, the first carrying 1 or 0 for the answer.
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
  // Without a caller nothing happens, not even the controller change; a null user is still
  // answered, with result 0.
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
  // A leader who still takes part is kept. Otherwise the first participant takes over, or an empty
  // id is set when there is none.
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

void JoinInvite() {
  if (S().joinInvite) S().joinInvite();
}

std::vector<int>& PossibleAutoJoinPads() {
  static std::vector<int> sLocal;
  std::vector<int>* pads = S().possibleAutoJoinPads ? S().possibleAutoJoinPads() : nullptr;
  // The local list also serves when the service returns null; being static, it keeps what callers
  // put in it.
  return pads ? *pads : sLocal;
}

Cvn::Object* NewLock(const char* name, Cvn::Object* owner) {
  auto* lock = new LocalLock(owner);
  if (S().newLockStepMgr) lock->mOnline = S().newLockStepMgr(name, owner);
  // The wrapper is returned even when an online lock exists, because StartLock and RespondToLock
  // cast back to it.
  return lock;
}

namespace {
// Other consoles share the session: the lock is theirs too.
bool Shared(LocalLock* lock) {
  // Both service entries are required, so that a lock started online can also be answered there.
  return lock->mOnline && S().startLock && S().respondToLock && TheNetSession && !TheNetSession->IsDisabled() &&
         !TheNetSession->IsLocal();
}
}  // namespace

void StartLock(Cvn::Object* lock) {
  auto* l = dynamic_cast<LocalLock*>(lock);
  if (!l) return;
  if (Shared(l)) {
    S().startLock(l->mOnline);
  } else {
    l->Start();
  }
}

void RespondToLock(Cvn::Object* lock, bool agree) {
  auto* l = dynamic_cast<LocalLock*>(lock);
  if (!l) return;
  // The local state is asked first, so a lock begun locally ends locally even if the session has
  // become shared since.
  if (l->InLock()) {
    l->Respond(agree);
  } else if (l->mOnline && S().respondToLock) {
    S().respondToLock(l->mOnline, agree);
  }
}

}  // namespace mm
