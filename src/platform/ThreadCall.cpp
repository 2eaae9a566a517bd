// ThreadCall: a ring of 12 calls handed to the worker thread through atomics.
#include "platform/ThreadCall.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Debug.h"
#include "sdk/os/OS.h"

namespace {
struct CallEntry {
  std::atomic<int> mState{0};  // 0 empty, 1 pending
  ThreadCallback* mCallback = nullptr;
  int mResult = 0;
};

constexpr int kWorkerStack = 0x10000;
constexpr int kWorkerPriority = 17;

CallEntry gCalls[kNumThreadCalls];
std::atomic<int> gCurCall{0};
int gFreeCall = 0;  // main thread only
std::atomic<bool> gCallDone{false};
std::atomic<bool> gTerminate{false};
OSThread gWorker;
bool gWorkerRunning = false;
std::atomic<std::thread::id> gMainThreadID{};

void* WorkerLoop(void*) {
  while (!gTerminate.load(std::memory_order_acquire) && !OSThreadStopRequested(&gWorker)) {
    CallEntry& e = gCalls[gCurCall.load(std::memory_order_acquire)];
    if (e.mState.load(std::memory_order_acquire) == 1 && !gCallDone.load(std::memory_order_acquire)) {
      e.mResult = e.mCallback->ThreadStart();
      gCallDone.store(true, std::memory_order_release);
    }
    OSSuspendThread(&gWorker);
  }
  return nullptr;
}
}  // namespace

void ThreadCallPreInit() { gMainThreadID.store(std::this_thread::get_id()); }

bool MainThread() {
  std::thread::id main = gMainThreadID.load();
  return main != std::thread::id() && main == std::this_thread::get_id();
}

bool MainThreadRecorded() { return gMainThreadID.load() != std::thread::id(); }

void ThreadCallInit() {
  if (gWorkerRunning) ThreadCallTerminate();
  for (CallEntry& e : gCalls) {
    e.mState = 0;
    e.mCallback = nullptr;
  }
  gCurCall = 0;
  gFreeCall = 0;
  gCallDone = false;
  gTerminate = false;
  // Stopped however the program ends, even before the system's teardown is registered: a worker
  // still waiting when the statics go makes the exit hang.
  TheDebug.AddExitCallback(ThreadCallTerminate);
  OSCreateThread(&gWorker, WorkerLoop, nullptr, kWorkerStack, kWorkerPriority, false);
  OSResumeThread(&gWorker);
  gWorkerRunning = true;
}

bool ThreadCall(ThreadCallback* callback) {
  CallEntry& e = gCalls[gFreeCall];
  if (e.mState.load(std::memory_order_acquire) != 0) {
    TheDebug.Notify(kNoticeThread, "ThreadCall: all 12 calls are outstanding; the call is refused");
    return false;
  }
  e.mCallback = callback;
  e.mState.store(1, std::memory_order_release);
  gFreeCall = (gFreeCall + 1) % kNumThreadCalls;
  if (gWorkerRunning) OSResumeThread(&gWorker);
  return true;
}

void ThreadCallPoll() {
  int cur = gCurCall.load(std::memory_order_relaxed);
  CallEntry& e = gCalls[cur];
  if (!gCallDone.load(std::memory_order_acquire) || e.mState.load(std::memory_order_relaxed) != 1) return;
  ThreadCallback* callback = e.mCallback;
  int result = e.mResult;
  // Empty the entry and move on before clearing the done flag, so a worker woken in between
  // never sees this entry as pending and not yet run.
  e.mCallback = nullptr;
  e.mState.store(0, std::memory_order_release);
  gCurCall.store((cur + 1) % kNumThreadCalls, std::memory_order_release);
  gCallDone.store(false, std::memory_order_release);
  callback->ThreadDone(result);
  if (gWorkerRunning && gCalls[gCurCall.load()].mState.load(std::memory_order_acquire) == 1) {
    OSResumeThread(&gWorker);
  }
}

bool ThreadCallWait() {
  if (!gWorkerRunning) return false;
  while (gCalls[gCurCall.load(std::memory_order_relaxed)].mState.load(std::memory_order_acquire) == 1) {
    // A worker that failed never finishes its call: its failure is the main thread's to report.
    if (TheDebug.ThreadParked(gWorker.mThread.get_id())) return false;
    if (gCallDone.load(std::memory_order_acquire)) {
      ThreadCallPoll();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

void ThreadCallTerminate() {
  if (!gWorkerRunning) return;
  TheDebug.RemoveExitCallback(ThreadCallTerminate);
  gTerminate.store(true, std::memory_order_release);
  OSRequestStop(&gWorker);
  // A worker that failed sleeps for good (its failure went to the main thread): let it go.
  if (TheDebug.ThreadParked(gWorker.mThread.get_id())) {
    gWorker.mThread.detach();
    gWorker.mStarted = false;
  } else {
    OSJoinThread(&gWorker);
  }
  gWorkerRunning = false;
}
