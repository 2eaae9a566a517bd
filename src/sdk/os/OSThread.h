// OS threads on the host: std::threads that are asked to stop and joined, never cancelled.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef void* (*OSThreadFunc)(void* arg);

// A console thread. The stack size and priority are recorded only: the host schedules. A thread
// suspends only itself (OSSuspendThread from inside it) and wakes when another thread resumes it; a
// resume that comes first is kept, so no wake-up is lost.
struct OSThread {
  std::thread mThread;
  OSThreadFunc mFunc = nullptr;
  void* mArg = nullptr;
  int mStackSize = 0;
  int mPriority = 0;
  bool mDetached = false;
  bool mStarted = false;
  std::atomic<bool> mEnded{false};  // its function has returned
  std::atomic<bool> mStop{false};
  std::mutex mLock;
  std::condition_variable mWake;
  bool mResumed = false;
};

// Sets the thread up suspended; OSResumeThread starts it. A record whose thread has ended may be
// used again; one whose thread still runs is refused.
bool OSCreateThread(OSThread* thread, OSThreadFunc func, void* arg, int stackSize, int priority,
                    bool detached);
// Starts a created thread, or wakes it from OSSuspendThread.
void OSResumeThread(OSThread* thread);
// Called by the thread itself: waits until it is resumed or asked to stop.
void OSSuspendThread(OSThread* thread);
// Asks the thread to stop (it checks OSThreadStopRequested) and wakes it.
void OSRequestStop(OSThread* thread);
bool OSThreadStopRequested(const OSThread* thread);
// Called by the thread itself: waits up to `ms` milliseconds, less once it is asked to stop;
// whether it was.
bool OSThreadWaitForStop(OSThread* thread, int ms);
// Waits for a thread that was not detached to end.
void OSJoinThread(OSThread* thread);
// True when the record holds no thread that is still running (none started, or it has ended).
bool OSIsThreadTerminated(const OSThread* thread);
