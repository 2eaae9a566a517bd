// ThreadTask: a script task whose commands run one after another across frames, with sleeps,
// waits with and without a time-out, loops and jumps sent to it from its own script ($task).
#pragma once

#include "script/ScriptTask.h"

class ThreadTask : public ScriptTask {
  OBJ_ABSTRACT_CLASS(ThreadTask)
  ThreadTask(DataArray* script, DataArray* preserve);

  // Resumes at the command it stopped at, once the thread's clock has come; the thread clock
  // takes the elapsed time at each resume. Ends after its last command.
  void Poll(float elapsed) override;
  // While it runs, a deleted object is only dropped from its list and the thread goes on.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  int Current() const { return mCurrent; }
  float ThreadTime() const { return mTime; }

  // Commands run in one poll at the most: a script that never waits goes on next frame.
  static constexpr int kMaxCommandsPerPoll = 100000;

 private:
  DataNode OnWait(DataArray* msg);
  DataNode OnWaitTimeout(DataArray* msg);
  DataNode OnSleep(DataArray* msg);

  bool mWait = false;
  int mCurrent = 1;
  float mTime = 0;
  bool mExecuting = false;
  float mTimeout = -1;
};
