// Task: the game's four clocks (song seconds, beats, UI seconds, tutorial seconds) and the tasks
// run on them: a task starts at a timeline's time plus a delay and is then polled once a frame
// with the time since its start, until it deletes itself.
#pragma once

#include <list>

#include "platform/Timer.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "math/SongPos.h"

enum TaskUnits {
  kTaskSeconds = 0,
  kTaskBeats = 1,
  kTaskUISeconds = 2,
  kTaskTutorialSeconds = 3,
  kNumTaskUnits = 4,
};

class Task : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Task)
  // elapsed: the timeline's time minus the task's start, in the timeline's unit.
  virtual void Poll(float elapsed) = 0;

 protected:
  // Deletes the task, or, while its poll runs, marks it to be deleted when the poll ends: what
  // the poll runs may delete an object the task depends on.
  void End();
  void BeginPoll() { mPolling = true; }
  // Ends the poll; true (and the task is gone) when it was ended meanwhile or done is set.
  bool EndPoll(bool done);

 private:
  bool mPolling = false;
  bool mEnded = false;
};

class TaskTimeline {
 public:
  struct TaskInfo {
    TaskInfo(Task* task, float start) : mTask(nullptr, task), mStart(start) {}
    ObjPtr<Task> mTask;  // null once the task is deleted
    float mStart;
  };

  // Polls every task due, in start-time order, stopping at the first not yet due; tasks started
  // meanwhile wait in mPending and join after the pass.
  void Poll();
  // Starts the task at the time plus delay, after every task that starts no later.
  void Start(Task* task, float delay);
  // Deletes every scheduled task but the one being polled; pending ones are kept.
  void ClearTasks();
  // Moves the time, the last time and every start by delta.
  void Shift(float delta);
  void SetTime(float time, bool reset) {
    mLastTime = reset ? time : mTime;
    mTime = time;
  }

  std::list<TaskInfo> mTasks;
  std::list<TaskInfo> mPending;
  float mTime = 0;
  float mLastTime = 0;
  Task* mCurrentTask = nullptr;

 private:
  void Insert(std::list<TaskInfo>& from, std::list<TaskInfo>::iterator it);
};

class TaskMgr : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(TaskMgr)

 public:
  enum TimeReference { kTimeRefAudio = 0, kTimeRefVideo = 1 };

  TaskMgr() {}
  ~TaskMgr() override;

  // Names the manager "taskmgr" in the main directory, makes the four timelines, starts its own
  // clock (the song clocks follow it until they are set).
  void Init();
  // Takes the name away and drops the timelines; the tasks themselves are not deleted.
  void Terminate();
  // Once a frame, after the frame's clocks are set.
  void Poll();

  void Start(Task* task, TaskUnits units, float delay);
  void ClearTasks();
  void ClearTimelineTasks(TaskUnits units);

  // The beats follow from the current tempo and beat maps. Setting a clock stops the automatic one.
  void SetSeconds(float seconds, bool reset);
  void SetSecondsAndBeat(float seconds, float beat, bool reset);
  void SetUISeconds(float seconds, bool reset);
  void SetTutorialSeconds(float seconds, bool reset);
  // The timeline's last time becomes its time minus delta.
  void SetDeltaTime(TaskUnits units, float delta);
  // The seconds and beats timelines move to t with their tasks, which keep their elapsed times.
  void ResetTaskTime(float t);

  float Time(TaskUnits units) const;
  float DeltaTime(TaskUnits units) const;
  // The song seconds, minus the audio/video offset for kTimeRefAudio.
  float Seconds(TimeReference ref) const;
  float DeltaSeconds() const { return DeltaTime(kTaskSeconds); }
  float Beat() const { return Time(kTaskBeats); }
  float DeltaBeat() const { return DeltaTime(kTaskBeats); }
  float UISeconds() const { return Time(kTaskUISeconds); }
  float DeltaUISeconds() const { return DeltaTime(kTaskUISeconds); }
  float TutorialSeconds() const { return Time(kTaskTutorialSeconds); }
  float DeltaTutorialSeconds() const { return DeltaTime(kTaskTutorialSeconds); }
  void SetAVOffset(float seconds) { mAVOffset = seconds; }
  float AVOffset() const { return mAVOffset; }
  bool AutoTime() const { return mAutoTime; }

  void SetSongPos(const SongPos& pos) { mSongPos = pos; }
  const SongPos& GetSongPos() const { return mSongPos; }
  // "measure:beat:tick" of the song position.
  const char* GetMBT() const;
  // Beats to the next multiple of period; 0 when the last one is at most tolerance behind.
  float TimeTilNext(float period, float tolerance) const;

  TaskTimeline* Timeline(TaskUnits units) const;

 private:
  TaskTimeline* mTimelines = nullptr;
  SongPos mSongPos;
  bool mAutoTime = false;
  Timer mTimer;
  float mAVOffset = 0;
};

extern TaskMgr TheTaskMgr;
