// RndPollable: the role of scene objects that work once a frame while their directory is
// active; Enter and Exit run the type's "enter" and "exit" handlers, so that data can attach
// behaviour to those moments.
#pragma once

#include <list>

#include "script/Object.h"

class RndPollable : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("Poll")

  virtual void Poll() {}
  // Classes that override these call them, so that the handlers still run.
  virtual void Enter();
  virtual void Exit();
  // Appends the pollables this one polls as part of itself, so that a directory polls each once.
  virtual void ListPollChildren(std::list<RndPollable*>& children) const {}
};
