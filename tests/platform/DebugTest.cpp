#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Debug.h"
#include "platform/DebugExit.h"
#include "platform/System.h"
#include "platform/ThreadCall.h"
#include "support/TempDisc.h"
#include "util/String.h"

namespace {
std::vector<std::string> gCalls;
Debug* gDebug = nullptr;

void First() { gCalls.push_back("first"); }
void Second() {
  gCalls.push_back("second");
  // Removal while exiting is ignored.
  gDebug->RemoveExitCallback(First);
}
void Removed() { gCalls.push_back("removed"); }
void Added() { gCalls.push_back("added"); }
void AddsAnother() {
  gCalls.push_back("adds");
  gDebug->AddExitCallback(Added);
}
void FailCallback() { gCalls.push_back("fail callback"); }
void System() { gCalls.push_back("system"); }
void SystemLater() {
  gCalls.push_back("system later");
  gDebug->AddExitCallback(Added);
}

std::vector<std::string> gModal;
void RecordModal(bool& fail, char* msg, bool wait) { gModal.push_back(std::string(fail ? "fail:" : "notify:") + msg); }
void ClearingModal(bool& fail, char* msg, bool wait) {
  RecordModal(fail, msg, wait);
  fail = false;
}

class DebugTest : public testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gModal.clear();
    gDebug = &mDebug;
  }
  Debug mDebug;
};
}  // namespace

// The system's own end comes after every part started on it, however late that part was added:
// a part that ends after the system would read its names and memory freed.
TEST_F(DebugTest, ExitRunsTheCallbacksInTheOrderTheyWereAddedAndTheSystemsLast) {
  AddLastExitCallback(mDebug, System);
  AddLastExitCallback(mDebug, SystemLater);
  mDebug.AddExitCallback(First);
  mDebug.AddExitCallback(Removed);
  mDebug.AddExitCallback(Second);
  mDebug.AddExitCallback(AddsAnother);
  mDebug.RemoveExitCallback(Removed);
  mDebug.Exit(0, false);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second", "adds", "added", "system", "system later", "added"}));
  EXPECT_TRUE(mDebug.Exiting());
  gCalls.clear();
  mDebug.Exit(0, false);  // the list was emptied
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(DebugTest, ExitEndsTheProcessWithTheStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mDebug.AddExitCallback([] { std::fputs("callback ran\n", stderr); });
        mDebug.Exit(3, true);
      },
      testing::ExitedWithCode(3), "callback ran");
}

TEST_F(DebugTest, FailRunsTheFailCallbacksOnceThenIgnoresFailuresUntilTheModalClearsIt) {
  mDebug.SetModalCallback(RecordModal);
  mDebug.AddFailCallback(FailCallback);
  mDebug.Fail("one");
  mDebug.Fail("two");  // the first is still being handled
  EXPECT_EQ(gCalls, (std::vector<std::string>{"fail callback"}));
  EXPECT_EQ(gModal, (std::vector<std::string>{"fail:one"}));
  EXPECT_TRUE(mDebug.Failing());

  Debug other;
  other.SetModalCallback(ClearingModal);
  other.Fail("a");
  other.Fail("b");
  EXPECT_EQ(gModal, (std::vector<std::string>{"fail:one", "fail:a", "fail:b"}));
  EXPECT_FALSE(other.Failing());
}

TEST_F(DebugTest, NotifyAndTheDefaultModalCallback) {
  // The default callback queues the notices in TheDebug.
  Debug::ModalCallbackFunc* old = TheDebug.SetModalCallback(DebugModal);
  TheDebug.Notify("first");
  TheDebug.Notify("second");
  ASSERT_EQ(TheDebug.Notifies().size(), 2u);
  EXPECT_STREQ(TheDebug.Notifies()[1].c_str(), "second");
  // Replacing the callback empties the queue and returns the previous one.
  EXPECT_EQ(TheDebug.SetModalCallback(old), &DebugModal);
  EXPECT_TRUE(TheDebug.Notifies().empty());
  EXPECT_EQ(mDebug.SetModalCallback(RecordModal), &DebugModal);
  mDebug.SetMute(true);
  mDebug.Notify("muted");
  mDebug.Fail("muted");
  EXPECT_TRUE(gModal.empty());
  EXPECT_FALSE(mDebug.Failing());

  char msg[64] = "broken";
  bool fail = true;
  DebugModal(fail, msg, true);
  EXPECT_STREQ(msg, "broken\n\n-- Program ended --\n");
}

