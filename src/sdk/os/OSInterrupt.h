// OS interrupts on the host: disabling them takes the one recursive audio lock, under which the
// mixer runs its frame callback and mixes each block (sdk/ax), so a region with interrupts
// disabled never overlaps an audio frame, exactly as on the console.
#pragma once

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

// Holds the audio lock for a scope.
class OSAudioLock {
 public:
  OSAudioLock() { OSLockAudio(); }
  ~OSAudioLock() { OSUnlockAudio(); }
  OSAudioLock(const OSAudioLock&) = delete;
  OSAudioLock& operator=(const OSAudioLock&) = delete;
};
