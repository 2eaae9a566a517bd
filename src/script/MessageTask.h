// MessageTask: a task that sends a message to an object until the object answers it.
#pragma once

#include "script/Task.h"

class MessageTask : public Task {
  OBJ_ABSTRACT_CLASS(MessageTask)
  // Holds one reference to msg; follows the target when it is replaced.
  MessageTask(Cvn::Object* target, DataArray* msg);
  ~MessageTask() override;

  // Sends the message; an answer ends the task, an unhandled result tries again next frame.
  void Poll(float elapsed) override;
  // The target's deletion ends the task.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  Cvn::Object* Target() const { return mTarget; }

 private:
  ObjOwnerPtr<Cvn::Object> mTarget;
  DataArray* mMsg;
};
