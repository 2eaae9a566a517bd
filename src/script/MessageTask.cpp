// MessageTask: the message is sent each frame until it is answered.
#include "script/MessageTask.h"

MessageTask::MessageTask(Cvn::Object* target, DataArray* msg) : mTarget(this, target), mMsg(msg) {
  // Keeps the message alive between polls; the destructor releases it under the same null test.
  if (mMsg) mMsg->AddRef();
}

MessageTask::~MessageTask() {
  if (mMsg) mMsg->Release();
}

void MessageTask::Poll(float elapsed) {
  if (!mTarget || !mMsg) return;
  BeginPoll();
  DataNode r = mTarget->Handle(mMsg, false);
  // Only the result's type is tested, so even an answer of 0 ends the task.
  EndPoll(r.Type() != kDataUnhandled);
}

void MessageTask::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (from != mTarget.Ptr()) return;
  // A non-null replacement gets the message from the next poll on.
  mTarget = to;
  if (!to) End();
}

BEGIN_HANDLERS(MessageTask)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS

BEGIN_PROPSYNCS(MessageTask)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS
