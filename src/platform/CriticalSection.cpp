// CriticalSection: the engine lock's wait, the fair lock's tickets, and the loading screen's lock.
#include "platform/CriticalSection.h"

#include "sdk/os/OSFence.h"

void CriticalSection::Wait() {
  while (mState.exchange(2, std::memory_order_acquire) != 0) mState.wait(2, std::memory_order_relaxed);
}

void CriticalSection::StepOut() {
  // A thread waiting for the favoured one to leave is woken.
  mInside.store(0, std::memory_order_release);
  mInside.notify_one();
}

void CriticalSection::EnterByWord(const void* me) {
  int free = 0;
  if (!mState.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) Wait();
  const void* favoured = mFavoured.load(std::memory_order_relaxed);
  bool raise = favoured != nullptr && favoured != me;
  if (raise) {
    mWanted.store(1, std::memory_order_relaxed);
    OSProcessFence();
    while (mInside.load(std::memory_order_acquire) != 0) mInside.wait(1, std::memory_order_acquire);
  }
  // Only now is the section this thread's: the favoured thread may have been inside until here,
  // and it reads these when it leaves.
  mByWord = true;
  mRaised = raise;
}

void CriticalSection::ExitByWord() {
  bool raised = mRaised;
  mByWord = false;
  mRaised = false;
  // The favoured thread's next entry sees the section's stores, these two included, through
  // this release.
  if (raised) mWanted.store(0, std::memory_order_release);
  if (mState.exchange(0, std::memory_order_release) == 2) mState.notify_one();
}

bool CriticalSection::Favour() {
  const void* me = Me();
  if (mFavoured.load(std::memory_order_relaxed) == me) return true;
  if (!OSProcessFenceAvailable()) return false;
  // Under the lock word, so a thread that takes it next sees the favoured thread; none entered
  // the favoured way before, as there was none.
  Enter();
  bool favoured = false;
  if (mFavoured.load(std::memory_order_relaxed) == nullptr) {
    mFavoured.store(me, std::memory_order_relaxed);
    favoured = true;
  }
  Exit();
  return favoured;
}

void FairCriticalSection::Enter() {
  std::unique_lock<std::mutex> lock(mMutex);
  const std::thread::id me = std::this_thread::get_id();
  if (mDepth > 0 && mOwner == me) {
    mDepth++;
    return;
  }
  const uint64_t ticket = mNextTicket++;
  mTurn.wait(lock, [&] { return mServing == ticket; });
  mOwner = me;
  mDepth = 1;
}

void FairCriticalSection::Exit() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mDepth <= 0 || mOwner != std::this_thread::get_id()) return;
  if (--mDepth > 0) return;
  mOwner = std::thread::id();
  mServing++;
  mTurn.notify_all();
}

int FairCriticalSection::ExitAll() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mDepth <= 0 || mOwner != std::this_thread::get_id()) return 0;
  const int levels = mDepth;
  mDepth = 0;
  mOwner = std::thread::id();
  mServing++;
  mTurn.notify_all();
  return levels;
}

void FairCriticalSection::EnterLevels(int levels) {
  if (levels <= 0) return;
  Enter();
  std::lock_guard<std::mutex> lock(mMutex);
  mDepth += levels - 1;
}

bool FairCriticalSection::HeldByMe() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mDepth > 0 && mOwner == std::this_thread::get_id();
}

void FairCriticalSection::Yield() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mDepth <= 0 || mOwner != std::this_thread::get_id() || mNextTicket - mServing < 2) return;
  }
  EnterLevels(ExitAll());
}

int FairCriticalSection::Waiting() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return int(mNextTicket - mServing) - (mDepth > 0 ? 1 : 0);
}

// Never destroyed: loaders and the disc may still take it while static objects end.
FairCriticalSection& LoadingLock() {
  static auto* sLock = new FairCriticalSection;
  return *sLock;
}
