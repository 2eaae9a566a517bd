// ThreadTask: one command after another, the thread's own clock, and the messages that steer it.
#include "script/ThreadTask.h"

#include "platform/Debug.h"
#include "script/DataContext.h"

// Runs a script's commands in order, starting at element 1, and keeps its place in mCurrent
// between polls. The message handlers steer the loop in Poll from inside a running command: mWait
// stops it for this frame, and a changed mCurrent is a jump. mTime is both the clock and the
// wake-up time.
ThreadTask::ThreadTask(DataArray* script, DataArray* preserve) : ScriptTask(script, false, preserve) {}

void ThreadTask::Poll(float elapsed) {
  if (elapsed < mTime) return;
  BeginPoll();
  mTime = elapsed;
  mWait = false;
  mExecuting = true;
  SwapVars();
  // Held, so that a command deleting the earlier current object leaves none to restore.
  ObjPtr<Cvn::Object> prev(nullptr, DataSetThis(mThis));
  int size = mScript ? mScript->Size() : 0;
  int steps = 0;
  while (mCurrent < size && !mWait) {
    if (++steps > kMaxCommandsPerPoll) {
      TheDebug.Notify(kNoticeTask, "a thread task ran %d commands without a wait in one frame; it goes on "
                                 "next frame", kMaxCommandsPerPoll);
      break;
    }
    int at = mCurrent;
    // Held while it runs: the command may change the script's holder.
    DataArrayPtr keep(mScript);
    const DataNode& n = mScript->Node(at);
    if (n.Type() == kDataCommand) n.LiteralArray()->Execute();
    else n.Evaluate();
    // Leaves before the advance, so a waiting command is run again at the next poll and tests its
    // condition afresh.
    if (mWait) break;
    // An index the command changed is a jump and is kept: loop at 5 sets 1, and 1 runs next.
    if (mCurrent == at) mCurrent++;
  }
  DataSetThis(prev);
  SwapVars();
  mExecuting = false;
  EndPoll(mCurrent >= size);
}

void ThreadTask::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (!mExecuting) {
    ScriptTask::Replace(from, to);
    return;
  }
  if (to) return;
  if (from == mThis.Ptr()) mThis = nullptr;
  RemoveObject(from);
}

DataNode ThreadTask::OnWait(DataArray* msg) {
  mWait = msg->Int(2) != 0;
  return 0;
}

DataNode ThreadTask::OnWaitTimeout(DataArray* msg) {
  // The first run fixes the deadline and -1 means none is set. From clock 10 with a time-out of 3
  // it is 13: a poll at 11 may wait on, one at 13 times out and stores 1.
  if (mTimeout == -1.0f) mTimeout = mTime + msg->Float(3);
  bool timedOut = mTime >= mTimeout;
  mWait = !timedOut && msg->Int(2) != 0;
  if (!mWait) {
    mTimeout = -1;
    if (msg->Size() > 4) *msg->Var(4) = DataNode(timedOut ? 1 : 0);
  }
  return 0;
}

DataNode ThreadTask::OnSleep(DataArray* msg) {
  mWait = true;
  mTime += msg->Float(2);
  // The wait skips Poll's own advance, so sleep steps past itself here; otherwise it would sleep
  // again on waking. At clock 10, sleeping 2 makes Poll return early until 12.
  mCurrent++;
  return 0;
}

BEGIN_HANDLERS(ThreadTask)
  HANDLE(wait, OnWait)
  HANDLE(wait_timeout, OnWaitTimeout)
  HANDLE(sleep, OnSleep)
  HANDLE_ACTION(loop, mCurrent = 1)
  HANDLE_ACTION(exit, mWait = true; mCurrent = mScript ? mScript->Size() : 0)
  HANDLE_EXPR(current, mCurrent)
  HANDLE_ACTION(set_current, mCurrent = _msg->Int(2))
  HANDLE_SUPERCLASS(ScriptTask)
END_HANDLERS

BEGIN_PROPSYNCS(ThreadTask)
  SYNC_SUPERCLASS(ScriptTask)
END_PROPSYNCS
