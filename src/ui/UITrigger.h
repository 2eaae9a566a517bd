// UITrigger, least form: an event trigger of a panel's scene as the panel directory asks it: it is
// told when its panel enters and whether it holds the screen transition. Until the UI's triggers
// time their animations on the UI clock, one holds nothing.
#pragma once

#include "render/EventTrigger.h"

class UITrigger : public EventTrigger {
  OBJ_CLASS_NAMED("UITrigger")
  static Cvn::Object* NewObject() { return new UITrigger; }

  UITrigger() {}
  ~UITrigger() override {}

  // Its panel has entered.
  virtual void Enter() {}
  // Its animations still play and it holds the transition.
  virtual bool IsBlocking() const { return false; }
};
