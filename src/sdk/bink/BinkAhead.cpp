// BinkAhead: the worker threads and their queue. The threads start with the first job and are
// asked to stop and joined when the program ends, once they have decoded every job queued, so that
// waits after that return at once.
#include "sdk/bink/BinkAhead.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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
    for (std::thread& t : mThreads) {
      if (t.joinable()) t.join();
    }
  }

  void Queue(BinkAheadJob* const* jobs, int count) {
    if (count <= 0) return;
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (mThreads.empty()) {
        for (int i = 0; i < Threads(); i++) mThreads.emplace_back([this, i] { Run(i); });
      }
      for (int i = 0; i < count; i++) {
        jobs[i]->mQueued = true;
        mJobs.push_back(jobs[i]);
      }
    }
    mWork.notify_all();
  }

  // A job no worker has started is decoded here: a caller that wants packets one after the
  // other (a stream filling its buffer) would otherwise wait at every hand-over. Its
  // owner's jobs are taken with it, in their order, so no packet of a decoder is decoded on both
  // sides.
  void Wait(BinkAheadJob* job) {
    std::unique_lock<std::mutex> lock(mLock);
    if (!job->mQueued) return;
    const void* owner = job->mOwner;
    mDone.wait(lock, [&] { return !job->mQueued || !Busy(owner); });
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
    // The workers leave the owner's later jobs alone meanwhile.
    mHere.push_back(owner);
    lock.unlock();
    for (int i = 0; i < count; i++) {
      DecodeJob(taken[i]);
      taken[i]->mQueued.store(false, std::memory_order_release);
    }
    lock.lock();
    mHere.erase(std::find(mHere.begin(), mHere.end(), owner));
    mDone.notify_all();
    mWork.notify_all();
    if (!reached) mDone.wait(lock, [job] { return !job->mQueued; });
  }

 private:
  // A track hands over kBinkAheadMost packets at most, a movie one, so an owner's jobs all fit.
  static constexpr int kMaxTaken = kBinkAheadMost;
  static constexpr int kMostThreads = 3;

  // A song's tracks decode side by side on a machine with the cores to spare, one otherwise.
  static int Threads() {
    int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores - 2, 1, kMostThreads);
  }

  // Whether a worker or the caller is decoding one of the owner's jobs.
  bool Busy(const void* owner) const {
    if (std::find(mHere.begin(), mHere.end(), owner) != mHere.end()) return true;
    for (const void* running : mRunning) {
      if (running == owner) return true;
    }
    return false;
  }

  // The first job queued whose owner nobody is decoding: its owner's first.
  std::deque<BinkAheadJob*>::iterator Next() {
    for (auto it = mJobs.begin(); it != mJobs.end(); ++it) {
      if (!Busy((*it)->mOwner)) return it;
    }
    return mJobs.end();
  }

  void Run(int slot) {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      auto next = mJobs.end();
      mWork.wait(lock, [&] {
        next = Next();
        return mStop || next != mJobs.end();
      });
      // Stopping: what is left belongs to owners another worker is decoding, and it goes on.
      if (next == mJobs.end()) return;
      BinkAheadJob* job = *next;
      mJobs.erase(next);
      mRunning[slot] = job->mOwner;
      lock.unlock();
      DecodeJob(job);
      lock.lock();
      mRunning[slot] = nullptr;
      job->mQueued.store(false, std::memory_order_release);
      mDone.notify_all();
      // The owner's next job may be taken now.
      mWork.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mWork, mDone;
  std::deque<BinkAheadJob*> mJobs;
  // The owner of the job each worker is decoding, if any, and of those callers are.
  const void* mRunning[kMostThreads] = {};
  std::vector<const void*> mHere;
  bool mStop = false;
  std::vector<std::thread> mThreads;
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
