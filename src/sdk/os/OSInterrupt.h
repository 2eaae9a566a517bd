// OS interrupts on the host: disabling them takes the one recursive audio lock, under which the
// mixer runs its frame callback and mixes each block (sdk/ax), so a region with interrupts
// disabled never overlaps an audio frame, exactly as on the console. The graphics processor's
// and the video interface's handlers (sdk/gx, sdk/vi) run under the same lock, on their own
// threads: it is the one "interrupt" lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>

// True when interrupts were enabled before (the calling thread held no level of the lock): the
// value to hand back to OSRestoreInterrupts. Nests on one thread.
bool OSDisableInterrupts();
// Releases the level the matching OSDisableInterrupts took.
void OSRestoreInterrupts(bool level);

// Host only: the audio lock itself, for the mixer's own thread and the AX and MIX calls.
void OSLockAudio();
void OSUnlockAudio();
// Levels of the lock the calling thread holds.
int OSAudioLockDepth();

// A queue of threads asleep until an interrupt handler wakes them (OSWakeupThread wakes all of
// them; a wake-up with nobody asleep is lost, as on the console).
struct OSThreadQueue {
  std::condition_variable_any mCond;
  std::atomic<uint64_t> mWakes{0};
  std::atomic<int> mSleepers{0};
};
void OSInitThreadQueue(OSThreadQueue* queue);
// Called with interrupts disabled: gives up every level of the lock the thread holds while it
// sleeps, so handlers run meanwhile, and takes them back before it returns.
void OSSleepThread(OSThreadQueue* queue);
void OSWakeupThread(OSThreadQueue* queue);
// Host, for tests that step the graphics processor and the retraces themselves: while a hook is
// set, a sleeping thread calls it (with interrupts enabled) until the queue is woken.
typedef void (*OSSleepHook)(OSThreadQueue* queue);
void OSHostSetSleepHook(OSSleepHook hook);

// Holds the audio lock for a scope.
class OSAudioLock {
 public:
  OSAudioLock() { OSLockAudio(); }
  ~OSAudioLock() { OSUnlockAudio(); }
  OSAudioLock(const OSAudioLock&) = delete;
  OSAudioLock& operator=(const OSAudioLock&) = delete;
};
