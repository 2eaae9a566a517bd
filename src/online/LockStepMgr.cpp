// LockStepMgr: starting, answering and releasing a lock, and its three wire messages.
#include "online/LockStepMgr.h"

#include <algorithm>

#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/NetSession.h"
#include "online/NetMessenger.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "sdk/os/OS.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "util/BinStream.h"

namespace {
// Milliseconds for measuring how long a lock has lasted; only the difference between two readings
// is used.
int64_t LsNowMs() { return OSTicksToMilliseconds(OSGetTime()); }
// Packet type for the start, answer and end messages alike. A lost one would leave a console
// waiting until its timeout in Poll.
constexpr int kReliable = 1;

// The lock name on the wire is the manager's object name in the main directory, so a message
// reaches only a console that has a manager of the same name. The Dispatch methods ignore a lock
// that is not found here.
LockStepMgr* FindLockStepMgr(const String& name) {
  return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<LockStepMgr>(name.c_str(), false) : nullptr;
}

BandUser* BandUserOf(const UserGuid& guid) { return TheBandUserMgr ? TheBandUserMgr->GetBandUser(guid, true) : nullptr; }

bool InSession(const BandUser* u) { return u && TheNetSession && TheNetSession->HasUser(u); }

// A remote member of the session, on the console that sent the message being dispatched.
bool OfSender(const BandUser* u) {
  // Holds only while a message is being dispatched, since the last sender changes with each
  // message received.
  return InSession(u) && !u->IsLocal() && u->GetMachineID() == int(TheNetMessenger.GetLastSender());
}

bool NameFits(const String& name, const char* what) {
  if (name.length() <= StartLockMsg::kMaxLockName) return true;
  TheDebug.Notify(kNoticeNet, "%s: a lock name of %d bytes is refused (at most %d)", what, name.length(),
                  StartLockMsg::kMaxLockName);
  return false;
}

// A static inside the function, so the list exists by the time the first manager's constructor
// adds itself.
std::vector<LockStepMgr*>& Managers() {
  static std::vector<LockStepMgr*> sManagers;
  return sManagers;
}
}  // namespace

// ---- The messages -------------------------------------------------------------------------------

void StartLockMsg::SetLockInfo(BandUser* user, const char* lockName) {
  mLockUser = user ? user->GetUserGuid() : UserGuid();
  mLockName = lockName ? lockName : "";
}

void StartLockMsg::Save(BinStream& s) const { s << mLockUser << mLockName; }

void StartLockMsg::Load(BinStream& s) { s >> mLockUser >> mLockName; }

// Checks the name's length, then the manager, then the player, and only then touches the lock.
// From there a remote start takes the same path, OnStartLockMsg, that the starting console calls
// for itself.
void StartLockMsg::Dispatch() {
  if (!NameFits(mLockName, Name())) return;
  LockStepMgr* mgr = FindLockStepMgr(mLockName);
  if (!mgr) return;
  BandUser* user = BandUserOf(mLockUser);
  if (!OfSender(user)) {
    TheDebug.Notify(kNoticeNet, "%s: lock %s started for a player who is not a member of the sending console (station %u)",
                    Name(), mLockName.c_str(), TheNetMessenger.GetLastSender());
    return;
  }
  mgr->OnStartLockMsg(user);
}

unsigned char BasicStartLockMsg::ByteCode() const { return TheNetMessageFactory.GetNetMessageByteCode(Name()); }

LockResponseMsg::LockResponseMsg(bool agree, const std::vector<LocalBandUser*>& players, const char* lockName)
    : mAgree(agree), mLockName(lockName ? lockName : "") {
  for (LocalBandUser* p : players) mPlayers.push_back(p->GetUserGuid());
}

void LockResponseMsg::Save(BinStream& s) const {
  // The count goes ahead of the players because Load needs it to know where the list stops and the
  // lock name begins.
  s << mAgree << int32_t(mPlayers.size());
  for (const UserGuid& g : mPlayers) s << g;
  s << mLockName;
}