// Every notice opens with its area's name; the values go through the engine's formatter, so a
// text that holds conversions prints as it stands.
TEST_F(DebugTest, FormattedNoticesAndFailuresNameTheirArea) {
  mDebug.SetModalCallback(ClearingModal);
  mDebug.Notify(kNoticeSynth, "no effect mode %d; the curve stays %s", 9, "linear");
  mDebug.Notify(kNoticeObjects, "%s: no property %s", "bank/kick", "%s%n%d");
  mDebug.Notify(kNoticeScript, "%d%% sure", 100);
  mDebug.Fail(kNoticeMem, "heap %s cannot give %d bytes", "main", 64);
  mDebug.SetMute(true);
  mDebug.Notify(kNoticeSynth, "muted %d", 1);
  mDebug.Fail(kNoticeSynth, "muted %d", 2);
  EXPECT_EQ(gModal, (std::vector<std::string>{
                        "notify:synth: no effect mode 9; the curve stays linear",
                        "notify:objects: bank/kick: no property %s%n%d",
                        "notify:script: 100% sure",
                        "fail:mem: heap main cannot give 64 bytes",
                    }));
  // The text is cut to the formatter's buffer, the area's name kept.
  std::string longer(3000, 'x');
  const char* text = NoticeText(kNoticeFile, "%s", longer.c_str());
  EXPECT_EQ(std::string(text).substr(0, 7), "file: x");
  EXPECT_EQ(std::strlen(text), size_t(FormatString::kBufSize - 1));
}

TEST_F(DebugTest, NoModalKeepsTheCallbackNone) {
  std::vector<const char*> saved = TheSystemArgs;
  TheSystemArgs = {"zora", "-no_modal", "-no_try"};
  mDebug.Init();
  TheSystemArgs = saved;
  EXPECT_EQ(mDebug.ModalCallback(), nullptr);
  EXPECT_EQ(mDebug.SetModalCallback(RecordModal), nullptr);
  EXPECT_EQ(mDebug.ModalCallback(), nullptr);
  EXPECT_TRUE(mDebug.NoTry());
}

TEST_F(DebugTest, PrintedTextGoesToTheReflectStreamAndTheLog) {
  String reflect;
  mDebug.SetReflect(&reflect);
  mDebug << "value " << 3;
  mDebug.SetReflect(nullptr);
  EXPECT_STREQ(reflect.c_str(), "value 3");

  TempDisc disc;
  mDebug.StartLog("debug.log", true);
  ASSERT_TRUE(mDebug.Logging());
  mDebug << "line\n";
  mDebug.Notify("a notice");
  mDebug.StopLog();
  EXPECT_EQ(disc.Read("debug.log"), "line\r\nNOTIFY: a notice\r\n");
}

TEST_F(DebugTest, AFailureInATryPointIsCaughtThere) {
  mDebug.SetModalCallback(RecordModal);
  mDebug.BeginTry();
  mDebug.Fail("caught");
  String failure;
  EXPECT_TRUE(mDebug.EndTry(&failure));
  EXPECT_STREQ(failure.c_str(), "caught");
  EXPECT_TRUE(gModal.empty());
  mDebug.BeginTry();
  EXPECT_FALSE(mDebug.EndTry(&failure));
}

namespace {
int gAfterFail = 0;
// Fails, then marks that it went on: with a jump point the mark is never made.
void FailThenMark(Debug& d, const char* msg) {
  d.Fail(msg);
  gAfterFail++;
}
}  // namespace

