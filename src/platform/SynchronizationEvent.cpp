// SynchronizationEvent: set, and wait with or without blocking.
#include "platform/SynchronizationEvent.h"

#include <chrono>

void SynchronizationEvent::Set() {
  std::lock_guard<std::mutex> lock(mMutex);
  mSet = true;
  mCond.notify_one();
}

// The console waits once; the host also rides out spurious wake-ups.
bool SynchronizationEvent::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (!mSet) {
    if (timeoutMs == 0) return false;
    if (timeoutMs < 0) {
      mCond.wait(lock, [this] { return mSet; });
    } else if (!mCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mSet; })) {
      return false;
    }
  }
  mSet = false;
  return true;
}
