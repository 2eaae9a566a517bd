// SynchronizationEvent: an auto-reset event between two threads.
#pragma once

#include <condition_variable>
#include <mutex>

class SynchronizationEvent {
 public:
  SynchronizationEvent() {}
  void Set();
  // Takes the event, clearing it: waits without limit for -1, not at all for 0, otherwise up to
  // that many milliseconds (of the host's own clock); false when it was not set in time.
  bool Wait(int timeoutMs);

 private:
  std::mutex mMutex;
  std::condition_variable mCond;
  bool mSet = false;
};
