// OS mutexes and condition variables on the host: the console's mutex is recursive.
#pragma once

#include <condition_variable>
#include <mutex>

struct OSMutex {
  std::recursive_mutex mMutex;
};

struct OSCond {
  std::condition_variable_any mCond;
};

// The host's mutex is ready once constructed.
inline void OSInitMutex(OSMutex*) {}
inline void OSLockMutex(OSMutex* m) { m->mMutex.lock(); }
inline void OSUnlockMutex(OSMutex* m) { m->mMutex.unlock(); }
inline bool OSTryLockMutex(OSMutex* m) { return m->mMutex.try_lock(); }
// Releases the mutex while waiting (the caller holds it exactly once) and takes it back.
inline void OSWaitCond(OSCond* c, OSMutex* m) { c->mCond.wait(m->mMutex); }
inline void OSSignalCond(OSCond* c) { c->mCond.notify_all(); }
