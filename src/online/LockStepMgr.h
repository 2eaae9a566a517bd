// LockStepMgr: every console of a session agreeing on one step before any takes it. One console
// starts a named lock, every console (the starter too) is told and answers for its local players
// when it is ready; the starter collects the answers of every player of the session and, with the
// last one in, tells everybody the lock is over. Managers of one name on all consoles form one
// lock; each is named so in the main directory, where received messages find it. A lock ends when
// the players it waits for have answered or left (or, elsewhere, its starter left), and at the
// latest at its time-out: the starter counts the players still silent as refusals and ends it for
// all, and a console whose starter went silent lets go of it itself, so one console that never
// answers cannot hold the others. The owner hears "lock_step_start", "releasing_lock_step" (the
// starter only: 1 when all agreed) and "lock_step_complete".
//
// What a peer sends is checked against the session: a start counts only from the console of its
// lock user, who must be a member; an answer only for members of the console that sent it.
#pragma once

#include <vector>

#include "gameplay/NetMessage.h"
#include "script/Object.h"
#include "util/CvGuid.h"

class BandUser;
class LocalBandUser;

// The head of every lock's start: the lock user's guid and the lock name.
class StartLockMsg : public NetMessage {
 public:
  void SetLockInfo(BandUser* user, const char* lockName);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  // The manager of the lock name hears the start, from the lock user.
  void Dispatch() override;
  const UserGuid& LockUser() const { return mLockUser; }
  // A lock name no manager could have: the message is refused.
  static constexpr int kMaxLockName = 64;
  const String& LockName() const { return mLockName; }

 private:
  UserGuid mLockUser;
  String mLockName;
};

class BasicStartLockMsg : public StartLockMsg {
 public:
  static NetMessage* NewNetMessage() { return new BasicStartLockMsg; }
  unsigned char ByteCode() const override;
  const char* Name() const override { return "BasicStartLockMsg"; }
};

class LockResponseMsg : public NetMessage {
 public:
  // A player list longer than this is no session's: the message does not read.
  static constexpr int kMaxPlayers = 64;

  LockResponseMsg() {}
  LockResponseMsg(bool agree, const std::vector<LocalBandUser*>& players, const char* lockName);
  static NetMessage* NewNetMessage() { return new LockResponseMsg; }
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "LockResponseMsg"; }

 private:
  bool mAgree = false;
  std::vector<UserGuid> mPlayers;
  String mLockName;
};

class EndLockMsg : public NetMessage {
 public:
  EndLockMsg() {}
  explicit EndLockMsg(const char* lockName) : mLockName(lockName) {}
  static NetMessage* NewNetMessage() { return new EndLockMsg; }
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;
  unsigned char ByteCode() const override;
  const char* Name() const override { return "EndLockMsg"; }

 private:
  String mLockName;
};

class LockStepMgr : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(LockStepMgr)

 public:
  // Registers BasicStartLockMsg, LockResponseMsg and EndLockMsg, in that order.
  static void Init();

  LockStepMgr(const char* name, Cvn::Object* owner);
  ~LockStepMgr() override;

  // A lock unanswered for this long ends (ms); from the configuration's "net" "lock_step"
  // "timeout" when it is there.
  static constexpr int kDefaultTimeoutMs = 15000;

  bool InLock() const { return mLockUser != nullptr; }
  bool Responded() const { return mResponded; }
  BandUser* LockUser() const { return mLockUser; }
  const std::vector<BandUser*>& WaitList() const { return mWaitList; }

  void StartLock();
  // With the caller's message, a start-lock that carries more; nothing without a local player in
  // the session.
  void StartLock(StartLockMsg& msg);
  // This console's answer for its local players in the session.
  void RespondToLock(bool agree);

  void OnStartLockMsg(BandUser* lockUser);
  void OnLockResponseMsg(bool agree, const std::vector<BandUser*>& players);
  void OnEndLockMsg() { ReleaseLock(); }

  // Ends a lock that has waited past its time-out; every manager is polled once a frame.
  void Poll();
  static void PollAll();
  void SetTimeoutMs(int ms) { mTimeoutMs = ms; }
  int TimeoutMs() const { return mTimeoutMs; }

 private:
  void RemoveUserFromWaitList(BandUser* user);
  // The starter's end of a lock: the owner hears the outcome, every console the end.
  void Finish();
  void ReleaseLock();
  void OnRemoteUserLeft(DataArray* msg);
  void Tell(Symbol message, bool warn);

  BandUser* mLockUser = nullptr;
  std::vector<BandUser*> mWaitList;
  bool mResponded = false;
  bool mAllAgreed = false;
  Cvn::Object* mOwner;
  int mTimeoutMs = kDefaultTimeoutMs;
  int64_t mLockStartMs = 0;
};
