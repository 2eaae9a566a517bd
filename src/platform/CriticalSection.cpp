// CriticalSection: the engine lock's wait, the fair lock's tickets, and the loading screen's lock.
#include "platform/CriticalSection.h"

void CriticalSection::Wait() {
  while (mState.exchange(2, std::memory_order_acquire) != 0) mState.wait(2, std::memory_order_relaxed);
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
