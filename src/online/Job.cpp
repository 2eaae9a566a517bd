// Job and JobMgr: the queue's rules.
#include "online/Job.h"

#include <algorithm>

#include "online/Server.h"
#include "sdk/netkit/NetKit.h"

namespace {
int gJobIDCounter = 0;
}

Job::Job() : mID(gJobIDCounter++) {}

void JobMgr::QueueJob(Job* job) {
  if (!job) return;
  mJobs.push_back(job);
  // A job queued by a handler stays unstarted even when alone; Poll or CancelJob starts it once
  // the handler returns.
  if (mJobs.size() == 1 && !mInHandler) job->Start();
}

void JobMgr::Poll() {
  if (mJobs.empty()) return;
  Job* head = mJobs.front();
  if (!head->IsFinished()) return;
  // Off the list before its handler runs, so a CancelJob from there can't find and delete it a
  // second time.
  mJobs.pop_front();
  mInHandler = true;
  head->OnCompletion(mOwner);
  delete head;
  mInHandler = false;
  if (!mJobs.empty()) mJobs.front()->Start();
}

bool JobMgr::HasJob(int id) const {
  return std::any_of(mJobs.begin(), mJobs.end(), [id](const Job* j) { return j->mID == id; });
}

void JobMgr::CancelJob(int id) {
  auto it = std::find_if(mJobs.begin(), mJobs.end(), [id](const Job* j) { return j->mID == id; });
  if (it == mJobs.end()) return;
  bool running = it == mJobs.begin();
  Job* job = *it;
  mJobs.erase(it);
  // Restored, not cleared: a cancel inside OnCompletion would otherwise let QueueJob start a job
  // that Poll then starts again.
  bool wasInHandler = mInHandler;
  mInHandler = true;
  job->Cancel(mOwner);
  mInHandler = wasInHandler;
  if (running && !wasInHandler && !mJobs.empty()) mJobs.front()->Start();
  delete job;
}

void JobMgr::CancelAllJobs() {
  // Emptied first, so handlers that queue or cancel jobs can't disturb this loop.
  std::list<Job*> jobs;
  jobs.swap(mJobs);
  for (Job* job : jobs) {
    job->Cancel(mOwner);
    delete job;
  }
}

RVJob::RVJob() : mContext(std::make_unique<netkit::CallContext>()) {}
RVJob::~RVJob() {}

bool RVJob::IsFinished() {
  // A lost connection also counts as finished, so OnCompletion can't assume the call succeeded.
  return !TheServer->IsConnected() || !mContext || mContext->GetState() != netkit::CallContext::kCallInProgress;
}

void RVJob::Cancel(Cvn::Object*) { mContext.reset(); }
