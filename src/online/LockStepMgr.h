// LockStepMgr: every console of a session agreeing on one step before any takes it. One console
// starts a named lock, every console (the starter too) is told and answers for its local players
// when it is ready; the starter collects the answers of every player of the session and, with the
// last one in, tells everybody the lock is over. Managers of one name on all consoles form one
// lock; each is named so in the main directory, where received messages find it. There is no
// time limit: a lock also ends when the players it waits for leave (or, elsewhere, its starter).
// The owner hears "lock_step_start", "releasing_lock_step" (the starter only: 1 when all agreed)
// and "lock_step_complete".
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

 private:
  void RemoveUserFromWaitList(BandUser* user);
  void ReleaseLock();
  void OnRemoteUserLeft(DataArray* msg);
  void Tell(Symbol message, bool warn);

  BandUser* mLockUser = nullptr;
  std::vector<BandUser*> mWaitList;
  bool mResponded = false;
  bool mAllAgreed = false;
  Cvn::Object* mOwner;
};
