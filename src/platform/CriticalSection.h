// CriticalSection: the engine's recursive lock, with the entry count that Abandon needs; a fair
// recursive lock; and the loading screen's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CriticalSection {
 public:
  constexpr CriticalSection() {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    const void* me = Me();
    if (mOwner.load(std::memory_order_relaxed) != me) {
      if (mFavoured.load(std::memory_order_relaxed) != me || !EnterFavoured()) EnterByWord(me);
      mOwner.store(me, std::memory_order_relaxed);
    }
    mEntryCount++;
  }
  void Exit() {
    if (--mEntryCount == 0) {
      mOwner.store(nullptr, std::memory_order_relaxed);
      if (mByWord) ExitByWord();
      else ExitFavoured();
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

  // Favours the calling thread, once, where the host has a process-wide barrier (OSProcessFence):
  // it then enters and leaves with plain loads and stores, and any other thread pays a system call
  // to enter instead. For a lock that one thread takes nearly always. Answers whether the calling
  // thread is the favoured one.
  bool Favour();

 private:
  // A per-thread address names the calling thread; it is constant-initialisable, unlike a
  // thread id, so sections can be constinit globals.
  static const void* Me() {
    static thread_local char sTag;
    return &sTag;
  }

  // The favoured thread steps in with a store and a load that only a compiler barrier orders;
  // another thread raises mWanted and runs the process barrier before it reads mInside, so either
  // it sees the favoured thread inside and waits, or the favoured thread sees it wanting and
  // takes the lock word instead. False (stepped out again): the lock word is wanted.
  bool EnterFavoured() {
    mInside.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!mWanted.load(std::memory_order_acquire)) return true;
    StepOut();
    return false;
  }
  // The same pair of a store and a load: a thread that saw the favoured one inside after its
  // barrier is seen wanting here, and woken.
  void ExitFavoured() {
    mInside.store(0, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (mWanted.load(std::memory_order_relaxed)) mInside.notify_one();
  }
  void StepOut();
  // Takes the lock word (and, in a favoured section, waits for the favoured thread to be out);
  // ExitByWord lets it go.
  void EnterByWord(const void* me);
  void ExitByWord();
  // Blocks until the lock word is free, and takes it marked as wanted.
  void Wait();

  // The lock word: 0 free, 1 held, 2 held and (perhaps) wanted by a sleeping thread, whom the
  // release wakes. Taking and releasing a free one is one atomic operation each. Every thread
  // but the favoured one holds it while inside; the favoured one only when it found it wanted.
  std::atomic<int> mState{0};
  // Only the owner writes the owner and the count; another thread reading the owner sees either a
  // different thread or none, never itself, so the relaxed loads are enough.
  std::atomic<const void*> mOwner{nullptr};
  int mEntryCount = 0;
  // The owner's: whether it holds the lock word (false whenever the section is free), and whether
  // it raised mWanted.
  bool mByWord = false;
  bool mRaised = false;
  // The favoured thread, or none; set once, under the lock word.
  std::atomic<const void*> mFavoured{nullptr};
  // 1 while the favoured thread is inside without the lock word.
  std::atomic<int> mInside{0};
  // 1 while a thread holding the lock word wants the favoured thread out.
  std::atomic<int> mWanted{0};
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

// A recursive lock handed to the threads in the order they asked for it: a thread that lets it
// go and asks again at once waits behind one that was already waiting. For two threads taking
// turns at work that comes in many short steps.
class FairCriticalSection {
 public:
  FairCriticalSection() {}
  FairCriticalSection(const FairCriticalSection&) = delete;
  FairCriticalSection& operator=(const FairCriticalSection&) = delete;

  void Enter();
  void Exit();
  // Lets go of every level the calling thread holds and answers how many; EnterLevels takes them
  // again (0 takes nothing), so a thread can wait for another that needs the lock.
  int ExitAll();
  void EnterLevels(int levels);
  bool HeldByMe() const;
  // Threads blocked in Enter.
  int Waiting() const;
  // Held by the caller and wanted by another thread: it goes to that thread, then back, with
  // every level.
  void Yield();

 private:
  mutable std::mutex mMutex;
  std::condition_variable mTurn;
  uint64_t mNextTicket = 0;
  uint64_t mServing = 0;
  std::thread::id mOwner;
  int mDepth = 0;
};

// The loading screen's lock: the loading-screen thread holds it for each frame it draws, and the
// main thread while it works (the start-up holds it from the loading screen's start to its end,
// and every loader step takes it), since the objects it makes touch the renderer's globals that
// drawing reads. The main thread yields it where nothing of its own is half made (between a
// loader's pieces of work, between the start-up's steps), and a thread that waits on the other
// (for the disc, or for the loading screen's state) lets go of it meanwhile.
FairCriticalSection& LoadingLock();

// Here the loading screen may draw a frame.
inline void LoadingLockYield() { LoadingLock().Yield(); }

// Lets go of every level of the loading lock the calling thread holds, for a scope.
class LoadingLockRelease {
 public:
  LoadingLockRelease() : mLevels(LoadingLock().ExitAll()) {}
  ~LoadingLockRelease() { LoadingLock().EnterLevels(mLevels); }
  LoadingLockRelease(const LoadingLockRelease&) = delete;
  LoadingLockRelease& operator=(const LoadingLockRelease&) = delete;

 private:
  int mLevels;
};
