// ThreadCall: blocking work on the one worker thread, completed on the main thread in the system
// poll; and the record of which thread is the main thread.
#pragma once

class ThreadCallback {
 public:
  virtual ~ThreadCallback() {}
  // Runs on the worker thread.
  virtual int ThreadStart() = 0;
  // Runs on the main thread with ThreadStart's result.
  virtual void ThreadDone(int result) = 0;
};

constexpr int kNumThreadCalls = 12;

// Records the calling thread as the main thread; first thing at start-up.
void ThreadCallPreInit();
// True on the recorded main thread (false on every thread before it is recorded).
bool MainThread();
// True once the main thread has been recorded.
bool MainThreadRecorded();

// Empties the ring and starts the worker, which the program's exit stops however it comes.
void ThreadCallInit();
// Main thread only. Queues the call; false (and a notice) when all 12 entries are outstanding,
// in which case nothing is queued and the callback is never run.
bool ThreadCall(ThreadCallback* callback);
// Main thread, once a frame: delivers a finished call's ThreadDone and starts the next one.
void ThreadCallPoll();
// Main thread: blocks until every queued call has run, delivering their ThreadDone as the poll
// does (where a wait for the result is all the caller can do, as at the program's exit). False,
// when the worker is not running or failed on the way.
bool ThreadCallWait();
// Stops the worker and waits for it; a call it is running finishes first.
void ThreadCallTerminate();
