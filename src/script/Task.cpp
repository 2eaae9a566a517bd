// Task: the timelines' start-time-ordered task lists, the task manager's clocks and its messages.
#include "script/Task.h"

#include <cmath>
#include <vector>

#include "math/BeatMap.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"

// Runs tasks against four clocks. The manager owns one timeline per unit; its Poll advances
// seconds and beats from its own timer until they are set from outside, then polls the timelines
// in turn. A timeline keeps its tasks sorted by start time, so a pass can stop at the first one
// not due, and tasks started during a pass wait in a second list. Deleted tasks leave null entries
// behind, which later passes drop. Init has to run before Start, as there are no timelines until
// then.
TaskMgr TheTaskMgr;

// ---- Task --------------------------------------------------------------------------------------

void Task::End() {
  // Outside a poll the delete happens at once, so the caller must not touch the task after End
  // returns.
  if (mPolling) {
    mEnded = true;
    return;
  }
  delete this;
}

bool Task::EndPoll(bool done) {
  mPolling = false;
  // Either cause is enough: a task marked by End goes even when its poll asked to continue.
  if (!mEnded && !done) return false;
  delete this;
  return true;
}

// ---- TaskTimeline ------------------------------------------------------------------------------

// Moves the entry at it from its list into mTasks after every task that starts no later. New
// tasks mostly start last, so the place is sought from the end.
void TaskTimeline::Insert(std::list<TaskInfo>& from, std::list<TaskInfo>::iterator it) {
  auto at = mTasks.end();
  while (at != mTasks.begin()) {
    auto prev = std::prev(at);
    // Equal starts keep their order of arrival: with 1, 3, 3, 5 in the list, a new 3 lands just
    // before the 5.
    if (prev->mStart <= it->mStart) break;
    at = prev;
  }
  mTasks.splice(at, from, it);
}

void TaskTimeline::Start(Task* task, float delay) {
  std::list<TaskInfo> made;
  made.emplace_back(task, mTime + delay);
  // With no delay the new start equals mTime and counts as due, so inserting it now would have the
  // running pass poll it too. A task that starts another on each poll could then keep the pass
  // from ending.
  if (mCurrentTask) {
    mPending.splice(mPending.end(), made);
  } else {
    Insert(made, made.begin());
  }
}

void TaskTimeline::Poll() {
  for (auto it = mTasks.begin(); it != mTasks.end();) {
    // The sorting makes this stop correct: at time 10, starts of 8 and 10 are polled with 2 and 0
    // elapsed, and a start of 12 ends the walk.
    if (it->mStart > mTime) break;
    Task* task = it->mTask;
    // Null entries behind the first task not yet due stay in the list until the time reaches them.
    if (!task) {
      it = mTasks.erase(it);
      continue;
    }
    mCurrentTask = task;
    float elapsed = mTime - it->mStart;
    ++it;
    // The task may delete itself or others: their entries go null and are erased by a later walk.
    task->Poll(elapsed);
  }
  // From here Start inserts directly again. Pending tasks join in the order they were started and
  // get their first poll in the next pass.
  mCurrentTask = nullptr;
  while (!mPending.empty()) Insert(mPending, mPending.begin());
}

void TaskTimeline::ClearTasks() {
  // Collected first: deleting a task may delete others, whose entries then read null.
  std::vector<Task*> doomed;
  for (TaskInfo& info : mTasks) {
    // The current task is left out because its Poll may still be running, and deleting it would
    // destroy the object under that call.
    if (info.mTask && info.mTask != mCurrentTask) doomed.push_back(info.mTask);
  }
  for (Task* t : doomed) {
    // The pointer is looked up again before the delete: if an earlier one already took this task
    // along, no entry holds it and nothing is done.
    for (TaskInfo& info : mTasks) {
      if (info.mTask == t) {
        delete t;
        break;
      }
    }
  }
}

// Differences survive because both sides move: time 10 and start 8 shifted by -10 become 0 and -2,
// still 2 elapsed. Pending starts move too, as they were set from the old time.
void TaskTimeline::Shift(float delta) {
  mTime += delta;
  mLastTime += delta;
  for (TaskInfo& info : mTasks) info.mStart += delta;
  for (TaskInfo& info : mPending) info.mStart += delta;
}

// ---- TaskMgr -----------------------------------------------------------------------------------

namespace {
bool ValidUnits(int units) { return units >= 0 && units < kNumTaskUnits; }
}  // namespace

TaskMgr::~TaskMgr() { delete[] mTimelines; }

void TaskMgr::Init() {
  // A second Init drops the old timelines first, so the array is not leaked.
  if (mTimelines) Terminate();
  SetName("taskmgr", ObjectDir::sMainDir);
  mTimer.Restart();
  mTimelines = new TaskTimeline[kNumTaskUnits];
  mAutoTime = true;
}

void TaskMgr::Terminate() {
  SetName(nullptr, nullptr);
  delete[] mTimelines;
  mTimelines = nullptr;
}

TaskTimeline* TaskMgr::Timeline(TaskUnits units) const {
  // Null covers both a manager without timelines and a unit out of range, so callers need one
  // test.
  return mTimelines && ValidUnits(units) ? &mTimelines[units] : nullptr;
}

void TaskMgr::Poll() {
  ServiceLog("TaskMgr::Poll");
  if (!mTimelines) return;
  mTimer.Split();
  if (mAutoTime) {
    float seconds = mTimer.Ms() / 1000.0f;
    mTimelines[kTaskSeconds].SetTime(seconds, false);
    // The automatic clock runs at a fixed two beats per second, so 3 seconds is beat 6. Passing
    // false keeps the previous time as the last one, which makes the delta the step since the last
    // frame.
    mTimelines[kTaskBeats].SetTime(seconds * 2.0f, false);
  }
  for (int i = 0; i < kNumTaskUnits; i++) mTimelines[i].Poll();
}

void TaskMgr::Start(Task* task, TaskUnits units, float delay) {
  TaskTimeline* t = Timeline(units);
  if (!task) return;
  // The task is neither queued nor deleted here, so it remains the caller's to dispose of.
  if (!t) {
    TheDebug.Notify(kNoticeTask, "no timeline %d; the task is not started", int(units));
    return;
  }
  t->Start(task, delay);
}

void TaskMgr::ClearTasks() {
  for (int i = 0; mTimelines && i < kNumTaskUnits; i++) mTimelines[i].ClearTasks();
}

void TaskMgr::ClearTimelineTasks(TaskUnits units) {
  if (TaskTimeline* t = Timeline(units)) t->ClearTasks();
}

void TaskMgr::SetSeconds(float seconds, bool reset) {
  // The tempo map takes milliseconds and gives ticks, which the beat map turns into a beat. If
  // either map is missing, its step gives 0.
  float tick = TheTempoMap ? TheTempoMap->TimeToTick(seconds * 1000.0f) : 0.0f;
  float beat = TheBeatMap ? TheBeatMap->Beat(TruncateToInt(tick)) : 0.0f;
  SetSecondsAndBeat(seconds, beat, reset);
}

void TaskMgr::SetSecondsAndBeat(float seconds, float beat, bool reset) {
  // Turned off even when there are no timelines, but Init turns it on again.
  mAutoTime = false;
  if (!mTimelines) return;
  mTimelines[kTaskSeconds].SetTime(seconds, reset);
  mTimelines[kTaskBeats].SetTime(beat, reset);
}

void TaskMgr::SetUISeconds(float seconds, bool reset) {
  // The automatic clock feeds seconds and beats only, so mAutoTime needs no change here.
  if (mTimelines) mTimelines[kTaskUISeconds].SetTime(seconds, reset);
}

void TaskMgr::SetTutorialSeconds(float seconds, bool reset) {
  if (mTimelines) mTimelines[kTaskTutorialSeconds].SetTime(seconds, reset);
}

void TaskMgr::SetDeltaTime(TaskUnits units, float delta) {
  if (TaskTimeline* t = Timeline(units)) t->mLastTime = t->mTime - delta;
}

void TaskMgr::ResetTaskTime(float t) {
  if (!mTimelines) return;
  // Each timeline moves by its own distance: from 12 seconds and 24 beats to 0 the shifts are -12
  // and -24.
  for (TaskUnits u : {kTaskSeconds, kTaskBeats}) mTimelines[u].Shift(t - mTimelines[u].mTime);
}

float TaskMgr::Time(TaskUnits units) const {
  TaskTimeline* t = Timeline(units);
  return t ? t->mTime : 0.0f;
}

float TaskMgr::DeltaTime(TaskUnits units) const {
  TaskTimeline* t = Timeline(units);
  return t ? t->mTime - t->mLastTime : 0.0f;
}

float TaskMgr::Seconds(TimeReference ref) const {
  float s = Time(kTaskSeconds);
  return ref == kTimeRefAudio ? s - mAVOffset : s;
}

const char* TaskMgr::GetMBT() const {
  return MakeString("%d:%d:%03d", mSongPos.GetMeasure(), mSongPos.GetBeat(), mSongPos.GetTick());
}

float TaskMgr::TimeTilNext(float period, float tolerance) const {
  if (period <= 0) return 0;
  float q = Beat() / period;
  // The floor keeps the fraction within 0 to 1 for negative beats too. With period 4 and tolerance
  // 0.5, beat 9 gives a fraction of 0.25 and 3 beats to go; beat 8.25 is 0.25 past a multiple,
  // within the tolerance, and gives 0.
  float f = q - std::floor(q);
  float t = period * (1.0f - f);
  return period - t <= tolerance ? 0.0f : t;
}

// Arguments from the script begin at element 2 of the message. A script calling set_seconds also
// stops the automatic clock, through SetSeconds.
BEGIN_HANDLERS(TaskMgr)
  HANDLE_ACTION(clear_tasks, ClearTasks())
  HANDLE_EXPR(seconds, Seconds(kTimeRefVideo))
  HANDLE_EXPR(ms, Seconds(kTimeRefVideo) * 1000.0f)
  HANDLE_EXPR(delta_seconds, DeltaSeconds())
  HANDLE_EXPR(beat, Beat())
  HANDLE_EXPR(delta_beat, DeltaBeat())
  HANDLE_EXPR(ui_seconds, UISeconds())
  HANDLE_EXPR(ui_delta_seconds, DeltaUISeconds())
  HANDLE_EXPR(tutorial_seconds, TutorialSeconds())
  HANDLE_EXPR(delta_tutorial_seconds, DeltaTutorialSeconds())
  HANDLE_EXPR(mbt, GetMBT())
  HANDLE_EXPR(total_tick, mSongPos.GetTotalTick())
  HANDLE_EXPR(time_til_next, TimeTilNext(_msg->Float(2), _msg->Float(3)))
  HANDLE_ACTION(set_seconds, SetSeconds(_msg->Float(2), _msg->Int(3) != 0))
END_HANDLERS

BEGIN_PROPSYNCS(TaskMgr)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

BEGIN_HANDLERS(Task)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Task)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
