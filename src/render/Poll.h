// RndPollable: the role of scene objects that work once a frame while their directory is
// active; Enter and Exit run the type's "enter" and "exit" handlers.
#pragma once

#include "script/Object.h"

class RndPollable : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Poll")

  virtual void Poll() {}
  virtual void Enter();
  virtual void Exit();
};
