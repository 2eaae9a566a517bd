// CriticalSection: the engine's recursive lock, with the entry count that Abandon needs.
#pragma once

#include <atomic>
#include <mutex>

class CriticalSection {
 public:
  constexpr CriticalSection() {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    const void* me = Me();
    if (mOwner.load(std::memory_order_relaxed) != me) {
      mMutex.lock();
      mOwner.store(me, std::memory_order_relaxed);
    }
    mEntryCount++;
  }
  void Exit() {
    if (--mEntryCount == 0) {
      mOwner.store(nullptr, std::memory_order_relaxed);
      mMutex.unlock();
    }
  }
  // Releases every level the calling thread holds (the fatal out-of-memory path); a thread that
  // holds none, failing before it took the section, leaves the owner's count alone.
  void Abandon() {
    if (!HeldByMe()) return;
    do {
      Exit();
    } while (mEntryCount > 0);
  }
  int EntryCount() const { return mEntryCount; }
  bool HeldByMe() const { return mOwner.load(std::memory_order_relaxed) == Me(); }

 private:
  // A per-thread address names the calling thread; it is constant-initialisable, unlike a
  // thread id, so sections can be constinit globals.
  static const void* Me() {
    static thread_local char sTag;
    return &sTag;
  }

  std::mutex mMutex;
  // Only the owner writes the owner and the count; another thread reading the owner sees either a
  // different thread or none, never itself, so the relaxed loads are enough.
  std::atomic<const void*> mOwner{nullptr};
  int mEntryCount = 0;
};

// Holds a section for a scope.
class CritSecTracker {
 public:
  explicit CritSecTracker(CriticalSection* cs) : mCrit(cs) {
    if (mCrit) mCrit->Enter();
  }
  ~CritSecTracker() {
    if (mCrit) mCrit->Exit();
  }
  CritSecTracker(const CritSecTracker&) = delete;
  CritSecTracker& operator=(const CritSecTracker&) = delete;

 private:
  CriticalSection* mCrit;
};
