// BinkAhead: one worker thread and its queue. The thread starts with the first job and is asked
// to stop and joined when the program ends, once it has decoded every job queued, so that waits
// after that return at once.
#include "sdk/bink/BinkAhead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sdk/bink/BinkAudio.h"

void BinkAudioJob::Run() {
  mSamples.clear();
  mBlocks = mDecoder->Decode(mPacket.data(), int(mPacket.size()), mMaxBlocks, mSamples);
}

namespace {
void DecodeJob(BinkAheadJob* job) { job->Run(); }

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

  // A job the worker has not started is decoded here: a caller that wants packets one after the
  // other (a stream filling its buffer) would otherwise wait at every hand-over. Its
  // owner's jobs are taken with it, in their order, so no packet of a decoder is decoded on both
  // sides.
  void Wait(BinkAheadJob* job) {
    std::unique_lock<std::mutex> lock(mLock);
    if (!job->mQueued) return;
    const void* owner = job->mOwner;
    mDone.wait(lock, [&] { return !job->mQueued || mRunning != owner; });
    if (!job->mQueued) return;
    BinkAheadJob* taken[kMaxTaken];
    int count = 0;
    bool reached = false;
    for (auto it = mJobs.begin(); it != mJobs.end() && count < kMaxTaken;) {
      if ((*it)->mOwner != owner) {
        ++it;
        continue;
      }
      reached = reached || *it == job;
      taken[count++] = *it;
      it = mJobs.erase(it);
    }
    lock.unlock();
    for (int i = 0; i < count; i++) {
      DecodeJob(taken[i]);
      taken[i]->mQueued.store(false, std::memory_order_release);
    }
    lock.lock();
    mDone.notify_all();
    if (!reached) mDone.wait(lock, [job] { return !job->mQueued; });
  }

 private:
  // A track hands over kBinkAheadMost packets at most, a movie one, so an owner's jobs all fit.
  static constexpr int kMaxTaken = kBinkAheadMost;

  void Run() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      mWork.wait(lock, [this] { return mStop || !mJobs.empty(); });
      if (mJobs.empty()) return;
      BinkAheadJob* job = mJobs.front();
      mJobs.pop_front();
      mRunning = job->mOwner;
      lock.unlock();
      DecodeJob(job);
      lock.lock();
      mRunning = nullptr;
      job->mQueued.store(false, std::memory_order_release);
      mDone.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mWork, mDone;
  std::deque<BinkAheadJob*> mJobs;
  // The owner of the job the worker is decoding, if any.
  const void* mRunning = nullptr;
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
