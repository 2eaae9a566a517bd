// OS threads on the host: start, self-suspension with kept wake-ups, stop requests and joining.
#include "sdk/os/OSThread.h"

#include <chrono>

#include "sdk/os/OS.h"

namespace {
// Runs an OSThread record on a std::thread: OSCreateThread fills it in, the first OSResumeThread
// launches it, and later resumes wake it from OSSuspendThread. Resumes and stop requests share
// mLock and mWake, and OSJoinThread clears mStarted so the record can be used again.
thread_local bool tHostAllocations = false;
}  // namespace

void OSHostSetHostAllocations(bool on) { tHostAllocations = on; }

bool OSHostAllocations() { return tHostAllocations; }

bool OSCreateThread(OSThread* thread, OSThreadFunc func, void* arg, int stackSize, int priority,
                    bool detached) {
  if (!thread || !func) return false;
  if (thread->mStarted) {
    if (!thread->mEnded.load()) return false;
    // Reaps the ended thread first: assigning a new std::thread over one still joinable would
    // terminate the process.
    OSJoinThread(thread);
  }
  thread->mFunc = func;
  thread->mArg = arg;
  thread->mStackSize = stackSize;
  thread->mPriority = priority;
  thread->mDetached = detached;
  thread->mStop = false;
  thread->mResumed = false;
  return true;
}

void OSResumeThread(OSThread* thread) {
  if (!thread->mStarted) {
    thread->mStarted = true;
    thread->mEnded = false;
    thread->mThread = std::thread([thread] {
      thread->mFunc(thread->mArg);
      thread->mEnded = true;
    });
    if (thread->mDetached) thread->mThread.detach();
    return;
  }
  std::lock_guard<std::mutex> lock(thread->mLock);
  thread->mResumed = true;
  thread->mWake.notify_one();
}

void OSSuspendThread(OSThread* thread) {
  std::unique_lock<std::mutex> lock(thread->mLock);
  thread->mWake.wait(lock, [thread] { return thread->mResumed || thread->mStop.load(); });
  // Uses up the resume; several that arrived before this count as one. mStop stays set, so later
  // suspends return at once.
  thread->mResumed = false;
}

void OSRequestStop(OSThread* thread) {
  // Without the lock, the store and notify could fall between a waiter's check and its sleep, and
  // the wake-up would be lost.
  std::lock_guard<std::mutex> lock(thread->mLock);
  thread->mStop = true;
  thread->mWake.notify_one();
}

bool OSThreadStopRequested(const OSThread* thread) { return thread->mStop.load(); }

bool OSThreadWaitForStop(OSThread* thread, int ms) {
  std::unique_lock<std::mutex> lock(thread->mLock);
  return thread->mWake.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [thread] { return thread->mStop.load(); });
}

void OSJoinThread(OSThread* thread) {
  if (thread->mStarted && thread->mThread.joinable()) thread->mThread.join();
  thread->mStarted = false;
}

bool OSIsThreadTerminated(const OSThread* thread) { return !thread->mStarted || thread->mEnded.load(); }
