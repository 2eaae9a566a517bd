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
