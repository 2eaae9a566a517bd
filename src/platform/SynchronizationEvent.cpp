// SynchronizationEvent: set, and wait with or without blocking.
#include "platform/SynchronizationEvent.h"

void SynchronizationEvent::Set() {
  std::lock_guard<std::mutex> lock(mMutex);
  mSet = true;
  mCond.notify_one();
}

bool SynchronizationEvent::Wait(int block) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (!mSet) {
    if (block == 0) return false;
    // The console waits once; the host also rides out spurious wake-ups.
    mCond.wait(lock, [this] { return mSet; });
  }
  mSet = false;
  return true;
}