void LockResponseMsg::Load(BinStream& s) {
  int32_t count = 0;
  s >> mAgree >> count;
  mPlayers.clear();
  // A peer's count: bounded before anything is kept.
  if (count < 0 || count > kMaxPlayers) {
    TheDebug.Notify(kNoticeNet, "LockResponseMsg: %d answering players is not a session's (0 to %d)", count,
                    kMaxPlayers);
    // After a refused count nobody can tell where the name starts, so the rest of the stream is
    // read away and the player list stays empty.
    uint8_t end;
    while (!s.Fail()) s >> end;
    return;
  }
  // Stops as soon as the stream runs out, so a count larger than the data does not keep the loop
  // going.
  for (int i = 0; i < count && !s.Fail(); i++) {
    UserGuid g;
    s >> g;
    mPlayers.push_back(g);
  }
  s >> mLockName;
}

void LockResponseMsg::Dispatch() {
  if (!NameFits(mLockName, Name())) return;
  LockStepMgr* mgr = FindLockStepMgr(mLockName);
  if (!mgr) return;
  std::vector<BandUser*> players;
  for (const UserGuid& g : mPlayers) {
    BandUser* u = BandUserOf(g);
    // A console answers for its own players only.
    if (OfSender(u)) {
      players.push_back(u);
    } else {
      TheDebug.Notify(kNoticeNet, "LockResponseMsg: lock %s answered for a player who is not a member of station %u",
                      mLockName.c_str(), TheNetMessenger.GetLastSender());
    }
  }
  mgr->OnLockResponseMsg(mAgree, players);
}

unsigned char LockResponseMsg::ByteCode() const { return TheNetMessageFactory.GetNetMessageByteCode(Name()); }

void EndLockMsg::Save(BinStream& s) const { s << mLockName; }

void EndLockMsg::Load(BinStream& s) { s >> mLockName; }

void EndLockMsg::Dispatch() {
  if (!NameFits(mLockName, Name())) return;
  LockStepMgr* mgr = FindLockStepMgr(mLockName);
  // An end can arrive after this console has already let go, by timeout or because the starter
  // left; it is then dropped without a notice.
  if (!mgr || !mgr->InLock()) return;
  // Only the console that started the lock ends it.
  if (!OfSender(mgr->LockUser())) {
    TheDebug.Notify(kNoticeNet, "EndLockMsg: lock %s ended by station %u, which did not start it", mLockName.c_str(),
                    TheNetMessenger.GetLastSender());
    return;
  }
  mgr->OnEndLockMsg();
}

unsigned char EndLockMsg::ByteCode() const { return TheNetMessageFactory.GetNetMessageByteCode(Name()); }

// ---- The manager --------------------------------------------------------------------------------

void LockStepMgr::Init() {
  // Started again (each screen that locks may start it), it registers nothing twice: a second
  // entry would give the later classes outside the table other codes.
  if (TheNetMessageFactory.IsRegistered(TheNetMessageFactory.GetNetMessageByteCode("BasicStartLockMsg"))) return;
  // These three are registered together, which is why the test above looks for the first name
  // only.
  TheNetMessageFactory.RegisterNetMessage("BasicStartLockMsg", BasicStartLockMsg::NewNetMessage);
  TheNetMessageFactory.RegisterNetMessage("LockResponseMsg", LockResponseMsg::NewNetMessage);
  TheNetMessageFactory.RegisterNetMessage("EndLockMsg", EndLockMsg::NewNetMessage);
}

// Naming the object in the main directory is what lets incoming messages find it, and joining the
// session's sinks is what brings it "remote_user_left". A configured timeout replaces the default
// only when it is above zero.
LockStepMgr::LockStepMgr(const char* name, Cvn::Object* owner) : mOwner(owner) {
  SetName(name, ObjectDir::sMainDir);
  if (TheNetSession) TheNetSession->AddSink(this);
  if (DataArray* t = SystemConfig(Symbol("net"), Symbol("lock_step"), Symbol("timeout"))) {
    if (t->Size() > 1 && t->Int(1) > 0) mTimeoutMs = t->Int(1);
  }
  Managers().push_back(this);
}

