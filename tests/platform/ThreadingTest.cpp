/*
 * Checks the locks, the event, the fair lock and the worker-call queue with real threads. The lock
 * tests take several levels, hand the section to another thread and look at the order or count
 * that comes out. The queue tests post RecordingCall objects, whose start runs on the worker and
 * whose completion is delivered on the main thread by a poll or a wait. Plain, unlocked data in
 * these tests is shared under the lock being tested or read after a join, so a broken lock shows
 * up as a wrong value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/SynchronizationEvent.h"
#include "platform/ThreadCall.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSFence.h"

// Abandon drops all three levels in one call. Were a level left, the second thread would block in
// Enter and the join would hang instead of failing an expectation.
TEST(CriticalSection, AbandonReleasesEveryLevel) {
  CriticalSection cs;
  cs.Enter();
  cs.Enter();
  cs.Enter();
  EXPECT_EQ(cs.EntryCount(), 3);
  cs.Abandon();
  EXPECT_EQ(cs.EntryCount(), 0);
  std::atomic<bool> got{false};
  std::thread t([&] {
    cs.Enter();
    got = true;
    cs.Exit();
  });
  t.join();
  EXPECT_TRUE(got.load());
  // A thread that holds no level leaves the owner's levels alone.
  cs.Enter();
  cs.Enter();
  std::thread stranger([&] { cs.Abandon(); });
  stranger.join();
  EXPECT_EQ(cs.EntryCount(), 2);
  EXPECT_TRUE(cs.HeldByMe());
  cs.Exit();
  cs.Exit();
}

// A section favouring the test's thread, or (the host's barrier refused) a plain one: the test's
// thread and three others take it over and over, one level or two, and each checks that it is
// alone inside by a count that racing threads would lose updates of.
TEST(CriticalSection, FavouredOrNotItKeepsEveryOtherThreadOut) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "barrier refused" : "barrier offered");
    // The refusal is in force just while Favour decides and is lifted straight after, so it does
    // not carry over to the tests that follow.
    OSHostRefuseProcessFence(refused);
    CriticalSection cs;
    EXPECT_EQ(cs.Favour(), !refused && OSProcessFenceAvailable());
    OSHostRefuseProcessFence(false);
    constexpr int kThreads = 4, kRounds = 20000;
    int inside = 0, count = 0;
    std::atomic<int> faults{0};
    auto work = [&](int id) {
      for (int i = 0; i < kRounds; i++) {
        // Neighbouring ids start on different depths: in round 0 thread 0 takes one level and
        // thread 1 takes two, and in round 1 they swap. Nested and single entries therefore meet
        // at the lock.
        int levels = 1 + (i + id) % 2;
        for (int l = 0; l < levels; l++) cs.Enter();
        // The plain int is deliberate: a non-zero value before the increment means another thread
        // was inside. The levels counted must be this thread's own.
        if (inside++ != 0 || !cs.HeldByMe() || cs.EntryCount() != levels) faults++;
        int v = count;
        // Up to seven empty steps widen the gap between reading and writing count. A signal fence
        // orders nothing between threads, so it cannot hide a race that the section failed to
        // prevent.
        for (int spin = 0; spin < i % 8; spin++) std::atomic_signal_fence(std::memory_order_seq_cst);
        count = v + 1;
        inside--;
        for (int l = 0; l < levels; l++) cs.Exit();
      }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < kThreads; t++) others.emplace_back(work, t);
    // The test's thread, which asked to be favoured, works as id 0 beside ids 1 to 3, so the
    // favoured entry competes with the ordinary one.
    work(0);
    for (std::thread& t : others) t.join();
    EXPECT_EQ(faults.load(), 0);
    // Four threads of 20000 rounds give 80000. One lost update would leave the count short.
    EXPECT_EQ(count, kThreads * kRounds);
    EXPECT_FALSE(cs.HeldByMe());
  }
}

// The favoured thread that finds another inside waits on the lock word, and holds the section
// through it like any thread: every level, HeldByMe and Abandon as before.
TEST(CriticalSection, TheFavouredThreadWaitsBehindAnotherInside) {
  CriticalSection cs;
  // Either answer is valid, since it depends on the host's barrier. The waiting and nesting below
  // must hold in both cases.
  bool favoured = cs.Favour();
  EXPECT_EQ(favoured, OSProcessFenceAvailable());
  EXPECT_TRUE(cs.Favour() == favoured) << "asked again, the same answer";
  // The steps are a handshake: 1 says the other thread is inside, 2 says this thread is about to
  // enter, and 3 says the other is about to leave.
  std::atomic<int> step{0};
  std::thread other([&] {
    cs.Enter();
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    // The pause gives the test's thread time to reach Enter while the section is still held. Step
    // 3 is stored before Exit, so whoever enters next must see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    step = 3;
    cs.Exit();
  });
  while (step.load() != 1) std::this_thread::yield();
  step = 2;
  cs.Enter();
  EXPECT_EQ(step.load(), 3) << "the other thread had left";
  cs.Enter();
  EXPECT_EQ(cs.EntryCount(), 2);
  EXPECT_TRUE(cs.HeldByMe());
  cs.Abandon();
  EXPECT_FALSE(cs.HeldByMe());
  other.join();
  // A thread that is not the favoured one cannot be favoured instead.
  bool stranger = true;
  // The flag starts out true, so the call has to store false for the check to pass on a host where
  // the first thread was favoured.
  std::thread([&] { stranger = cs.Favour(); }).join();
  EXPECT_FALSE(stranger && favoured);
  // And the favoured one takes it its own way again.
  cs.Enter();
  EXPECT_TRUE(cs.HeldByMe());
  cs.Exit();
}

// A successful wait uses the event up, so the wait after it fails until the next Set. A time of 0
// asks without blocking, and -1 waits with no limit.
TEST(SynchronizationEvent, ResetsItself) {
  SynchronizationEvent e;
  EXPECT_FALSE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
  std::thread t([&] { e.Set(); });
  // The result is the same whether the other thread sets the event before or after this wait
  // begins, because a set event stays set until a wait takes it.
  EXPECT_TRUE(e.Wait(-1));
  t.join();
  EXPECT_FALSE(e.Wait(1)) << "not set within the time";
  e.Set();
  EXPECT_TRUE(e.Wait(1000)) << "a set event is taken at once";
}

// The order vector has no lock of its own: both threads push to it while inside the section, and
// it is read after the join.
TEST(FairCriticalSection, AWaitingThreadGoesBeforeTheOneThatLetItGo) {
  FairCriticalSection cs;
  std::vector<int> order;
  cs.Enter();
  cs.Enter();
  EXPECT_TRUE(cs.HeldByMe());
  std::thread other([&] {
    EXPECT_FALSE(cs.HeldByMe());
    cs.Enter();
    order.push_back(2);
    cs.Exit();
  });
  while (cs.Waiting() < 1) std::this_thread::yield();
  cs.Exit();
  EXPECT_EQ(cs.Waiting(), 1) << "one level let go: still held";
  // The last level goes while the other thread is known to be queued. The Enter that follows at
  // once must not overtake it, which is why the order is 2, then 1.
  cs.Exit();
  cs.Enter();  // behind the waiting thread
  order.push_back(1);
  cs.Exit();
  other.join();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_FALSE(cs.HeldByMe());
}

TEST(FairCriticalSection, AYieldHandsItToAWaitingThreadAndTakesEveryLevelBack) {
  FairCriticalSection cs;
  std::vector<int> order;
  cs.Enter();
  cs.Enter();
  // With no thread waiting, Yield returns with the section still held, so the push below stays
  // protected.
  cs.Yield();  // nobody waits
  order.push_back(1);
  std::thread other([&] {
    cs.Enter();
    order.push_back(2);
    cs.Exit();
  });
  while (cs.Waiting() < 1) std::this_thread::yield();
  // Both levels are given up here and both are back on return. That puts 2 between 1 and 3, and
  // leaves one level after the first Exit below.
  cs.Yield();  // the waiting thread goes first
  order.push_back(3);
  other.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  cs.Exit();
  EXPECT_TRUE(cs.HeldByMe()) << "both levels taken back";
  cs.Exit();
  EXPECT_FALSE(cs.HeldByMe());
}

TEST(FairCriticalSection, EveryLevelIsLetGoAndTakenAgain) {
  FairCriticalSection cs;
  EXPECT_EQ(cs.ExitAll(), 0) << "nothing held";
  // Entering zero levels takes nothing, so the pair ExitAll and EnterLevels also works for a
  // thread that held nothing.
  cs.EnterLevels(0);
  EXPECT_FALSE(cs.HeldByMe());
  for (int i = 0; i < 3; i++) cs.Enter();
  // The count must be kept by the caller: it is what EnterLevels needs to restore the same depth.
  const int levels = cs.ExitAll();
  EXPECT_EQ(levels, 3);
  EXPECT_FALSE(cs.HeldByMe());
  bool got = false;
  std::thread other([&] {
    cs.Enter();
    got = true;
    cs.Exit();
  });
  other.join();
  EXPECT_TRUE(got) << "free while let go";
  cs.EnterLevels(levels);
  // Two exits of the three restored levels leave one, which proves that all three came back.
  for (int i = 0; i < 2; i++) cs.Exit();
  EXPECT_TRUE(cs.HeldByMe());
  cs.Exit();
  EXPECT_FALSE(cs.HeldByMe());
  std::thread stranger([&] { cs.Exit(); });  // a thread that holds nothing changes nothing
  stranger.join();
  EXPECT_EQ(cs.Waiting(), 0);
}

namespace {
// A call that notes which thread ran each half. The start counter is atomic because the worker
// raises it while the test reads it; the log is a plain vector because completions are expected on
// the main thread. The object and what it points to must outlive the queue's use of them.
struct RecordingCall : ThreadCallback {
  RecordingCall(int id, std::vector<int>* log, std::atomic<int>* started) : mId(id), mLog(log), mStarted(started) {}
  int ThreadStart() override {
    // Stored before the counter goes up, so a thread that sees the new count also sees this flag.
    mWorker = !MainThread();
    (*mStarted)++;
    return mId * 10;
  }
  void ThreadDone(int result) override {
    mResult = result;
    mDoneOnMain = MainThread();
    mLog->push_back(mId);
  }
  int mId;
  std::vector<int>* mLog;
  std::atomic<int>* mStarted;
  // Results are ids times ten, from 0 upwards, so -1 marks a call whose completion was not
  // delivered.
  int mResult = -1;
  bool mWorker = false;
  bool mDoneOnMain = false;
};

// Gives up after 20000 sleeps and reports nothing; the caller's own expectation on the counter
// then fails instead of the test hanging.
void WaitFor(const std::atomic<int>& v, int n) {
  for (int i = 0; i < 20000 && v.load() < n; i++) OSSleepTicks(1000);
}
}  // namespace

TEST(ThreadCall, CallsRunInOrderAndCompleteOnlyInThePoll) {
  ThreadCallInit();
  std::vector<int> log;
  std::atomic<int> started{0};
  RecordingCall a(1, &log, &started), b(2, &log, &started);
  EXPECT_TRUE(ThreadCall(&a));
  EXPECT_TRUE(ThreadCall(&b));
  WaitFor(started, 1);
  // The second call waits until the first one's completion has been delivered.
  for (int i = 0; i < 5; i++) OSYieldThread();
  EXPECT_EQ(started.load(), 1);
  EXPECT_TRUE(log.empty());
  // One poll delivers the first completion, with result 1 * 10 = 10, and that lets the worker go
  // on to the second call.
  ThreadCallPoll();
  EXPECT_EQ(log, std::vector<int>{1});
  EXPECT_EQ(a.mResult, 10);
  EXPECT_TRUE(a.mWorker);
  EXPECT_TRUE(a.mDoneOnMain);
  WaitFor(started, 2);
  // The second call's completion may come some time after its start was counted, so the poll is
  // repeated, with a bound.
  for (int i = 0; i < 1000 && log.size() < 2; i++) {
    ThreadCallPoll();
    OSYieldThread();
  }
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(b.mResult, 20);
  ThreadCallTerminate();
}

TEST(ThreadCall, AFullRingRefusesTheThirteenthCall) {
  ThreadCallInit();
  std::vector<int> log;
  std::atomic<int> started{0};
  std::vector<RecordingCall> calls;
  // The queue is given pointers to these elements, so the vector must not grow or move once the
  // first call is queued.
  calls.reserve(13);
  for (int i = 0; i < 13; i++) calls.emplace_back(i, &log, &started);
  // Nothing polls between these calls, so no slot is freed, even if the worker has already run the
  // first one. That makes the refusal of the thirteenth certain.
  for (int i = 0; i < 12; i++) EXPECT_TRUE(ThreadCall(&calls[i]));
  EXPECT_FALSE(ThreadCall(&calls[12]));
  for (int i = 0; i < 100000 && log.size() < 12; i++) {
    ThreadCallPoll();
    OSYieldThread();
  }
  ASSERT_EQ(log.size(), 12u);
  for (int i = 0; i < 12; i++) EXPECT_EQ(log[i], i);
  EXPECT_EQ(calls[12].mResult, -1);  // never run
  // The refusal leaves no lasting mark: once the ring has drained, the same object is accepted and
  // runs.
  EXPECT_TRUE(ThreadCall(&calls[12]));
  for (int i = 0; i < 100000 && log.size() < 13; i++) {
    ThreadCallPoll();
    OSYieldThread();
  }
  EXPECT_EQ(log.back(), 12);
  ThreadCallTerminate();
}

TEST(ThreadCall, AWaitDeliversEveryQueuedCallBeforeItReturns) {
  std::vector<int> log;
  std::atomic<int> started{0};
  RecordingCall a(1, &log, &started), b(2, &log, &started);
  EXPECT_FALSE(ThreadCallWait()) << "no worker to wait for";
  ThreadCallInit();
  EXPECT_TRUE(ThreadCall(&a));
  EXPECT_TRUE(ThreadCall(&b));
  // No poll is made here: the wait itself delivers both completions, on the calling main thread
  // and in the order queued.
  EXPECT_TRUE(ThreadCallWait());
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_TRUE(a.mDoneOnMain && b.mDoneOnMain);
  EXPECT_TRUE(ThreadCallWait()) << "nothing queued: at once";
  ThreadCallTerminate();
}
