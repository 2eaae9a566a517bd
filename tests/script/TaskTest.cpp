/*
 * Moves the task manager's clocks by hand, polls it and checks which tasks ran, in what order and
 * with what elapsed time. PollAt sets the UI clock and polls once, LogTask writes its polls to
 * gLog, and Scheduled counts the entries a timeline still holds. Tests in script text go through
 * RunText and read the outcome from global variables; the 2 in script_task and thread_task picks
 * the UI timeline. The entry of a finished task can stay until a later poll walks over it, so
 * several tests poll once more before they expect an empty timeline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "math/BeatMap.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "script/DataContext.h"
#include "script/Dir.h"
#include "script/MessageTask.h"
#include "script/ScriptRun.h"
#include "script/ScriptTask.h"
#include "script/Task.h"
#include "script/ThreadTask.h"
#include "sdk/os/OS.h"
#include "support/NoticeCatcher.h"

namespace {
// Shared by the LogTasks of a test and emptied in SetUp.
std::vector<std::string> gLog;

// A task that records its polls and can start another from inside its own.
class LogTask : public Task {
  OBJ_ABSTRACT_CLASS(LogTask)
  LogTask(const char* name, int polls = 1) : mName(name), mPolls(polls) {}
  void Poll(float elapsed) override {
    // Logs the elapsed time in tenths, rounded: 0.5 gives @5 and 0.1 gives @1. Without the
    // rounding, a float just under a tenth would log one less.
    gLog.push_back(mName + "@" + std::to_string(int(elapsed * 10 + 0.5f)));
    if (mStart) {
      TheTaskMgr.Start(mStart, kTaskUISeconds, 0);
      // Cleared so that a task with polls left does not start the same one again.
      mStart = nullptr;
    }
    // The task frees itself at its last poll, so nothing may touch a member after this line.
    if (--mPolls == 0) delete this;
  }
  std::string mName;
  int mPolls;
  Task* mStart = nullptr;
};
BEGIN_HANDLERS(LogTask)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(LogTask)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

// Answers "ready" once its flag is set.
class Target : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Target)
  bool mReady = false;
  int mAnswered = 0;
};
BEGIN_HANDLERS(Target)
  if (_sym == Symbol("ready") && mReady) {
    // Reached only while the flag is set. Otherwise the message falls through to the superclass
    // and comes out unhandled, which makes a MessageTask try again.
    mAnswered++;
    return DataNode(1);
  }
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Target)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

class TaskTest : public testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    // Init puts the clocks on the manager's own timer, so the zero times have to be set after it.
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  }
  // The poll lets the timelines drop the entries of cleared tasks. The second clear would take a
  // task that was only added during that poll.
  void TearDown() override {
    TheTaskMgr.ClearTasks();
    TheTaskMgr.Poll();
    TheTaskMgr.ClearTasks();
    TheTaskMgr.Terminate();
  }
  // Sets the UI clock and polls.
  void PollAt(float ui) {
    TheTaskMgr.SetUISeconds(ui, false);
    TheTaskMgr.Poll();
  }
  // Counts entries, including those whose task is already gone but has not been walked over yet.
  int Scheduled(TaskUnits u) { return int(TheTaskMgr.Timeline(u)->mTasks.size()); }
};
}  // namespace

TEST_F(TaskTest, TasksRunFromTheirStartInStartOrder) {
  TheTaskMgr.Start(new LogTask("late"), kTaskUISeconds, 2.0f);
  TheTaskMgr.Start(new LogTask("a"), kTaskUISeconds, 1.0f);
  TheTaskMgr.Start(new LogTask("b"), kTaskUISeconds, 1.0f);  // same start: after a
  PollAt(0.5f);
  EXPECT_TRUE(gLog.empty());
  PollAt(1.5f);
  // Both start at 1.0, so at 1.5 each has 0.5 elapsed.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a@5", "b@5"}));
  PollAt(2.0f);
  EXPECT_EQ(gLog.back(), "late@0");
  PollAt(3.0f);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);
}

TEST_F(TaskTest, ATaskStartedDuringAPollWaitsForTheNextFrame) {
  LogTask* first = new LogTask("first");
  // This one is due at 0 as well, so only the rule for newly started tasks holds it back until the
  // poll at 0.1.
  first->mStart = new LogTask("started");
  TheTaskMgr.Start(first, kTaskUISeconds, 0);
  PollAt(0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"first@0"}));
  PollAt(0.1f);
  EXPECT_EQ(gLog, (std::vector<std::string>{"first@0", "started@1"}));
}

TEST_F(TaskTest, ClearTasksSparesTheRunningTask) {
  TheTaskMgr.Start(new LogTask("x", 100), kTaskSeconds, 0);
  TheTaskMgr.Start(new LogTask("y", 100), kTaskUISeconds, 5);
  EXPECT_EQ(RunText("{taskmgr clear_tasks}").Int(), 0);
  // 10 is past the start of y at 5, so the empty log means that it was cleared and not just
  // waiting.
  PollAt(10);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(Scheduled(kTaskSeconds), 0);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);
}

TEST_F(TaskTest, ClocksDeltasAndMessages) {
  // With true the clock jumps and the deltas stay 0. With false, further down, the step from 2.0
  // to 2.5 counts as a delta of 0.5.
  TheTaskMgr.SetSeconds(2.0f, true);
  EXPECT_FLOAT_EQ(TheTaskMgr.DeltaSeconds(), 0);
  EXPECT_FLOAT_EQ(TheTaskMgr.DeltaBeat(), 0);
  EXPECT_FLOAT_EQ(TheTaskMgr.Beat(), 2.0f);  // 60 beats a minute without a song
  TheTaskMgr.SetSeconds(2.5f, false);
  EXPECT_FLOAT_EQ(TheTaskMgr.DeltaSeconds(), 0.5f);
  EXPECT_FLOAT_EQ(TheTaskMgr.DeltaBeat(), 0.5f);
  // The offset comes off the audio time: 2.5 - 0.25 = 2.25, while the seconds that scripts see
  // stay at 2.5.
  TheTaskMgr.SetAVOffset(0.25f);
  EXPECT_FLOAT_EQ(TheTaskMgr.Seconds(TaskMgr::kTimeRefAudio), 2.25f);
  EXPECT_FLOAT_EQ(RunText("{taskmgr seconds}").Float(), 2.5f);
  EXPECT_FLOAT_EQ(RunText("{taskmgr ms}").Float(), 2500.0f);
  TheTaskMgr.SetAVOffset(0);
  TheTaskMgr.SetDeltaTime(kTaskUISeconds, 0.125f);
  EXPECT_FLOAT_EQ(RunText("{taskmgr ui_delta_seconds}").Float(), 0.125f);
  TheTaskMgr.SetSongPos(SongPos(1234, 2.5f, 3, 2, 45));
  // Made from the last three numbers of the position, with the tick padded to three digits.
  EXPECT_STREQ(RunText("{taskmgr mbt}").Str(), "3:2:045");
  EXPECT_FLOAT_EQ(RunText("{taskmgr total_tick}").Float(), 1234);
  EXPECT_EQ(RunText("{taskmgr set_seconds 4 1}").Int(), 0);
  EXPECT_FLOAT_EQ(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), 4);
  NoticeCatcher notices;
  EXPECT_EQ(RunText("{taskmgr no_such_message}").Type(), kDataUnhandled);
  EXPECT_EQ(notices.Count(), 1);
}

// A time far past any song: its tick is past what an integer holds and saturates.
TEST_F(TaskTest, SecondsFarOutOfRangeSetTheClocksWithoutOverflow) {
  for (const char* text : {"{taskmgr set_seconds 100000000000000.0 0}", "{taskmgr set_seconds -100000000000000.0 0}",
                           "{taskmgr set_seconds 3000000.0 0}"}) {
    SCOPED_TRACE(text);
    RunText(text);
    EXPECT_FALSE(std::isnan(TheTaskMgr.Beat()));
  }
  // The clock keeps the value of the last case, 3000000, which a float holds exactly.
  EXPECT_FLOAT_EQ(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), 3e6f);
}

TEST_F(TaskTest, TimeTilNext) {
  TheTaskMgr.SetSecondsAndBeat(0, 3.9f, false);
  // From beat 3.9 the next multiple of 1 is 4, which is also the next multiple of 4, so both calls
  // give 0.1.
  EXPECT_NEAR(RunText("{taskmgr time_til_next 1 0.2}").Float(), 0.1f, 1e-4f);
  EXPECT_NEAR(TheTaskMgr.TimeTilNext(4, 0.2f), 0.1f, 1e-4f);
  TheTaskMgr.SetSecondsAndBeat(0, 4.1f, false);
  EXPECT_FLOAT_EQ(TheTaskMgr.TimeTilNext(1, 0.2f), 0);  // 0.1 beats past the last one
  // The last multiple of 2 is 0.1 beats back, more than the tolerance of 0.05, so the next one
  // counts: 6 - 4.1 = 1.9.
  EXPECT_NEAR(TheTaskMgr.TimeTilNext(2, 0.05f), 1.9f, 1e-4f);
}

TEST_F(TaskTest, ResetTaskTimeMovesTheSongTimelinesWithTheirTasks) {
  TheTaskMgr.SetSecondsAndBeat(10, 20, true);
  TheTaskMgr.Start(new LogTask("s"), kTaskSeconds, 1.0f);  // starts at 11
  TheTaskMgr.Start(new LogTask("b"), kTaskBeats, 2.0f);    // starts at 22
  // The clocks go from 10 and 20 to 0 and the starts move by the same amounts, 11 to 1 and 22 to
  // 2, so each task keeps its distance from the present.
  TheTaskMgr.ResetTaskTime(0);
  EXPECT_FLOAT_EQ(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), 0);
  EXPECT_FLOAT_EQ(TheTaskMgr.Beat(), 0);
  EXPECT_FLOAT_EQ(TheTaskMgr.Timeline(kTaskSeconds)->mTasks.front().mStart, 1.0f);
  EXPECT_FLOAT_EQ(TheTaskMgr.Timeline(kTaskBeats)->mTasks.front().mStart, 2.0f);
  TheTaskMgr.SetSecondsAndBeat(1.5f, 2.5f, false);
  TheTaskMgr.Poll();
  // The seconds timeline is polled ahead of the beats timeline.
  EXPECT_EQ(gLog, (std::vector<std::string>{"s@5", "b@5"}));
}

TEST_F(TaskTest, AutoTimeFollowsTheManagersOwnClock) {
  // The manual clock goes on before Init so that the manager's timer starts from it. The setting
  // is global, hence the switch back at the end.
  OSSetManualClock(true);
  TheTaskMgr.Init();  // the clocks follow its timer again
  EXPECT_TRUE(TheTaskMgr.AutoTime());
  OSAdvanceClock(OSMillisecondsToTicks(1500));
  TheTaskMgr.Poll();
  EXPECT_NEAR(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), 1.5f, 1e-3f);
  EXPECT_NEAR(TheTaskMgr.Beat(), 3.0f, 1e-3f);  // 120 beats a minute
  OSAdvanceClock(OSMillisecondsToTicks(500));
  TheTaskMgr.Poll();
  EXPECT_NEAR(TheTaskMgr.DeltaSeconds(), 0.5f, 1e-3f);
  // Setting a time by hand takes the clocks off the timer.
  TheTaskMgr.SetSeconds(0, true);
  EXPECT_FALSE(TheTaskMgr.AutoTime());
  OSSetManualClock(false);
}

TEST_F(TaskTest, MessageTasksRetryUntilAnsweredAndDieWithTheirTarget) {
  Target* target = new Target;
  DataArrayPtr msg(DataNode(0), DataNode(Symbol("ready")));
  TheTaskMgr.Start(new MessageTask(target, msg.Ptr()), kTaskUISeconds, 0);
  PollAt(0);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 1);  // unhandled: tries again
  target->mReady = true;
  PollAt(0.1f);
  // One more poll shows that an answered message is not sent again: mAnswered stays at 1.
  PollAt(0.2f);
  EXPECT_EQ(target->mAnswered, 1);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);

  MessageTask* pending = new MessageTask(target, msg.Ptr());
  TheTaskMgr.Start(pending, kTaskUISeconds, 10);
  Target* replacement = new Target;
  delete target;  // the task deletes itself with its target
  // The entry outlives its task with a null pointer, as no poll has come since to erase it.
  EXPECT_EQ(TheTaskMgr.Timeline(kTaskUISeconds)->mTasks.front().mTask.Ptr(), nullptr);
  delete replacement;
}

// An empty (preserve) captures no variable: the scripts below change the globals.
TEST_F(TaskTest, ScriptTasksRunOnceOrUntilTheirScriptGivesZero) {
  *DataVariable("task_runs") = 0;
  RunText("{script_task 2 (preserve) (script {set $task_runs {+ $task_runs 1}} 1)}");
  // Due at 1.0, this one runs with $e at 0, 0.2 and 0.3 and adds 10 each time. At 0.3 the
  // comparison with 0.25 gives 0 and ends it, so the total is 1 + 30 = 31 and the poll at 1.4 adds
  // nothing.
  RunText("{script_task 2 (once 0) (delay 1) (preserve)"
          " (script ($e) {set $task_runs {+ $task_runs 10}} {< $e 0.25})}");
  PollAt(0);
  EXPECT_EQ(DataVariable("task_runs")->Int(), 1);  // once, whatever it gives
  PollAt(1.0f);
  PollAt(1.2f);
  PollAt(1.3f);  // elapsed 0.3: gives 0 and ends
  PollAt(1.4f);
  EXPECT_EQ(DataVariable("task_runs")->Int(), 31);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);
}

TEST_F(TaskTest, ScriptTasksKeepTheirOwnVariableValues) {
  *DataVariable("counter") = 100;
  // Without a preserve clause the task captures $counter as 0 when it is made, and counts in its
  // own copy.
  RunText("{set $counter 0} {script_task 2 (once 0) (name counting) (script {set $counter {+ $counter 1}} 1)}");
  *DataVariable("counter") = 100;
  PollAt(0);
  PollAt(0.1f);
  EXPECT_EQ(DataVariable("counter")->Int(), 100);  // the global keeps its value
  // The name clause puts the task in the main directory, where it can be looked up.
  ScriptTask* task = ObjectDir::sMainDir->Find<ScriptTask>("counting", false);
  ASSERT_NE(task, nullptr);
  RunText("{counting delete}");  // not an answered message: still there
  delete task;
  EXPECT_EQ(Scheduled(kTaskUISeconds), 1);  // its entry goes at the next walk
  PollAt(0.2f);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);
}

TEST_F(TaskTest, AScriptTaskEndsWithAnObjectItNames) {
  Cvn::Object* watched = new Cvn::Object;
  watched->SetName("watched_obj", ObjectDir::sMainDir);
  *DataVariable("seen") = 0;
  RunText("{script_task 2 (once 0) (preserve watched_obj) (script {set $seen {+ $seen 1}} 1)}");
  PollAt(0);
  EXPECT_EQ(DataVariable("seen")->Int(), 1);
  // Naming the object in preserve ties the task to it, so this ends the task and the next poll
  // finds nothing to run.
  delete watched;
  PollAt(0.1f);
  EXPECT_EQ(DataVariable("seen")->Int(), 1);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);

  NoticeCatcher notices;
  // No script here, and a unit of 9 on the next line: each gives an object node and one notice,
  // and schedules nothing.
  EXPECT_EQ(RunText("{script_task 2 (once 0)}").Type(), kDataObject);
  EXPECT_EQ(RunText("{script_task 9 (script 1)}").Type(), kDataObject);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);

  // The functions exist from the script module's start; before the manager has its timelines
  // they make no task.
  TheTaskMgr.Terminate();
  EXPECT_EQ(RunText("{script_task 2 (script 1)}").GetObj(), nullptr);
  EXPECT_EQ(RunText("{thread_task 2 (script 1)}").GetObj(), nullptr);
  EXPECT_EQ(notices.Count(), 4);
  // TearDown clears and polls the manager, so it is started again first.
  TheTaskMgr.Init();
}

TEST_F(TaskTest, ThreadsSleepWaitAndLoop) {
  *DataVariable("steps") = 0;
  *DataVariable("go") = 0;
  // wait holds the thread for as long as its condition is not 0: $go at 0 keeps it there, and $go
  // at 1 lets it pass. The empty preserve makes the script see these changes to the global.
  RunText(
      "{thread_task 2 (preserve) (script"
      " {set $steps 1}"
      " {$task sleep 2}"
      " {set $steps 2}"
      " {$task wait {== $go 0}}"
      " {set $steps 3})}");
  PollAt(1.0f);  // starts: runs to the sleep at thread time 1 -> wakes at 3
  EXPECT_EQ(DataVariable("steps")->Int(), 1);
  PollAt(2.9f);
  EXPECT_EQ(DataVariable("steps")->Int(), 1);
  PollAt(3.0f);
  EXPECT_EQ(DataVariable("steps")->Int(), 2);  // waiting on $go
  PollAt(4.0f);
  EXPECT_EQ(DataVariable("steps")->Int(), 2);
  *DataVariable("go") = 1;
  PollAt(5.0f);
  EXPECT_EQ(DataVariable("steps")->Int(), 3);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 1);  // entry erased by the next walk
  PollAt(5.1f);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);

  // A loop without a wait repeats within the same poll until it exits.
  *DataVariable("n") = 0;
  // Five passes fit into the poll at 6.0. In the fifth, exit ends the thread before loop can start
  // a sixth.
  RunText("{thread_task 2 (preserve) (script {set $n {+ $n 1}} {if {== $n 5} {$task exit}} {$task loop})}");
  PollAt(6.0f);
  EXPECT_EQ(DataVariable("n")->Int(), 5);
  PollAt(6.1f);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 0);
}

TEST_F(TaskTest, ThreadWaitWithATimeout) {
  *DataVariable("timed_out") = -1;
  *DataVariable("after") = 0;
  // The condition is a constant 1, so both waits can end only by their timeouts: the first at 0 +
  // 2 = 2.0, where it writes 1 to $timed_out, and the second at 2.0 + 0.5 = 2.5, noticed by the
  // poll at 2.6.
  RunText(
      "{thread_task 2 (preserve) (script {$task wait_timeout 1 2 $timed_out} {set $after 1}"
      " {$task wait_timeout 1 0.5} {set $after 2})}");
  PollAt(0);
  PollAt(1.9f);
  EXPECT_EQ(DataVariable("after")->Int(), 0);
  PollAt(2.0f);
  EXPECT_EQ(DataVariable("timed_out")->Int(), 1);
  EXPECT_EQ(DataVariable("after")->Int(), 1);
  PollAt(2.6f);  // three arguments: no variable to write
  EXPECT_EQ(DataVariable("after")->Int(), 2);
}

TEST_F(TaskTest, ThreadCurrentAndSetCurrent) {
  *DataVariable("where") = 0;
  // Counting the word script as item 0, the last set is item 3. The jump passes over the 99, and
  // current gives 3 there.
  RunText("{thread_task 2 (preserve) (script {$task set_current 3} {set $where 99} {set $where {$task current}})}");
  PollAt(0);
  EXPECT_EQ(DataVariable("where")->Int(), 3);
}

// The thread runs under its own object; the one current before it is deleted meanwhile.
TEST_F(TaskTest, AThreadThatDeletesTheObjectCurrentBeforeItLeavesNoneToRestore) {
  auto* runner = new Cvn::Object;
  runner->SetName("runner", ObjectDir::sMainDir);
  auto* victim = new Cvn::Object;
  victim->SetName("victim", ObjectDir::sMainDir);
  Cvn::Object* old = DataSetThis(runner);
  RunText("{thread_task 2 (script {delete victim})}");
  // The task was made with runner current, but the poll happens with victim current, so victim is
  // what the thread would put back when it is done.
  DataSetThis(victim);
  PollAt(0);
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("victim", false), nullptr);
  // The deleted object must not come back as the current one, so null is expected and not a
  // dangling pointer.
  EXPECT_EQ(DataThis(), nullptr);
  DataSetThis(old);
  delete runner;
}

TEST_F(TaskTest, ARunawayThreadYieldsTheFrame) {
  NoticeCatcher notices;
  // This loop has no end. The poll has to return all the same, with one notice, and leave the
  // thread scheduled for the next frame.
  RunText("{thread_task 2 (script {set $spin 1} {$task loop})}");
  PollAt(0);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_EQ(Scheduled(kTaskUISeconds), 1);
}

namespace {
// Writes to stderr because that is the output a death test matches.
void ExitFirst() { std::fputs("exit callback one\n", stderr); }
void ExitSecond() { std::fputs("exit callback two\n", stderr); }
}  // namespace

TEST_F(TaskTest, AScriptTaskEndsTheProgramThroughTheExitCallbacksInOrder) {
  // In this style the child process runs the test binary afresh instead of going on from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process. Reaching _Exit(7) would mean that the script due at 1.0
  // did not end the program, and the exit code would not match 0. The pattern asks for "not yet"
  // first, then for the callbacks in the order they were added.
  EXPECT_EXIT(
      {
        TheDebug.AddExitCallback(ExitFirst);
        TheDebug.AddExitCallback(ExitSecond);
        RunText("{script_task 2 (delay 1) (script {exit})}");
        PollAt(0.5f);
        std::fputs("not yet\n", stderr);
        PollAt(1.0f);
        std::_Exit(7);
      },
      testing::ExitedWithCode(0), "not yet\nexit callback one\nexit callback two\n");
}
