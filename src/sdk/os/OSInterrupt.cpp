// OS interrupts on the host: one recursive lock and a per-thread count of the levels held.
#include "sdk/os/OSInterrupt.h"

#include <mutex>

namespace {
std::recursive_mutex gAudioLock;
thread_local int tDepth = 0;
}  // namespace

void OSLockAudio() {
  gAudioLock.lock();
  tDepth++;
}

void OSUnlockAudio() {
  tDepth--;
  gAudioLock.unlock();
}

int OSAudioLockDepth() { return tDepth; }

bool OSDisableInterrupts() {
  bool enabled = tDepth == 0;
  OSLockAudio();
  return enabled;
}

void OSRestoreInterrupts(bool) { OSUnlockAudio(); }

namespace {
std::atomic<OSSleepHook> gSleepHook{nullptr};

// Every level the sleeping thread held, given up and taken back as one lock.
struct HeldLevels {
  int mDepth;
  void lock() {
    for (int i = 0; i < mDepth; i++) OSLockAudio();
  }
  void unlock() {
    for (int i = 0; i < mDepth; i++) OSUnlockAudio();
  }
};
}  // namespace

void OSInitThreadQueue(OSThreadQueue* queue) {
  queue->mWakes = 0;
  queue->mSleepers = 0;
}

void OSSleepThread(OSThreadQueue* queue) {
  // A wake-up is only seen by a thread that checked under the lock, so one level is held at least.
  bool took = tDepth == 0;
  if (took) OSLockAudio();
  HeldLevels held{tDepth};
  uint64_t wakes = queue->mWakes.load();
  queue->mSleepers++;
  if (OSSleepHook hook = gSleepHook.load()) {
    held.unlock();
    while (queue->mWakes.load() == wakes) hook(queue);
    held.lock();
  } else {
    queue->mCond.wait(held, [&] { return queue->mWakes.load() != wakes; });
  }
  queue->mSleepers--;
  if (took) OSUnlockAudio();
}

void OSWakeupThread(OSThreadQueue* queue) {
  OSAudioLock lock;
  queue->mWakes++;
  queue->mCond.notify_all();
}

void OSHostSetSleepHook(OSSleepHook hook) { gSleepHook = hook; }