// Undoes the constructor's registrations; an entry left in the list would have PollAll call a
// destroyed manager.
LockStepMgr::~LockStepMgr() {
  if (TheNetSession) TheNetSession->RemoveSink(this);
  auto& all = Managers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void LockStepMgr::PollAll() {
  // A copy: an owner told of a release may make or delete managers.
  std::vector<LockStepMgr*> all = Managers();
  for (LockStepMgr* m : all) {
    // The pointer is only compared until it is found in the live list, so a manager deleted
    // earlier in this round is not called. One made during the round waits for the next.
    if (std::find(Managers().begin(), Managers().end(), m) != Managers().end()) m->Poll();
  }
}

// The starter gives up after one timeout and the other consoles after two, which leaves the
// starter's end message time to arrive. With mTimeoutMs at 5000, the starter finishes at 5000 ms
// and the others let go at 10000 ms.
void LockStepMgr::Poll() {
  if (!InLock()) return;
  int64_t waited = LsNowMs() - mLockStartMs;
  if (mLockUser->IsLocal()) {
    if (waited < mTimeoutMs) return;
    // The players still silent count as refusals.
    TheDebug.Notify(kNoticeNet, "lock %s: %d player(s) did not answer within %d ms; the lock ends without them", Name(),
                    int(mWaitList.size()), mTimeoutMs);
    // Set before Finish, which reports this value to the owner. The list is cleared directly
    // because RemoveUserFromWaitList would call Finish itself on the last player.
    mAllAgreed = false;
    mWaitList.clear();
    Finish();
  } else if (waited >= 2 * mTimeoutMs) {
    // The starter should have ended it by now.
    TheDebug.Notify(kNoticeNet, "lock %s: its starter did not end it within %d ms; this console lets go of it", Name(),
                    2 * mTimeoutMs);
    ReleaseLock();
  }
}

void LockStepMgr::Tell(Symbol message, bool warn) {
  if (!mOwner) return;
  Message msg(message);
  mOwner->Handle(msg, warn);
}

void LockStepMgr::StartLock() {
  BasicStartLockMsg msg;
  StartLock(msg);
}

// Runs a lock from the starting console: it lists who must answer, announces the lock, then enters
// it locally. RespondToLock and incoming answers shorten the list, and the last one leads to
// Finish. Without a local player in the session nothing starts.
void LockStepMgr::StartLock(StartLockMsg& msg) {
  if (!TheBandUserMgr) return;
  std::vector<LocalBandUser*> locals;
  TheBandUserMgr->GetLocalBandUsersInSession(locals);
  if (locals.empty()) return;
  mAllAgreed = true;
  mWaitList.clear();
  // The list includes this console's own players, so the starter must call RespondToLock as well.
  // Two local players and one remote make three entries. It is filled before OnStartLockMsg
  // because the owner may answer from inside that call.
  for (BandUser* u : TheBandUserMgr->GetBandUsers()) {
    if (InSession(u)) mWaitList.push_back(u);
  }
  BandUser* lockUser = locals.front();
  msg.SetLockInfo(lockUser, Name());
  // Sent before the local start: if the owner answers at once and nobody else is awaited, Finish
  // sends the end message immediately, and it must follow the start.
  if (TheNetSession) TheNetSession->SendMsgToAll(msg, kReliable);
  OnStartLockMsg(lockUser);
}

void LockStepMgr::OnStartLockMsg(BandUser* lockUser) {
  // The lock's state is complete before the owner is told, since its handler may call
  // RespondToLock straight away.
  mLockUser = lockUser;
  mResponded = false;
  mLockStartMs = LsNowMs();
  static const Symbol kStart("lock_step_start");
  Tell(kStart, true);
}

// Answers once for all local players in the session. On the starting console the answer is applied
// directly; elsewhere it is sent to the lock user's console.
void LockStepMgr::RespondToLock(bool agree) {
  mResponded = true;
  if (!TheBandUserMgr) return;
  std::vector<LocalBandUser*> locals;
  TheBandUserMgr->GetLocalBandUsersInSession(locals);
  if (mLockUser && mLockUser->IsLocal()) {
    std::vector<BandUser*> players(locals.begin(), locals.end());
    OnLockResponseMsg(agree, players);
  } else if (mLockUser && TheNetSession) {
    LockResponseMsg msg(agree, locals, Name());
    TheNetSession->SendMsg(mLockUser, msg, kReliable);
  }
}

void LockStepMgr::OnLockResponseMsg(bool agree, const std::vector<BandUser*>& players) {
  // Answers only count on the console that started the lock.
  if (!mLockUser || !mLockUser->IsLocal()) return;
  // One refusal holds for the rest of the lock, but the refusing players still leave the wait
  // list, so the lock ends only when nobody is awaited.
  if (!agree) mAllAgreed = false;
  // Removing the last awaited player runs Finish inside this loop. Any players after that are no
  // longer listed and change nothing.
  for (BandUser* u : players) RemoveUserFromWaitList(u);
}

void LockStepMgr::RemoveUserFromWaitList(BandUser* user) {
  auto it = std::find(mWaitList.begin(), mWaitList.end(), user);
  // A player already removed, or never awaited, must not reach the empty test below, or a repeated
  // answer would finish the lock again.
  if (it == mWaitList.end()) return;
  mWaitList.erase(it);
  if (!mWaitList.empty()) return;
  Finish();
}

void LockStepMgr::Finish() {
  // One message is built on first use and kept; only its argument changes from lock to lock.
  static Message& sReleasing = *new Message(Symbol("releasing_lock_step"), 0);
  sReleasing.Arg(0) = DataNode(mAllAgreed ? 1 : 0);
  // The owner learns the outcome while the lock is still held; then the other consoles are told,
  // and ReleaseLock comes last.
  if (mOwner) mOwner->Handle(sReleasing, false);
  EndLockMsg end(Name());
  if (TheNetSession) TheNetSession->SendMsgToAll(end, kReliable);
  ReleaseLock();
}

void LockStepMgr::ReleaseLock() {
  // Cleared before the owner hears of it, so a new lock started from that handler is not wiped out
  // afterwards.
  mLockUser = nullptr;
  mResponded = false;
  static const Symbol kComplete("lock_step_complete");
  Tell(kComplete, true);
}

// On the starting console a leaver is simply no longer awaited, which may finish the lock; unlike
// silence until the timeout, leaving does not count as a refusal. On another console only the
// starter's departure matters, and it releases the lock.
void LockStepMgr::OnRemoteUserLeft(DataArray* msg) {
  if (!InLock()) return;
  User* user = msg->Size() > 2 ? dynamic_cast<User*>(msg->GetObj(2)) : nullptr;
  BandUser* left = TheBandUserMgr && user ? TheBandUserMgr->GetBandUser(user) : nullptr;
  if (!left) return;
  if (mLockUser->IsLocal() && std::find(mWaitList.begin(), mWaitList.end(), left) != mWaitList.end()) {
    RemoveUserFromWaitList(left);
  } else if (left == mLockUser) {
    ReleaseLock();
  }
}

// A "new_remote_user" is acknowledged without touching the wait list, so a player who joins during
// a lock is not awaited.
BEGIN_HANDLERS(LockStepMgr)
  HANDLE_ACTION(start_lock, StartLock())
  HANDLE_EXPR(in_lock, InLock() ? 1 : 0)
  HANDLE_EXPR(new_remote_user, 1)
  HANDLE_EXPR(remote_user_left, (OnRemoteUserLeft(_msg), 1))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(LockStepMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
