// BinkAhead: one worker thread and its queue. The thread starts with the first job and is asked
// to stop and joined when the program ends, once it has decoded every job queued, so that waits
// after that return at once.
#include "sdk/bink/BinkAhead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sdk/bink/BinkAudio.h"

namespace {
void DecodeJob(BinkAheadJob* job) {
  job->mSamples.clear();
  job->mBlocks = job->mDecoder->Decode(job->mPacket.data(), int(job->mPacket.size()), job->mMaxBlocks, job->mSamples);
}

class Worker {
 public:
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mStop = true;
    }
    mWork.notify_all();
    if (mThread.joinable()) mThread.join();
  }

  void Queue(BinkAheadJob* const* jobs, int count) {
    if (count <= 0) return;
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (!mThread.joinable()) mThread = std::thread([this] { Run(); });
      for (int i = 0; i < count; i++) {
        jobs[i]->mQueued = true;
        mJobs.push_back(jobs[i]);
      }
    }
    mWork.notify_one();
  }

  void Wait(BinkAheadJob* job) {
    std::unique_lock<std::mutex> lock(mLock);
    mDone.wait(lock, [job] { return !job->mQueued; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      mWork.wait(lock, [this] { return mStop || !mJobs.empty(); });
      if (mJobs.empty()) return;
      BinkAheadJob* job = mJobs.front();
      mJobs.pop_front();
      lock.unlock();
      DecodeJob(job);
      lock.lock();
      job->mQueued.store(false, std::memory_order_release);
      mDone.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mWork, mDone;
  std::deque<BinkAheadJob*> mJobs;
  bool mStop = false;
  std::thread mThread;
};

Worker& TheWorker() {
  static Worker sWorker;
  return sWorker;
}
}  // namespace

void BinkAheadQueue(BinkAheadJob* const* jobs, int count) { TheWorker().Queue(jobs, count); }

void BinkAheadWait(BinkAheadJob* job) {
  if (job->mQueued.load(std::memory_order_acquire)) TheWorker().Wait(job);
}

void BinkAheadDecodeHere(BinkAheadJob* job) { DecodeJob(job); }
