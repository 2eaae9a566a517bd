// SynchronizationEvent: an auto-reset event between two threads.
#pragma once

#include <condition_variable>
#include <mutex>

class SynchronizationEvent {
 public:
  SynchronizationEvent() {}
  void Set();
  // With block 0, answers false at once when the event is clear; otherwise waits for it. A set
  // event is cleared as it is taken.
  bool Wait(int block);

 private:
  std::mutex mMutex;
  std::condition_variable mCond;
  bool mSet = false;
};