// The try point of a script's try: a failure inside it stops the failing code and comes back to
// the point with its message; try points nest.
TEST_F(DebugTest, AFailureInATryPointWithAJumpStopsTheFailingCode) {
  mDebug.SetModalCallback(RecordModal);
  gAfterFail = 0;
  String failure;
  Debug::TryPoint outer, inner;
  mDebug.BeginTry(&outer);
  if (setjmp(outer.jump) == 0) {
    mDebug.BeginTry(&inner);
    if (setjmp(inner.jump) == 0) FailThenMark(mDebug, "inner");
    EXPECT_TRUE(mDebug.EndTry(&failure));
    EXPECT_STREQ(failure.c_str(), "inner");
    FailThenMark(mDebug, "outer");
  }
  EXPECT_TRUE(mDebug.EndTry(&failure));
  EXPECT_STREQ(failure.c_str(), "outer");
  EXPECT_EQ(gAfterFail, 0);
  EXPECT_TRUE(gModal.empty());
  // Outside every try point a failure is the program's again.
  FailThenMark(mDebug, "uncaught");
  EXPECT_EQ(gModal, std::vector<std::string>{"fail:uncaught"});
}

// The callback, the log and the queued notices are the main thread's: a notice given on another
// thread (a stream's feeder, say) is told by the main thread's next poll, or at the exit.
TEST_F(DebugTest, ANoticeOnAnotherThreadIsToldOnTheMainThread) {
  ASSERT_TRUE(MainThread());
  mDebug.SetModalCallback(RecordModal);
  std::thread([this] { mDebug.Notify(kNoticeSynth, "from the feeder %d", 1); }).join();
  EXPECT_TRUE(gModal.empty());
  mDebug.Poll();
  EXPECT_EQ(gModal, std::vector<std::string>{"notify:synth: from the feeder 1"});
  mDebug.Poll();
  EXPECT_EQ(gModal.size(), 1u) << "told once";
  std::thread([this] { mDebug.Notify("late"); }).join();
  mDebug.Exit(0, false);
  EXPECT_EQ(gModal.back(), "notify:late");
}

// The worker sleeps for good after failing, so the scenario runs in a child process.
TEST_F(DebugTest, AFailureOnAnotherThreadIsRaisedByTheMainThreadsNextPoll) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mDebug.SetModalCallback(RecordModal);
        mDebug.AddFailCallback(FailCallback);
        // The main thread's try point is not the worker's.
        mDebug.BeginTry();
        std::thread worker([this] { mDebug.Fail("from the worker"); });
        std::thread::id id = worker.get_id();
        worker.detach();
        while (!mDebug.ThreadParked(id)) std::this_thread::yield();
        String caught;
        bool notCaught = !mDebug.EndTry(&caught);
        for (int i = 0; i < 1000 && gModal.empty(); i++) {
          mDebug.Poll();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bool ok = notCaught && gModal == std::vector<std::string>{"fail:from the worker"} &&
                  gCalls == std::vector<std::string>{"fail callback"} && mDebug.FailThreadStack()[0] != 0;
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

namespace {
class FailingCall : public ThreadCallback {
 public:
  int ThreadStart() override {
    TheDebug.Fail("the worker failed");
    return 0;
  }
  void ThreadDone(int result) override {}
};

int gWorkerFailures = 0;
void CountFailure(bool& fail, char* msg, bool wait) {
  if (std::string(msg).find("the worker failed") == 0) gWorkerFailures++;
}
}  // namespace

// The worker that failed sleeps for good: stopping the worker thread must not wait for it.
TEST(DebugWorker, AFailedWorkerDoesNotHoldUpTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TheDebug.SetModalCallback(CountFailure);
        ThreadCallInit();
        FailingCall call;
        ThreadCall(&call);
        for (int i = 0; i < 2000 && gWorkerFailures == 0; i++) {
          TheDebug.Poll();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ThreadCallTerminate();
        std::_Exit(gWorkerFailures == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
