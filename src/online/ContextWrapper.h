// ContextWrapper and its pool: every remote call to the online service is tracked by one of 20
// contexts, which the gateway polls each frame and turns into a "sky_hall_op_complete_msg" to the
// caller (success, error, the caller's id). A call unanswered for 30 s logs the console out and
// fails every call, so no caller waits for ever; a call the kit refused fails at once. Updatable
// is a result object whose reply buffer the kit fills; UpdateFriendsListJob uploads a player's
// friends list when it changed.
#pragma once

#include <memory>
#include <vector>

#include "frontend/SkyhallOpCompleteMsg.h"
#include "online/Job.h"
#include "online/SkyhallProtocols.h"
#include "platform/Timer.h"
#include "script/Msg.h"

class ContextWrapper;
class Friend;

class Updatable {
 public:
  virtual ~Updatable() {}
  // The call succeeded: the reply buffer is filled.
  virtual void Update(Message* msg) = 0;
  virtual void SetWrapper(ContextWrapper* wrapper) { mWrapper = wrapper; }

 protected:
  ContextWrapper* mWrapper = nullptr;
};

class ContextWrapper {
 public:
  static constexpr float kContextTimeoutPeriodMs = 30000;
  enum Error { kErrorFailed = 0, kErrorNoContext = 11 };

  ContextWrapper() {}
  ~ContextWrapper() { Reset(); }
  ContextWrapper(const ContextWrapper&) = delete;
  ContextWrapper& operator=(const ContextWrapper&) = delete;

  void SetCallbackObject(Cvn::Object* caller, Updatable* result, bool ownsResult, int id);
  Cvn::Object* GetCallbackObject() const { return mCaller; }
  void Reset();
  // The call's state, turned into a message to the caller; true when the time-out failed every
  // call (the wrapper is reset then).
  void Poll();
  bool InUse() const { return mContext != nullptr; }
  netkit::CallContext* GetContext() const { return mContext.get(); }
  int GetID() const { return mID; }
  // The call went to the kit (true) or was refused (false: the caller is told at once).
  void Issued(bool sent);

 private:
  void Tell(bool success, int error);
  Cvn::Object* mCaller = nullptr;
  Updatable* mResult = nullptr;
  bool mOwnsResult = false;
  int mID = -1;
  std::unique_ptr<netkit::CallContext> mContext;
  Timer mStopwatch;
};

class ContextWrapperPool {
 public:
  static constexpr int kSize = 20;
  ContextWrapper* NewContextWrapper(Cvn::Object* caller, Updatable* result, bool ownsResult, int id);
  void CancelOutstandingContexts(Cvn::Object* caller);
  void FailAllContexts();
  void Poll();
  int InUse() const;

 private:
  ContextWrapper mContexts[kSize];
};

class SkyhallJob : public Job {
 public:
  void Cancel(Cvn::Object*) override {}
  static ContextWrapper* NewContextWrapper(Cvn::Object* caller);
  static TWLeaderboardsClient* GetLeaderboardsClient();
};

class UpdateFriendsListJob : public SkyhallJob, public Cvn::Object {
  OBJ_CLASS_NAME(UpdateFriendsListJob)

 public:
  enum State { kCreated = 0, kEnumerating = 1, kUploading = 2, kFinished = 3 };
  explicit UpdateFriendsListJob(int pad = 0);
  ~UpdateFriendsListJob() override;

  void Start() override;
  bool IsFinished() override { return mState == kFinished; }
  // Deleted while the enumeration runs: the invitations service forgets this job's list.
  void Cancel(Cvn::Object* owner) override;
  unsigned GetFriendsListToken();
  // A hash of the names in any order; duplicates do not cancel out, and a
  // non-empty list never gives 0 (which means "none uploaded").
  static unsigned FriendsListToken(const std::vector<Friend*>& friends);
  int GetState() const { return mState; }
  std::vector<Friend*>& Friends() { return mFriends; }

 private:
  DataNode OnFriendsEnumerated(DataArray* msg);
  DataNode OnUploaded(DataArray* msg);
  int mPad;
  unsigned mToken = 0;
  std::vector<Friend*> mFriends;
  std::vector<TWPlatformGuid> mPlatformIds;
  bool mUploadOk = false;
  int mState = kCreated;
};
