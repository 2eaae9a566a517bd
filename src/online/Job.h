// Job and JobMgr: work of the online layer that takes longer than a frame, run one job after the
// other. The head of the queue runs; the owner polls the queue once a frame; exactly one of a
// job's OnCompletion (it finished) and Cancel (it was cancelled, started or not) is called, with
// the owner, and the job is deleted after. A job queued from inside a handler waits for the
// handler to end: the poll that completed its predecessor starts it.
//
// RVJob is the base of the jobs that make one remote call through the online server; the
// session's own jobs (QuazalSession and the jobs that make and join sessions) live in
// SessionJobs.h.
#pragma once

#include <list>
#include <memory>

namespace Cvn {
class Object;
}
namespace netkit {
class CallContext;
}

class Job {
 public:
  Job();
  virtual ~Job() {}
  virtual void Start() = 0;
  virtual bool IsFinished() = 0;
  virtual void Cancel(Cvn::Object* owner) = 0;
  virtual void OnCompletion(Cvn::Object* owner) {}

  // Unique in the program: the counter starts at 0 and counts every job made.
  int mID;
};

class JobMgr {
 public:
  explicit JobMgr(Cvn::Object* owner) : mOwner(owner) {}
  ~JobMgr() { CancelAllJobs(); }
  JobMgr(const JobMgr&) = delete;
  JobMgr& operator=(const JobMgr&) = delete;

  // Takes the job; starts it when it is alone in the queue and no handler runs.
  void QueueJob(Job* job);
  // Completes the head when it has finished (one a call) and starts the next.
  void Poll();
  bool HasJob(int id) const;
  void CancelJob(int id);
  void CancelAllJobs();
  size_t NumJobs() const { return mJobs.size(); }

 private:
  Cvn::Object* mOwner;
  std::list<Job*> mJobs;
  bool mInHandler = false;
};

// One remote call: finished when the server is down or the call no longer runs.
class RVJob : public Job {
 public:
  RVJob();
  ~RVJob() override;
  bool IsFinished() override;
  void Cancel(Cvn::Object* owner) override;

 protected:
  std::unique_ptr<netkit::CallContext> mContext;
};
