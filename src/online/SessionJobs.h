// The jobs of a session that advertises itself on the back end, each run by the session's JobMgr:
//   MakeSessionJob (the host): registers the prepared gathering, takes part in it, launches it;
//     the gathering's id goes into the session data. Steps 0-2 while calls run, 3 done, 4 failed.
//   JoinSessionJob (a joiner): takes part in the host's gathering, asks for the host's station
//     URLs, then joins the host's kit session at them. The same steps.
//   MakeOfflineSessionJob: a session of the local network needs no registration: done at once.
//   UpdateSettingsJob: the host's gathering republished; "update_finished" (1 done, 0 not) to the
//     owner.
//   ChangeSessionStateJob: the gathering's state (2 started, 6 ended).
//   MakeQuazalSessionJob: this console's session of the kit, as host or as a client about to
//     join, once the kit's termination of the last one has finished.
// The jobs report to the session (TheNetSession): registration, and connection, with success.
// Without the online server a job finishes at its next poll and reports failure; a call that
// cannot even be issued fails its job at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "online/Job.h"

class QuazalSession;
class RVSessionData;
namespace netkit {
class GatheringHolder;
}

// A job of remote calls in a row: each poll that finds the running call succeeded issues the next.
class SteppedJob : public Job {
 public:
  enum : int { kSucceeded = 3, kFailed = 4 };
  // Without the server, once done or failed, or when a call failed: finished.
  bool IsFinished() override;
  int GetStep() const { return mStep; }

 protected:
  SteppedJob();
  ~SteppedJob() override;
  // The call after the step that succeeded, false when it could not be issued; the last step sets
  // kSucceeded and issues none.
  virtual bool Next() = 0;
  // What the job works on is still there.
  virtual bool Ready() const { return true; }

  std::unique_ptr<netkit::CallContext> mContext;
  int mStep = 0;
};

class MakeSessionJob : public SteppedJob {
 public:
  enum Step { kRegistering = 0, kParticipating = 1, kLaunching = 2 };
  MakeSessionJob(netkit::GatheringHolder* holder, RVSessionData* data) : mHolder(holder), mData(data) {}
  void Start() override;
  void Cancel(Cvn::Object* owner) override;
  void OnCompletion(Cvn::Object* owner) override;

 private:
  bool Next() override;
  bool Ready() const override;
  netkit::GatheringHolder* mHolder;
  RVSessionData* mData;
};

class JoinSessionJob : public SteppedJob {
 public:
  enum Step { kParticipating = 0, kAskingURLs = 1, kJoining = 2 };
  explicit JoinSessionJob(RVSessionData* data) : mData(data) {}
  void Start() override;
  void Cancel(Cvn::Object* owner) override;
  void OnCompletion(Cvn::Object* owner) override;

 private:
  bool Next() override;
  RVSessionData* mData;
  std::vector<std::string> mURLs;
};

class MakeOfflineSessionJob : public Job {
 public:
  void Start() override {}
  bool IsFinished() override { return true; }
  void Cancel(Cvn::Object* owner) override;
  void OnCompletion(Cvn::Object* owner) override;
};

class UpdateSettingsJob : public RVJob {
 public:
  explicit UpdateSettingsJob(netkit::GatheringHolder* holder) : mHolder(holder) {}
  void Start() override;
  void Cancel(Cvn::Object* owner) override;
  void OnCompletion(Cvn::Object* owner) override;

 private:
  netkit::GatheringHolder* mHolder;
};

class ChangeSessionStateJob : public RVJob {
 public:
  ChangeSessionStateJob(unsigned int gathering, unsigned int state) : mGathering(gathering), mState(state) {}
  void Start() override;

 private:
  unsigned int mGathering;
  unsigned int mState;
};

class MakeQuazalSessionJob : public Job {
 public:
  // The new session goes through out, which must outlive the job.
  MakeQuazalSessionJob(QuazalSession** out, bool host) : mOut(out), mHost(host) {}
  void Start() override {}
  bool IsFinished() override;
  void Cancel(Cvn::Object*) override {}
  void OnCompletion(Cvn::Object* owner) override;

 private:
  QuazalSession** mOut;
  bool mHost;
};
